// Language tags.
#include "common/language.h"

#include <cstddef>

namespace lumivert {
namespace {

constexpr bool is_alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool is_language_tag(std::string_view tag) {
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const std::size_t dash = tag.find('-', start);
    const std::string_view subtag =
        tag.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    if (subtag.empty() || subtag.size() > 8) return false;
    for (const char c : subtag) {
      if (!is_alphanumeric(c) || (first && c >= '0' && c <= '9')) return false;
    }
    if (first && subtag.size() < 2) return false;
    if (dash == std::string_view::npos) return true;
    start = dash + 1;
  }
}

}  // namespace lumivert
