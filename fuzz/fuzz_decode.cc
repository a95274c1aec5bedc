// Fuzzing the modern page's decoder on arbitrary bytes. The first byte picks the encoding taken
// when the document is not UTF-8; the rest is the document.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "classic/line_reader.h"
#include "common/encoding.h"
#include "fuzz_check.h"
#include "modern/decode.h"

namespace lumivert::fuzzing {
namespace {

constexpr std::array<const char*, 8> Fallbacks = {
    "WINDOWS-1252", "CP850", "CP866", "CP437", "ISO-8859-1", "KOI8-R", "WINDOWS-1251", "UTF-8"};

// The code point of the valid sequence at s, length bytes long.
std::uint32_t code_point_at(const unsigned char* s, std::size_t length) {
  std::uint32_t code_point = length == 1 ? s[0] : s[0] & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) code_point = code_point << 6 | (s[k] & 0x3Fu);
  return code_point;
}

// Every character of the decoded text may go into a page as it is.
void check_characters(std::string_view text) {
  require(check_utf8(text) != Utf8Check::Invalid, "the text is UTF-8");
  require(!text.starts_with("\xEF\xBB\xBF"), "the text does not begin with U+FEFF");
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = s[i] < 0x80 ? 1 : s[i] < 0xE0 ? 2 : s[i] < 0xF0 ? 3 : 4;
    const std::uint32_t c = code_point_at(s + i, length);
    i += length;
    require(c >= 0x20 || c == '\t' || c == '\n' || c == '\f',
            "no C0 control but tab, line feed and form feed");
    if (c == '\f') {
      const bool line_start = i == 1 || s[i - 2] == '\n';
      require(line_start && i < text.size() && s[i] == '\n', "a form feed stands on its own line");
    }
    require(c < 0x7F || c > 0x9F, "no DEL and no C1 control");
    require((c < 0xFDD0 || c > 0xFDEF) && (c & 0xFFFE) != 0xFFFE, "no noncharacter");
  }
}

}  // namespace
}  // namespace lumivert::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using lumivert::fuzzing::require;
  if (size == 0) return 0;
  const char* fallback =
      lumivert::fuzzing::Fallbacks[data[0] % lumivert::fuzzing::Fallbacks.size()];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string out = "left over";
  require(lumivert::decode_to_utf8(bytes, fallback, out), "a known encoding is never refused");
  lumivert::fuzzing::check_characters(out);

  // A document said to need no decoding is the decoded text already, but for CR LF.
  std::string kept(bytes);
  lumivert::normalize_line_ends(kept);
  require(lumivert::is_decoded_utf8(bytes) == (kept == out),
          "a document needs no copy exactly when decoding keeps its bytes");

  std::string again;
  require(lumivert::decode_to_utf8(out, "WINDOWS-1252", again), "the text decodes again");
  require(again == out, "decoding the decoded text changes nothing");
  return 0;
}
