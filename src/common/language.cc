// Language tags.
#include "common/language.h"

#include <cstddef>

#include "common/ascii.h"

namespace lumivert {

bool is_language_tag(std::string_view tag) {
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const std::size_t dash = tag.find('-', start);
    const std::string_view subtag =
        tag.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    // An empty subtag comes from an empty tag or a stray dash, as in "-en" or "en--US".
    if (subtag.empty() || subtag.size() > 8) return false;
    for (const char c : subtag) {
      if (!(is_letter(c) || is_digit(c)) || (first && is_digit(c))) return false;
    }
    if (first && subtag.size() < 2) return false;
    if (dash == std::string_view::npos) return true;
    // For "en-" this is tag.size(), where substr still gives an empty view instead of throwing, so
    // the next round refuses the tag.
    start = dash + 1;
  }
}

}  // namespace lumivert
