// A document's own encoding: byte-order marks, the UTF-8 check, and UTF-16 and UTF-32 documents
// converted to UTF-8 with the C library's iconv.
#include "common/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "common/byte_scan.h"

namespace lumivert {
namespace {

// --- Byte-order marks ---

struct MarkRow {
  std::string_view bytes;
  ByteOrderMark mark;
  const char* iconv_name;  // the encoding of the text after the mark
};

// UTF-32LE comes before UTF-16LE: its mark begins with the other's.
constexpr std::array<MarkRow, 5> MarkRows{{
    {{"\xEF\xBB\xBF", 3}, ByteOrderMark::Utf8, "UTF-8"},
    {{"\xFF\xFE\x00\x00", 4}, ByteOrderMark::Utf32Le, "UTF-32LE"},
    {{"\x00\x00\xFE\xFF", 4}, ByteOrderMark::Utf32Be, "UTF-32BE"},
    {{"\xFF\xFE", 2}, ByteOrderMark::Utf16Le, "UTF-16LE"},
    {{"\xFE\xFF", 2}, ByteOrderMark::Utf16Be, "UTF-16BE"},
}};

const MarkRow* row_of(ByteOrderMark mark) {
  for (const MarkRow& row : MarkRows) {
    if (row.mark == mark) return &row;
  }
  return nullptr;
}

// --- The UTF-8 check ---

// The index of the first byte above 0x7F at or after from, or text.size(). Most text is ASCII
// throughout, so it is passed 128 bytes at a time: eight blocks are joined and looked at once.
std::size_t skip_ascii(std::string_view text, std::size_t from) {
  constexpr std::ptrdiff_t Stride = 8 * BlockSize;
  const char* p = text.data() + from;
  const char* const end = text.data() + text.size();
  for (; end - p >= Stride; p += Stride) {
    ByteBlock joined = load_block<ByteBlock>(p);
    for (std::size_t k = BlockSize; k < Stride; k += BlockSize) {
      joined |= load_block<ByteBlock>(p + k);
    }
    if (any_marked(joined & 0x80)) break;
  }
  for (; end - p >= static_cast<std::ptrdiff_t>(BlockSize); p += BlockSize) {
    const std::size_t hit = first_marked(load_block<ByteBlock>(p) & 0x80);
    if (hit < BlockSize) return static_cast<std::size_t>(p - text.data()) + hit;
  }
  while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
  return static_cast<std::size_t>(p - text.data());
}

// --- Conversion ---

enum class Step {
  Done,        // all of the input is converted
  OutputFull,  // out is full
  Incomplete,  // the input ends inside a character
  Invalid,     // the input holds a sequence its encoding does not allow
};

// Converts as much of in as fits into out, up to its capacity; in keeps what is left.
Step convert(const Converter& converter, std::string_view& in, Document& out) {
  // iconv takes its input as char** but never writes through it.
  char* source = const_cast<char*>(in.data());
  std::size_t source_left = in.size();
  char* target = out.storage.data() + out.size;
  std::size_t target_left = out.storage.capacity() - out.size;
  const std::size_t result = ::iconv(converter.get(), &source, &source_left, &target, &target_left);
  in = std::string_view(source, source_left);
  out.size = static_cast<std::size_t>(target - out.storage.data());
  if (result != static_cast<std::size_t>(-1)) return Step::Done;
  if (errno == E2BIG) return Step::OutputFull;
  if (errno == EINVAL) return Step::Incomplete;
  return Step::Invalid;
}

}  // namespace

ByteOrderMark find_byte_order_mark(std::string_view text) {
  for (const MarkRow& row : MarkRows) {
    if (text.starts_with(row.bytes)) return row.mark;
  }
  return ByteOrderMark::None;
}

std::size_t byte_order_mark_size(ByteOrderMark mark) {
  const MarkRow* row = row_of(mark);
  return row == nullptr ? 0 : row->bytes.size();
}

const char* byte_order_mark_encoding(ByteOrderMark mark) {
  const MarkRow* row = row_of(mark);
  return row == nullptr ? nullptr : row->iconv_name;
}

Utf8Check check_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  bool multi_byte = false;
  std::size_t i = skip_ascii(text, 0);
  while (i < size) {
    // Text in other scripts holds its sequences back to back: check them one after the other
    // until ASCII comes again.
    do {
      const std::size_t length = utf8_sequence_length(bytes + i, size - i);
      if (length == 0) return Utf8Check::Invalid;
      i += length;
    } while (i < size && bytes[i] >= 0x80);
    multi_byte = true;
    i = skip_ascii(text, i);
  }
  return multi_byte ? Utf8Check::MultiByte : Utf8Check::Ascii;
}

bool transcode_to_utf8(ByteOrderMark mark, std::string_view bytes, std::size_t limit,
                       Document& out) {
  const MarkRow* row = row_of(mark);
  if (row == nullptr || mark == ByteOrderMark::Utf8) return false;
  const Converter converter(row->iconv_name);
  if (!converter.is_open()) return false;
  std::string_view in = bytes.substr(std::min(row->bytes.size(), bytes.size()));
  // A UTF-16 character takes at most half again as many bytes in UTF-8 (U+0800-U+FFFF: 2 -> 3),
  // a UTF-32 one fewer. The room is never empty, so that the text always has storage.
  const std::size_t room = std::min(limit, in.size() / 2 * 3 + 1);
  if (out.storage.capacity() < room) out.storage = DocumentStorage(room);
  out.size = 0;
  switch (convert(converter, in, out)) {
    case Step::OutputFull: return true;
    case Step::Invalid:
    case Step::Incomplete: return false;
    case Step::Done: return true;
  }
  return false;
}

}  // namespace lumivert
