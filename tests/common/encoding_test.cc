/*
 * Checks three steps in reading text bytes: finding a byte order mark, judging whether bytes are
 * ASCII, multi-byte UTF-8 or neither, and converting marked UTF-16 and UTF-32 to UTF-8. The tables
 * pair input bytes with the expected answer. The transcode helper feeds the mark it finds into the
 * conversion, so a mistake in the first step also breaks the cases of the last. Literals that hold
 * a NUL need the s suffix, since a plain one turned into a std::string ends at its first NUL.
 */
#include "common/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace lumivert {
namespace {

using namespace std::string_literals;

// The UTF-16LE mark is also the start of the UTF-32LE mark, so the longer one has to be ruled out
// first: FF FE 00 is a byte short of it and counts as UTF-16LE.
TEST(ByteOrderMark, FoundOnlyAtTheStart) {
  const std::pair<std::string, ByteOrderMark> cases[] = {
      {"\xEF\xBB\xBFtext", ByteOrderMark::Utf8},
      {"\xFF\xFEt\0"s, ByteOrderMark::Utf16Le},
      {"\xFE\xFF\0t"s, ByteOrderMark::Utf16Be},
      // FF FE 00 00 could be UTF-16LE and a NUL; it is taken as UTF-32LE.
      {"\xFF\xFE\0\0t\0\0\0"s, ByteOrderMark::Utf32Le},
      {"\0\0\xFE\xFF"s, ByteOrderMark::Utf32Be},
      {"\xFF\xFE\0"s, ByteOrderMark::Utf16Le},
      {"\xEF\xBB", ByteOrderMark::None},
      {"\xFE", ByteOrderMark::None},
      {"\0\0\xFE"s, ByteOrderMark::None},
      {"x\xEF\xBB\xBF", ByteOrderMark::None},
      {"", ByteOrderMark::None},
  };
  for (const auto& [text, mark] : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(find_byte_order_mark(text), mark);
  }
  EXPECT_EQ(byte_order_mark_size(ByteOrderMark::Utf8), 3u);
  EXPECT_EQ(byte_order_mark_size(ByteOrderMark::Utf16Be), 2u);
  EXPECT_EQ(byte_order_mark_size(ByteOrderMark::Utf32Le), 4u);
  // Size 0 means that skipping the mark's size leaves unmarked text whole.
  EXPECT_EQ(byte_order_mark_size(ByteOrderMark::None), 0u);
}

// Each sequence at the edges of what UTF-8 allows.
TEST(CheckUtf8, AcceptsExactlyTheValidSequences) {
  struct Case {
    const char* name;
    std::string text;
    Utf8Check expected;
  };
  // Cases sit on both sides of a limit: E0 A0 80 is U+0800, the lowest value for three bytes,
  // while E0 9F BF would be U+07FF, which fits in two and is refused as overlong.
  const Case cases[] = {
      {"empty", "", Utf8Check::Ascii},
      {"ASCII with NUL and DEL", "a\0b\x7F\n"s, Utf8Check::Ascii},
      {"two bytes, lowest", "\xC2\x80", Utf8Check::MultiByte},
      {"three bytes, lowest", "\xE0\xA0\x80", Utf8Check::MultiByte},
      {"last before the surrogates", "\xED\x9F\xBF", Utf8Check::MultiByte},
      {"first after the surrogates", "\xEE\x80\x80", Utf8Check::MultiByte},
      {"four bytes, lowest", "\xF0\x90\x80\x80", Utf8Check::MultiByte},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", Utf8Check::MultiByte},
      {"overlong two bytes", "\xC1\xBF", Utf8Check::Invalid},
      {"overlong NUL", "\xC0\x80", Utf8Check::Invalid},
      {"overlong three bytes", "\xE0\x9F\xBF", Utf8Check::Invalid},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", Utf8Check::Invalid},
      {"surrogate", "\xED\xA0\x80", Utf8Check::Invalid},
      {"above U+10FFFF", "\xF4\x90\x80\x80", Utf8Check::Invalid},
      {"F5 never leads", "\xF5\x80\x80\x80", Utf8Check::Invalid},
      {"lone continuation", "a\x80", Utf8Check::Invalid},
      {"Latin-1", "caf\xE9 au lait", Utf8Check::Invalid},
      {"Windows quotes", "\x93quoted\x94", Utf8Check::Invalid},
      {"cut at the end", "ok \xE2\x82", Utf8Check::Invalid},
      {"cut by ASCII", "\xE2\x82x", Utf8Check::Invalid},
      {"five bytes", "\xF8\x88\x80\x80\x80", Utf8Check::Invalid},
      {"valid then invalid", "caf\xC3\xA9 \xE9", Utf8Check::Invalid},
      {"sequences back to back", "\xD0\x9F\xD1\x80\xD0\xB8\xE2\x82\xAC\xF0\x9F\x98\x80",
       Utf8Check::MultiByte},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_utf8(c.text), c.expected);
  }
}

// ASCII is passed in strides of 128 bytes and blocks of 16: a sequence is seen wherever it lies,
// in a block, across block and stride edges, and in the tail after the last whole block.
TEST(CheckUtf8, FindsSequencesAtEveryPositionOfTheBlocks) {
  // Counted from the start, 300 bytes make two strides (256), two blocks (288) and a tail of 12.
  // The last position, 289, puts the whole sequence in that tail, at 289 to 291.
  for (std::size_t at = 0; at < 290; ++at) {
    SCOPED_TRACE(at);
    std::string text(300, 'a');
    text.replace(at, 3, "\xE2\x82\xAC");
    EXPECT_EQ(check_utf8(text), Utf8Check::MultiByte);
    text[at + 2] = 'a';  // the sequence is cut short
    EXPECT_EQ(check_utf8(text), Utf8Check::Invalid);
    // This also shortens the text to at + 1 bytes, so lengths 1 to 290 are tried and the bad byte
    // is the very last one to be checked.
    text.assign(at + 1, 'a');
    text[at] = '\xA9';  // a lone 8-bit byte, last in the text
    EXPECT_EQ(check_utf8(text), Utf8Check::Invalid);
  }
}

// Converts bytes (mark included) through transcode_to_utf8; nullopt when it refuses them.
std::optional<std::string> transcode(const std::string& bytes) {
  Document out;
  // 16 MiB is far more than the few bytes of a case, so nullopt points to broken text and not to
  // its size.
  constexpr std::size_t Limit = std::size_t{1} << 24;
  if (!transcode_to_utf8(find_byte_order_mark(bytes), bytes, Limit, out)) return std::nullopt;
  return std::string(out.text());
}

TEST(TranscodeToUtf8, ConvertsUtf16AndUtf32AndRefusesBrokenText) {
  struct Case {
    const char* name;
    std::string bytes;
    // An empty string is a success, as for a lone mark; nullopt means refused.
    std::optional<std::string> utf8;
  };
  // Some literals are split because a hex escape takes in every hex digit after it, so an A or B
  // would join it. The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, the same
  // character as in the UTF-32LE case.
  const Case cases[] = {
      {"UTF-16LE",
       "\xFF\xFE"
       "A\0\xE9\0\xAC\x20\r\0\n\0"s,
       "A\xC3\xA9\xE2\x82\xAC\r\n"},
      {"UTF-16BE", "\xFE\xFF\0A\x20\xAC"s, "A\xE2\x82\xAC"},
      {"UTF-16LE surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
      {"UTF-32LE", "\xFF\xFE\0\0\x00\xF6\x01\0"s, "\xF0\x9F\x98\x80"},
      {"UTF-32BE", "\0\0\xFE\xFF\0\0\0A"s, "A"},
      {"only the mark", "\xFF\xFE", ""},
      {"a second mark stays a character", "\xFE\xFF\xFE\xFF"s, "\xEF\xBB\xBF"},
      {"odd byte count",
       "\xFF\xFE"
       "A\0B"s,
       std::nullopt},
      {"lone high surrogate",
       "\xFF\xFE\x3D\xD8"
       "A\0"s,
       std::nullopt},
      {"lone low surrogate", "\xFE\xFF\xDE\x00\0A"s, std::nullopt},
      {"high surrogate at the end",
       "\xFF\xFE"
       "A\0\x3D\xD8"s,
       std::nullopt},
      {"UTF-32 above U+10FFFF", "\0\0\xFE\xFF\0\x11\0\0"s, std::nullopt},
      {"UTF-32 cut short",
       "\xFF\xFE\0\0"
       "A\0\0"s,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(transcode(c.bytes), c.utf8);
  }
}

}  // namespace
}  // namespace lumivert
