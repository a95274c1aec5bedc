// The names of pages.
#include "common/page_name.h"

#include "common/ascii.h"

namespace lumivert {
namespace {

// The index of the last "." of the final path component, or npos.
std::size_t extension_dot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // In "dir.v2/notes" the last dot is at 3 but the final component starts at 7, so the dot belongs
  // to the folder.
  if (dot == std::string_view::npos || dot < final_component_start(name)) {
    return std::string_view::npos;
  }
  return dot;
}

}  // namespace

std::size_t final_component_start(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  // For a name ending in "/" this is the name's size, still a valid start for substr, which then
  // gives an empty component.
  return slash == std::string_view::npos ? 0 : slash + 1;
}

bool has_html_extension(std::string_view name) {
  const std::size_t dot = extension_dot(name);
  if (dot == std::string_view::npos) return false;
  constexpr std::string_view Html = "html";
  const std::string_view extension = name.substr(dot + 1);
  return extension.size() >= Html.size() && equals_ignoring_case(extension.substr(0, 4), Html);
}

std::string derive_output_name(std::string_view input_name) {
  const std::size_t dot = extension_dot(input_name);
  // Without an extension dot is npos, and substr then takes the whole name; ".profile" has its dot
  // at 0 and becomes ".html".
  std::string output(input_name.substr(0, dot));
  output.append(".html");
  return output;
}

}  // namespace lumivert
