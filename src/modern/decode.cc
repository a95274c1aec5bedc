// Decoding for the modern page: whatever the encoding, the document becomes UTF-8 that a page can
// hold as it is. Most documents are ASCII or UTF-8 without a byte to change; they are looked at
// 64 bytes at a time and copied once.
#include "modern/decode.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>

#include "common/byte_scan.h"
#include "common/encoding.h"

namespace lumivert {
namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";  // U+FFFD

// --- Finding the bytes that need a look ---

// Marks the bytes of the sixteen at p that are not simply copied: C0 controls but tab and line
// feed, DEL, and every byte above 0x7F, whose sequence is validated and may be a C1 control or a
// noncharacter. Two additions turn each range into the lowest signed values, so that one signed
// comparison finds it: plus one takes DEL and the bytes above it to -128..0, the other controls to
// 1..0x20; plus 119 takes tab and line feed to -128 and -127.
SignedBlock needs_look(const char* p) {
  const ByteBlock block = load_block<ByteBlock>(p);
  const auto plus_one = std::bit_cast<SignedBlock>(block + 1);
  const auto plus_119 = std::bit_cast<SignedBlock>(block + 119);
  return (plus_one <= 0x20) & ~(plus_119 <= -127);
}

constexpr bool needs_look(unsigned char byte) {
  return (byte < 0x20 && byte != '\t' && byte != '\n') || byte >= 0x7F;
}

// The first byte at or after p that needs a look, or end. In text of other scripts the next one
// is often near, so the first block is looked at alone; then four blocks are joined and looked at
// once.
const char* skip_plain(const char* p, const char* end) {
  constexpr std::ptrdiff_t Stride = 4 * BlockSize;
  if (end - p >= static_cast<std::ptrdiff_t>(BlockSize)) {
    const std::size_t hit = first_marked(std::bit_cast<ByteBlock>(needs_look(p)));
    if (hit < BlockSize) return p + hit;
    p += BlockSize;
  }
  for (; end - p >= Stride; p += Stride) {
    const SignedBlock marks = needs_look(p) | needs_look(p + BlockSize) |
                              needs_look(p + 2 * BlockSize) | needs_look(p + 3 * BlockSize);
    if (any_marked(marks)) break;
  }
  for (; end - p >= static_cast<std::ptrdiff_t>(BlockSize); p += BlockSize) {
    const std::size_t hit = first_marked(std::bit_cast<ByteBlock>(needs_look(p)));
    if (hit < BlockSize) return p + hit;
  }
  while (p < end && !needs_look(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// --- Sequences above 0x7F ---

// The length of the maximal subpart at p, which begins no valid sequence: the longest start of
// one, at least a byte. Each is one U+FFFD: "E2 82 41" -> U+FFFD "A"; a surrogate "ED A0 80" ->
// three, since no valid sequence begins ED A0. The bytes after a valid start are checked by
// padding it with continuation bytes, which complete it whatever it lacks.
std::size_t maximal_subpart(const unsigned char* p, std::size_t left) {
  const std::size_t length = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : 2;
  for (std::size_t start = std::min(left, length - 1); start >= 2; --start) {
    std::array<unsigned char, 4> padded = {0x80, 0x80, 0x80, 0x80};
    std::copy(p, p + start, padded.begin());
    if (utf8_sequence_length(padded.data(), length) == length) return start;
  }
  return 1;
}

enum class Fate { Keep, Drop, Replace };

// What becomes of a valid sequence of length bytes at s: a C1 control (C2 80..C2 9F) is dropped,
// and so is U+FEFF (EF BB BF) at_start, where nothing is written before it. Noncharacters are
// replaced: U+FDD0..U+FDEF (EF B7 90..EF B7 AF) and the last two code points of every plane,
// whose low sixteen bits are all ones but the last.
Fate fate_of(const unsigned char* s, std::size_t length, bool at_start) {
  if (length == 2) return s[0] == 0xC2 && s[1] < 0xA0 ? Fate::Drop : Fate::Keep;
  if (length == 3) {
    if (s[0] != 0xEF) return Fate::Keep;
    const bool noncharacter =
        (s[1] == 0xB7 && s[2] >= 0x90 && s[2] <= 0xAF) || (s[1] == 0xBF && s[2] >= 0xBE);
    if (noncharacter) return Fate::Replace;
    return at_start && s[1] == 0xBB && s[2] == 0xBF ? Fate::Drop : Fate::Keep;
  }
  return (s[1] & 0x0F) == 0x0F && s[2] == 0xBF && s[3] >= 0xBE ? Fate::Replace : Fate::Keep;
}

// --- Cleaning ---

enum class OnInvalid { Fail, Replace };

// A long plain stretch is written a window at a time, while the bytes just looked at are still
// near in the cache: quicker than copying all of it at its end.
constexpr std::ptrdiff_t WindowSize = 8192;

// Writes the line end a carriage return or form feed at p makes, nothing for another control
// character, and returns the byte after it; a line feed right after a carriage return goes with
// it. A form feed stands alone on a line of its own, where the page sees a page break, and a
// line feed right after it goes with it too: "a\fb" -> "a\n\f\nb", "a\n\f\nb" stays. A
// carriage return or form feed at end sets after_cr.
const char* take_control(const char* p, const char* end, bool& after_cr, std::string& out) {
  const char control = *p++;
  if (control != '\r' && control != '\f') return p;
  if (control == '\f') {
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
    out.push_back('\f');
  }
  out.push_back('\n');
  if (p == end) after_cr = true;
  return p < end && *p == '\n' ? p + 1 : p;
}

// Appends UTF-8 text to out, cleaned: controls dropped or made line ends, C1 controls dropped,
// noncharacters replaced, and a U+FEFF dropped when nothing is written before it: decoding the
// result again would take it for a byte-order mark. after_cr carries a carriage return that ended
// the last text, whose line feed may begin this one. False at the first invalid sequence when
// on_invalid is Fail, with part of text appended.
bool clean(std::string_view text, OnInvalid on_invalid, bool& after_cr, std::string& out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  if (after_cr && p < end) {
    if (*p == '\n') ++p;
    after_cr = false;
  }
  const char* run = p;  // the first byte not yet written
  for (;;) {
    const char* const stop = end - p > WindowSize ? p + WindowSize : end;
    p = skip_plain(p, stop);
    if (p == stop) {
      if (p == end) break;
      out.append(run, p);
      run = p;
      continue;
    }
    if (static_cast<unsigned char>(*p) < 0x80) {
      out.append(run, p);
      p = take_control(p, end, after_cr, out);
      run = p;
      continue;
    }
    // Text in other scripts holds its sequences back to back: take them one after the other
    // until ASCII comes again.
    do {
      const auto* s = reinterpret_cast<const unsigned char*>(p);
      const auto left = static_cast<std::size_t>(end - p);
      // Most are two bytes led by C3..DF, never a C1 control or a noncharacter: kept at once.
      if (s[0] > 0xC2 && s[0] < 0xE0 && left >= 2 && (s[1] & 0xC0) == 0x80) {
        p += 2;
        continue;
      }
      std::size_t length = utf8_sequence_length(s, left);
      Fate fate = Fate::Replace;
      if (length == 0) {
        if (on_invalid == OnInvalid::Fail) return false;
        length = maximal_subpart(s, left);
      } else {
        fate = fate_of(s, length, p == run && out.empty());
      }
      if (fate != Fate::Keep) {
        out.append(run, p);
        if (fate == Fate::Replace) out.append(Replacement);
        run = p + length;
      }
      p += length;
    } while (p < end && static_cast<unsigned char>(*p) >= 0x80);
  }
  out.append(run, end);
  return true;
}

// --- Conversion with iconv ---

constexpr std::size_t PieceSize = 1 << 14;

// Converts text with converter and cleans what it gives a piece at a time, so that the memory
// beside out stays the same whatever the document. Where iconv refuses a sequence, U+FFFD is
// written and one code unit of unit bytes skipped; a sequence cut off by the end of the text is
// one U+FFFD.
void convert(const Converter& converter, std::string_view text, std::size_t unit,
             std::string& out) {
  // Room for the most the text may become, so that out is never moved while it grows: a code
  // unit gives at most three bytes (a U+FFFD, a character of the basic plane, a form feed on a
  // line of its own), or four from UTF-32. Room never written to takes no memory.
  out.reserve(out.size() + text.size() / unit * (unit == 4 ? 4 : 3) + Replacement.size());
  std::array<char, PieceSize> piece;
  bool after_cr = false;
  for (;;) {
    // iconv takes its input as char** but never writes through it.
    char* source = const_cast<char*>(text.data());
    std::size_t source_left = text.size();
    char* target = piece.data();
    std::size_t target_left = piece.size();
    const std::size_t result =
        ::iconv(converter.get(), &source, &source_left, &target, &target_left);
    const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
    text = std::string_view(source, source_left);
    const std::string_view converted(piece.data(), static_cast<std::size_t>(target - piece.data()));
    clean(converted, OnInvalid::Replace, after_cr, out);
    if (error == 0) return;
    if (error == E2BIG) continue;
    out.append(Replacement);
    after_cr = false;
    if (error != EILSEQ) return;
    text.remove_prefix(std::min(unit, text.size()));
  }
}

}  // namespace

bool is_decoded_utf8(std::string_view bytes) {
  if (find_byte_order_mark(bytes) != ByteOrderMark::None) return false;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  for (;;) {
    p = skip_plain(p, end);
    if (p == end) return true;
    if (static_cast<unsigned char>(*p) < 0x80) {
      // The "\r" of a "\r\n" goes, and the caller drops it; a form feed on a line of its own
      // stays. Any other control changes.
      const bool line_feed_after = end - p >= 2 && p[1] == '\n';
      const bool line_start = p == bytes.data() || p[-1] == '\n';
      if (!line_feed_after || (*p != '\r' && (*p != '\f' || !line_start))) return false;
      p += 2;
      continue;
    }
    // As in clean: the sequences of other scripts one after the other, until ASCII comes again.
    do {
      const auto* s = reinterpret_cast<const unsigned char*>(p);
      const auto left = static_cast<std::size_t>(end - p);
      if (s[0] > 0xC2 && s[0] < 0xE0 && left >= 2 && (s[1] & 0xC0) == 0x80) {
        p += 2;
        continue;
      }
      const std::size_t length = utf8_sequence_length(s, left);
      // A U+FEFF at the start is a byte-order mark, refused above.
      if (length == 0 || fate_of(s, length, false) != Fate::Keep) return false;
      p += length;
    } while (p < end && static_cast<unsigned char>(*p) >= 0x80);
  }
}

bool decode_to_utf8(std::string_view bytes, const char* fallback, std::string& out) {
  out.clear();
  const Converter fallback_converter(fallback);
  if (!fallback_converter.is_open()) return false;
  out.reserve(bytes.size());
  const ByteOrderMark mark = find_byte_order_mark(bytes);
  const std::string_view text = bytes.substr(byte_order_mark_size(mark));
  bool after_cr = false;
  switch (mark) {
    case ByteOrderMark::None:
      if (clean(text, OnInvalid::Fail, after_cr, out)) return true;
      out.clear();
      convert(fallback_converter, text, 1, out);
      return true;
    case ByteOrderMark::Utf8: clean(text, OnInvalid::Replace, after_cr, out); return true;
    case ByteOrderMark::Utf16Le:
    case ByteOrderMark::Utf16Be:
    case ByteOrderMark::Utf32Le:
    case ByteOrderMark::Utf32Be: {
      // The C library always has these; the code units are as long as the marks.
      const Converter converter(byte_order_mark_encoding(mark));
      if (!converter.is_open()) return false;
      convert(converter, text, byte_order_mark_size(mark), out);
      return true;
    }
  }
  return false;
}

std::string valid_utf8(std::string_view text) {
  std::string valid;
  if (check_utf8(text) != Utf8Check::Invalid) {
    valid.assign(text);
    return valid;
  }
  bool after_cr = false;
  clean(text, OnInvalid::Replace, after_cr, valid);
  return valid;
}

}  // namespace lumivert
