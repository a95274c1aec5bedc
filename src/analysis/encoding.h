// A document's own encoding: its byte-order mark, whether its bytes are UTF-8, and the
// conversion of UTF-16 and UTF-32 documents to UTF-8.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "analysis/line_reader.h"

namespace lumivert {

enum class ByteOrderMark { None, Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

// The byte-order mark text begins with. FF FE 00 00 is taken as UTF-32LE, not as UTF-16LE
// followed by a NUL.
ByteOrderMark find_byte_order_mark(std::string_view text);

// The length of mark in bytes (0 for None).
std::size_t byte_order_mark_size(ByteOrderMark mark);

enum class Utf8Check {
  Ascii,      // no byte above 0x7F
  MultiByte,  // valid UTF-8 holding at least one multi-byte sequence
  Invalid,    // a byte above 0x7F outside a valid sequence
};

// Whether text is UTF-8. Overlong forms, surrogates, code points above U+10FFFF and a sequence
// cut off by the end of the text are invalid.
Utf8Check check_utf8(std::string_view text);

// Converts document, UTF-16 or UTF-32 as its byte-order mark says (mark excluded), to UTF-8 in
// out, replacing out's contents; the mark must be one of those four. When document holds
// MaxDocumentBytes, its rest is read from input. out holds at most MaxDocumentBytes: a longer
// text is cut there, which is still more than any accepted document holds. False when the text
// is not valid in its encoding (an odd byte count, a lone surrogate, ...) or cannot be read.
bool transcode_to_utf8(ByteOrderMark mark, const Document& document, std::FILE* input,
                       Document& out);

}  // namespace lumivert
