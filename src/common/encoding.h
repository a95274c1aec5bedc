// A document's own encoding: its byte-order mark, whether its bytes are UTF-8, and the
// conversion of UTF-16 and UTF-32 documents to UTF-8.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "common/document.h"

namespace lumivert {

enum class ByteOrderMark { None, Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

// The byte-order mark text begins with. FF FE 00 00 is taken as UTF-32LE, not as UTF-16LE
// followed by a NUL.
ByteOrderMark find_byte_order_mark(std::string_view text);

// The length of mark in bytes (0 for None).
std::size_t byte_order_mark_size(ByteOrderMark mark);

// The iconv name of the encoding mark announces ("UTF-16LE", ...), or nullptr for None.
const char* byte_order_mark_encoding(ByteOrderMark mark);

enum class Utf8Check {
  Ascii,      // no byte above 0x7F
  MultiByte,  // valid UTF-8 holding at least one multi-byte sequence
  Invalid,    // a byte above 0x7F outside a valid sequence
};

// The length of the valid UTF-8 sequence at p, whose lead byte is above 0x7F and which has left
// bytes after it, or 0 when there is none. The second byte's range rules out overlong forms (E0,
// F0), surrogates (ED) and code points above U+10FFFF (F4); C0, C1 and F5-FF never lead.
inline std::size_t utf8_sequence_length(const unsigned char* p, std::size_t left) {
  const auto is_continuation = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
  const unsigned char lead = p[0];
  if (lead < 0xC2 || lead > 0xF4) return 0;
  if (lead < 0xE0) return left >= 2 && is_continuation(p[1]) ? 2 : 0;
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  const std::size_t length = lead < 0xF0 ? 3 : 4;
  if (left < length || p[1] < low || p[1] > high || !is_continuation(p[2])) return 0;
  return length == 3 || is_continuation(p[3]) ? length : 0;
}

// Whether text is UTF-8. Overlong forms, surrogates, code points above U+10FFFF and a sequence
// cut off by the end of the text are invalid.
Utf8Check check_utf8(std::string_view text);

// Converts bytes, UTF-16 or UTF-32 as their byte-order mark says (mark excluded), to UTF-8 in
// out, replacing out's contents; the mark must be one of those four. out holds at most limit
// bytes: a longer text is cut there. False when the text is not valid in its encoding (an odd
// byte count, a lone surrogate, ...).
bool transcode_to_utf8(ByteOrderMark mark, std::string_view bytes, std::size_t limit,
                       Document& out);
// An iconv conversion descriptor to UTF-8 from the encoding named, closed when it goes; not open
// when iconv does not know that encoding.
class Converter {
 public:
  explicit Converter(const char* from) : descriptor_(::iconv_open("UTF-8", from)) {}
  ~Converter() {
    if (is_open()) ::iconv_close(descriptor_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool is_open() const { return descriptor_ != reinterpret_cast<iconv_t>(std::intptr_t{-1}); }
  iconv_t get() const { return descriptor_; }

 private:
  iconv_t descriptor_;
};

}  // namespace lumivert
