#include "modern/decode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "classic/line_reader.h"
#include "common/encoding.h"

namespace lumivert {
namespace {

using namespace std::literals;

constexpr const char* Cp1252 = "WINDOWS-1252";
const std::string Fffd = "\xEF\xBF\xBD";

struct Case {
  const char* name;
  std::string bytes;
  const char* fallback;
  std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::string decoded(std::string_view bytes, const char* fallback = Cp1252) {
  std::string out = "left over";
  EXPECT_TRUE(decode_to_utf8(bytes, fallback, out));
  return out;
}

// bytes as a document needs them when is_decoded_utf8 holds: the "\r" of each "\r\n" dropped.
std::string without_cr_of_crlf(std::string bytes) {
  normalize_line_ends(bytes);
  return bytes;
}

// What is_decoded_utf8 has to say of bytes that decode to decoded_bytes: whether they are
// those bytes but for the "\r" of each "\r\n".
bool needs_no_copy(const std::string& bytes, const std::string& decoded_bytes) {
  return decoded_bytes == without_cr_of_crlf(bytes);
}

class DecodeToUtf8 : public testing::TestWithParam<Case> {};

TEST_P(DecodeToUtf8, GivesCleanUtf8) {
  EXPECT_EQ(decoded(GetParam().bytes, GetParam().fallback), GetParam().expected);
}

const Case EncodingCases[] = {
    {"empty", "", Cp1252, ""},
    {"ASCII", "plain text\n\twith a tab\n", Cp1252, "plain text\n\twith a tab\n"},
    {"UTF-8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xD0\x9F", Cp1252,
     "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xD0\x9F"},
    {"UTF-8 mark",
     "\xEF\xBB\xBF"
     "caf\xC3\xA9",
     Cp1252, "caf\xC3\xA9"},
    {"only a UTF-8 mark", "\xEF\xBB\xBF", Cp1252, ""},
    {"Windows-1252", "caf\xE9 \x80 \x93q\x94", Cp1252,
     "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
    {"one invalid byte makes all of it Windows-1252", "caf\xC3\xA9 \xE9", Cp1252,
     "caf\xC3\x83\xC2\xA9 \xC3\xA9"},
    {"Windows-1252 undefined bytes",
     "a\x81\x8D\x8F\x90\x9D"
     "b",
     Cp1252, "a" + Fffd + Fffd + Fffd + Fffd + Fffd + "b"},
    {"CP850", "\x82t\x82", "CP850", "\xC3\xA9t\xC3\xA9"},
    {"CP437 controls are dropped", "\x82\x01\x7F", "CP437", "\xC3\xA9"},
    {"CP866", "\x8F\xE0\xA8", "CP866", "\xD0\x9F\xD1\x80\xD0\xB8"},
    {"KOI8-R", "\xF0\xD2\xC9", "KOI8-R", "\xD0\x9F\xD1\x80\xD0\xB8"},
    {"Windows-1251", "\xCF\xF0\xE8", "WINDOWS-1251", "\xD0\x9F\xD1\x80\xD0\xB8"},
    {"ISO-8859-1 C1 controls are dropped", "\x85\xE9\x9F", "ISO-8859-1", "\xC3\xA9"},
    {"UTF-16LE",
     "\xFF\xFE"
     "A\0\xE9\0\xAC\x20"s,
     Cp1252, "A\xC3\xA9\xE2\x82\xAC"},
    {"UTF-16BE", "\xFE\xFF\0A\xD8\x3D\xDE\x00"s, Cp1252, "A\xF0\x9F\x98\x80"},
    {"UTF-32LE", "\xFF\xFE\0\0\x00\xF6\x01\0"s, Cp1252, "\xF0\x9F\x98\x80"},
    {"UTF-32BE", "\0\0\xFE\xFF\0\0\0A"s, Cp1252, "A"},
    {"UTF-16 lone high surrogate",
     "\xFF\xFE\x3D\xD8"
     "A\0"s,
     Cp1252, Fffd + "A"},
    {"UTF-16 lone low surrogate", "\xFE\xFF\xDE\x00\0A"s, Cp1252, Fffd + "A"},
    {"UTF-16 high surrogate at the end",
     "\xFF\xFE"
     "A\0\x3D\xD8"s,
     Cp1252, "A" + Fffd},
    {"UTF-16 odd final byte",
     "\xFF\xFE"
     "A\0B"s,
     Cp1252, "A" + Fffd},
    {"UTF-32 above U+10FFFF", "\0\0\xFE\xFF\0\x11\0\0\0\0\0A"s, Cp1252, Fffd + "A"},
    {"UTF-32 cut short",
     "\xFF\xFE\0\0"
     "A\0\0\0B\0"s,
     Cp1252, "A" + Fffd},
    {"UTF-16 cleaned too",
     "\xFF\xFE"
     "a\0\r\0\n\0\0\0\x85\0\xFE\xFF\x0C\0"s,
     Cp1252, "a\n" + Fffd + "\n\f\n"},
};
INSTANTIATE_TEST_SUITE_P(Encodings, DecodeToUtf8, testing::ValuesIn(EncodingCases),
                         [](const auto& param) { return std::to_string(param.index); });

// Each ill-formed stretch of a document that declares itself UTF-8 is one U+FFFD: the longest
// start of a valid sequence, or else a single byte.
const Case InvalidUtf8Cases[] = {
    {"cut by ASCII",
     "\xEF\xBB\xBF"
     "a\xE2\x82"
     "b",
     Cp1252, "a" + Fffd + "b"},
    {"cut by the end",
     "\xEF\xBB\xBF"
     "a\xF0\x9F\x98",
     Cp1252, "a" + Fffd},
    {"surrogate", "\xEF\xBB\xBF\xED\xA0\x80", Cp1252, Fffd + Fffd + Fffd},
    {"overlong", "\xEF\xBB\xBF\xC0\xAF\xE0\x80\xAF", Cp1252, Fffd + Fffd + Fffd + Fffd + Fffd},
    {"above U+10FFFF", "\xEF\xBB\xBF\xF4\x90\x80\x80", Cp1252, Fffd + Fffd + Fffd + Fffd},
    {"lone continuations",
     "\xEF\xBB\xBF\x80\xBF"
     "a",
     Cp1252, Fffd + Fffd + "a"},
    {"F5 and FF never lead", "\xEF\xBB\xBF\xF5\xFF", Cp1252, Fffd + Fffd},
    {"valid sequence after a cut one", "\xEF\xBB\xBF\xE2\x82\xC3\xA9", Cp1252, Fffd + "\xC3\xA9"},
};
INSTANTIATE_TEST_SUITE_P(InvalidUtf8, DecodeToUtf8, testing::ValuesIn(InvalidUtf8Cases),
                         [](const auto& param) { return std::to_string(param.index); });

const Case CleanupCases[] = {
    {"CR LF", "a\r\nb\r\n", Cp1252, "a\nb\n"},
    {"lone CR", "a\rb\r", Cp1252, "a\nb\n"},
    {"CR CR LF", "a\r\r\nb", Cp1252, "a\n\nb"},
    {"LF CR", "a\n\rb", Cp1252, "a\n\nb"},
    {"C0 controls",
     "a\x00\x01\x08\x0B\x0E\x1B\x1F"
     "b\x7F"s,
     Cp1252, "ab"},
    {"tab and line feed stay", "\t\n", Cp1252, "\t\n"},
    {"form feed inside a line", "a\fb", Cp1252, "a\n\f\nb"},
    {"form feed beginning a line", "a\n\fb", Cp1252, "a\n\f\nb"},
    {"form feed on its own line", "a\n\f\nb", Cp1252, "a\n\f\nb"},
    {"form feed beginning the text", "\fb", Cp1252, "\f\nb"},
    {"form feeds in a row", "a\f\fb", Cp1252, "a\n\f\n\f\nb"},
    {"form feed after CR", "a\r\fb", Cp1252, "a\n\f\nb"},
    {"form feed ending the text", "a\f", Cp1252, "a\n\f\n"},
    {"C1 controls",
     "a\xC2\x80\xC2\x85\xC2\x9F"
     "b\xC2\xA0",
     Cp1252, "ab\xC2\xA0"},
    {"U+FDD0..U+FDEF", "\xEF\xB7\x8F\xEF\xB7\x90\xEF\xB7\xAF\xEF\xB7\xB0", Cp1252,
     "\xEF\xB7\x8F" + Fffd + Fffd + "\xEF\xB7\xB0"},
    {"U+FFFE and U+FFFF", "\xEF\xBF\xBD\xEF\xBF\xBE\xEF\xBF\xBF", Cp1252, Fffd + Fffd + Fffd},
    {"plane noncharacters", "\xF0\x9F\xBF\xBE\xF0\x9F\xBF\xBD\xF3\xBF\xBF\xBF\xF4\x8F\xBF\xBF",
     Cp1252, Fffd + "\xF0\x9F\xBF\xBD" + Fffd + Fffd},
    {"U+FEFF after the mark",
     "\xEF\xBB\xBF\xEF\xBB\xBF"
     "a\xEF\xBB\xBF",
     Cp1252, "a\xEF\xBB\xBF"},
    {"U+FEFF after a dropped control",
     "\x01\xEF\xBB\xBF"
     "a",
     Cp1252, "a"},
    {"U+FEFF after the UTF-16 mark",
     "\xFF\xFE\xFF\xFE"
     "a\0"s,
     Cp1252, "a"},
    {"CR, invalid byte, LF", "a\r\x81\nb", Cp1252, "a\n" + Fffd + "\nb"},
};
INSTANTIATE_TEST_SUITE_P(Cleanup, DecodeToUtf8, testing::ValuesIn(CleanupCases),
                         [](const auto& param) { return std::to_string(param.index); });

// A document needs no copy exactly when decoding would give its bytes back, but for CR LF.
TEST(IsDecodedUtf8, AgreesWithDecodingOnEveryCase) {
  for (const std::span<const Case> table :
       {std::span<const Case>(EncodingCases), std::span<const Case>(InvalidUtf8Cases),
        std::span<const Case>(CleanupCases)}) {
    for (const Case& c : table) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(is_decoded_utf8(c.bytes), needs_no_copy(c.bytes, c.expected));
    }
  }
  // The ones a document is made of most often, and the edges of CR LF.
  EXPECT_TRUE(is_decoded_utf8(""));
  EXPECT_TRUE(is_decoded_utf8("a\r\nb\r\n"));
  EXPECT_TRUE(is_decoded_utf8("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xD0\x9F\n"));
  EXPECT_TRUE(is_decoded_utf8("a\xEF\xBB\xBF"));  // U+FEFF after the start is a character
  EXPECT_TRUE(is_decoded_utf8("\f\na\r\n\f\n\f\nb"));
  EXPECT_FALSE(is_decoded_utf8("a\r"));
  EXPECT_FALSE(is_decoded_utf8("\r\r\n"));
  EXPECT_FALSE(is_decoded_utf8("a\n\f\r\nb"));
  EXPECT_FALSE(
      is_decoded_utf8("\xEF\xBB\xBF"
                      "a"));
}

TEST(DecodeToUtf8Fallback, UnknownEncodingIsRefusedWhateverTheText) {
  for (const std::string_view bytes : {"plain", "caf\xE9", ""}) {
    std::string out = "left over";
    EXPECT_FALSE(decode_to_utf8(bytes, "NO-SUCH-ENCODING", out));
    EXPECT_EQ(out, "");
  }
}

// Bytes to change or to keep, as the plain stretches around them are passed in blocks of 16,
// strides of 64 and windows of 8 KiB.
struct Special {
  std::string bytes;
  std::string decoded;
};

const Special Specials[] = {
    {"\r\n", "\n"},
    {"\r", "\n"},
    {"\f", "\n\f\n"},
    {"\x01", ""},
    {"\0"s, ""},
    {"\x7F", ""},
    {"\xC2\x85", ""},
    {"\xEF\xBF\xBE", Fffd},
    {"\xF0\x9F\xBF\xBF", Fffd},
    {"\xC3\xA9", "\xC3\xA9"},
    {"\t", "\t"},
    {"\xE2\x82\xAC", "\xE2\x82\xAC"},
};

// Each byte to change is seen wherever it lies: in a stride, in a block, and in the tail after
// the last block. A byte that is not UTF-8 is seen there too, and Windows-1252 decides.
TEST(DecodeToUtf8Blocks, FindsEveryByteToChangeAtEveryOffset) {
  constexpr std::size_t Size = 160;
  const Special not_utf8 = {"\xE9", "\xC3\xA9"};
  for (const Special& special : Specials) {
    for (const Special& one : {special, not_utf8}) {
      for (std::size_t at = 0; at + one.bytes.size() <= Size; ++at) {
        if (at == 0 && one.bytes == "\f") continue;  // it begins a line: no line feed before it
        SCOPED_TRACE(testing::PrintToString(one.bytes) + " at " + std::to_string(at));
        std::string bytes(Size, 'x');
        bytes.replace(at, one.bytes.size(), one.bytes);
        std::string expected(at, 'x');
        expected += one.decoded + std::string(Size - at - one.bytes.size(), 'x');
        EXPECT_EQ(decoded(bytes), expected);
        EXPECT_EQ(is_decoded_utf8(bytes), needs_no_copy(bytes, expected));
      }
    }
  }
}

// A large document: specials 67 bytes apart fall on every offset of the strides, and plain
// stretches a little shorter and longer than a window or two end in one.
TEST(DecodeToUtf8Blocks, LargeDocumentWithSpecialsEverywhere) {
  std::string bytes;
  std::string expected;
  const auto add = [&](std::size_t plain, const Special& special) {
    bytes.append(plain, 'x').append(special.bytes);
    expected.append(plain, 'x').append(special.decoded);
  };
  for (std::size_t i = 0; i < 64 * std::size(Specials); ++i)
    add(67, Specials[i % std::size(Specials)]);
  for (const std::size_t plain : {8190u, 8191u, 8192u, 8193u, 16383u, 16384u, 16385u}) {
    for (const Special& special : Specials) add(plain, special);
  }
  EXPECT_EQ(decoded(bytes), expected);
}

// Converted text is cleaned piece by piece: a CR LF split between two pieces is one line end.
TEST(DecodeToUtf8Blocks, LineEndsAcrossConvertedPieces) {
  for (std::size_t size = (1 << 14) - 8; size < (1 << 14) + 8; ++size) {
    std::string bytes = "\xFF\xFE";
    std::string expected;
    for (std::size_t i = 0; i < size; ++i) bytes += "a\0"s;
    expected.assign(size, 'a');
    bytes += "\r\0\n\0b\0"s;
    expected += "\nb";
    EXPECT_EQ(decoded(bytes), expected) << size;
  }
}

// --- Random bytes ---

// Whether text is valid UTF-8 without a code point the decoder never leaves: C0 controls but tab,
// line feed and form feed, DEL, C1 controls, noncharacters, and U+FEFF at the start.
bool is_clean(std::string_view text) {
  if (check_utf8(text) == Utf8Check::Invalid) return false;
  if (text.starts_with("\xEF\xBB\xBF")) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = s[i] < 0x80 ? 1 : s[i] < 0xE0 ? 2 : s[i] < 0xF0 ? 3 : 4;
    std::uint32_t code_point = length == 1 ? s[i] : s[i] & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) code_point = code_point << 6 | (s[i + k] & 0x3Fu);
    i += length;
    if (code_point < 0x20 && code_point != '\t' && code_point != '\n' && code_point != '\f') {
      return false;
    }
    if (code_point >= 0x7F && code_point <= 0x9F) return false;
    if (code_point >= 0xFDD0 && code_point <= 0xFDEF) return false;
    if ((code_point & 0xFFFE) == 0xFFFE) return false;
  }
  return true;
}

// Bytes drawn mostly from those the decoder treats specially, so that marks, sequences, cut
// sequences, noncharacters and line ends are common.
std::string random_bytes(std::mt19937& random) {
  constexpr std::array<std::string_view, 16> Pieces = {
      "\xEF\xBB\xBF", "\xFF\xFE",     "\xFE\xFF",     "\0\0"sv,   "\r",   "\n",   "\f", "\xC2",
      "\xEF\xBF",     "\xEF\xB7\x90", "\xF0\x9F\xBF", "\xED\xA0", "\x80", "\xBF", "a",  "\xC3\xA9"};
  std::string bytes;
  const std::size_t pieces = random() % 40;
  for (std::size_t i = 0; i < pieces; ++i) {
    if (random() % 3 == 0) {
      bytes.push_back(static_cast<char>(random() % 256));
    } else {
      bytes.append(Pieces[random() % Pieces.size()]);
    }
  }
  return bytes;
}

TEST(DecodeToUtf8Property, RandomBytesGiveCleanUtf8ThatDecodesToItself) {
  constexpr std::array<const char*, 4> Fallbacks = {Cp1252, "ISO-8859-1", "CP437", "UTF-8"};
  std::mt19937 random(1208);
  std::string out;
  std::string again;
  for (int i = 0; i < 5000; ++i) {
    const std::string bytes = random_bytes(random);
    const char* fallback = Fallbacks[static_cast<std::size_t>(i) % Fallbacks.size()];
    ASSERT_TRUE(decode_to_utf8(bytes, fallback, out));
    ASSERT_TRUE(is_clean(out)) << testing::PrintToString(bytes) << " -> "
                               << testing::PrintToString(out);
    ASSERT_TRUE(decode_to_utf8(out, Cp1252, again));
    ASSERT_EQ(again, out) << testing::PrintToString(bytes);
  }
}

// Valid UTF-8 for the most part, so that whether a copy is needed turns on line ends, form
// feeds, controls and noncharacters.
std::string random_utf8(std::mt19937& random) {
  constexpr std::array<std::string_view, 14> Pieces = {
      "a",    "\n",       "\n",       "\r",           "\r\n",         "\f",   "\t",
      "\x01", "\xC3\xA9", "\xC2\x85", "\xEF\xBB\xBF", "\xEF\xBF\xBE", "\xE9", "\xF0\x9F\x98\x80"};
  std::string bytes;
  const std::size_t pieces = random() % 12;
  for (std::size_t i = 0; i < pieces; ++i) bytes.append(Pieces[random() % Pieces.size()]);
  return bytes;
}

TEST(IsDecodedUtf8Property, RandomTextNeedsNoCopyExactlyWhenDecodingKeepsIt) {
  std::mt19937 random(65001);
  std::string out;
  for (int i = 0; i < 20000; ++i) {
    const std::string bytes = i % 2 == 0 ? random_utf8(random) : random_bytes(random);
    ASSERT_TRUE(decode_to_utf8(bytes, Cp1252, out));
    ASSERT_EQ(is_decoded_utf8(bytes), needs_no_copy(bytes, out)) << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace lumivert
