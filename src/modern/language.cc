// The language of the modern page, from the characters outside ASCII.
#include "modern/language.h"

#include <algorithm>
#include <cstddef>

#include "common/byte_scan.h"

namespace lumivert {

Language guess_utf8_language(std::string_view text) {
  // Only characters outside ASCII count, so a stretch of 64 bytes below 0x80 is passed over at
  // once: Cyrillic letters (U+0400 to U+04FF, lead bytes D0 to D3) against the other characters
  // outside ASCII (their other lead bytes).
  std::size_t cyrillic = 0;
  std::size_t others = 0;
  std::size_t k = 0;
  while (k < text.size()) {
    if (k + AsciiStretch <= text.size()) {
      if (is_ascii_stretch(text.data() + k)) {
        k += AsciiStretch;
        continue;
      }
    }
    const std::size_t end = std::min(k + AsciiStretch, text.size());
    for (; k < end; ++k) {
      const auto c = static_cast<unsigned char>(text[k]);
      cyrillic += (c & 0xFC) == 0xD0 ? 1U : 0U;
      others += c >= 0xC2 && (c & 0xFC) != 0xD0 ? 1U : 0U;
    }
  }
  // Russian text is mostly Cyrillic letters of two bytes each; a Russian word or two in English
  // text is not.
  return cyrillic > others && cyrillic * 8 > text.size() ? Language::Russian : Language::English;
}

}  // namespace lumivert
