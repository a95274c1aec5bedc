// The title a line makes.
#include "common/title.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace lumivert {
namespace {

// The title is taken from at most this many characters of its line...
constexpr std::size_t TitleCopyLimit = 127;
// ...and a copy longer than this is cut to a word boundary within TitleKeep characters.
constexpr std::size_t TitleLongLength = 64;
constexpr std::size_t TitleKeep = 65;
constexpr std::string_view TitleEllipsis = " ...";

}  // namespace

// The title is the line with tabs and runs of spaces made single spaces (leading and trailing
// ones too), without its line end. A long line is cut after its last word within 65
// characters and marked with " ...". Whether a line is long is judged on the raw copy, line
// end included: "...64 characters\n" is long, the same 64 characters at the end of the input
// are not.
void capture_title(std::string_view line, std::string& title) {
  const std::string_view copy = line.substr(0, TitleCopyLimit);
  std::array<char, TitleCopyLimit> text{};
  std::size_t size = 0;
  for (char c : copy) {
    if (c == '\n') break;
    if (c == '\t') c = ' ';
    if (c == ' ' && size > 0 && text[size - 1] == ' ') continue;
    text[size++] = c;
  }
  std::string_view kept(text.data(), size);
  const bool is_long = copy.size() > TitleLongLength;
  if (is_long) {
    kept = kept.substr(0, TitleKeep);
    const std::size_t space = kept.rfind(' ');
    if (space != std::string_view::npos) kept = kept.substr(0, space);
  }
  title.assign(kept);
  if (is_long) title.append(TitleEllipsis);
}

}  // namespace lumivert
