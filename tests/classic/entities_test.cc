/*
 * Checks how characters of a line are replaced by HTML entities. A table is filled first with
 * built-in rows chosen by code page and then, if there is one, with mappings from an ini file.
 * prepare_substitution turns the finished table into a Substitution, which is then run over lines
 * and appends to the output. Small helpers wrap this sequence so that a case can just compare
 * texts, while other tests fill rows by hand or compare the block-wise search with a plain loop.
 */
#include "classic/entities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace lumivert {
namespace {

using namespace std::string_view_literals;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// An ini file held in memory; text must outlive the stream.
File ini_from(std::string& text) {
  // The non-const reference refuses a temporary string, whose buffer would be gone before the
  // stream is read.
  return File(::fmemopen(text.data(), text.size(), "r"));
}

std::string substitute(const EntityTable& table, std::string_view line) {
  Substitution substitution;
  prepare_substitution(table, substitution);
  std::string out;
  substitute_entities(substitution, line, out);
  return out;
}

std::string substitute(int code_page, std::string_view line) {
  EntityTable table;
  load_entity_table(table, code_page, nullptr);
  return substitute(table, line);
}

// The table after loading code page 866 (the four reserved characters) and the ini text.
EntityTable loaded_with_ini(std::string ini_text) {
  EntityTable table;
  // Empty text stands for no ini file, so null is passed instead of a stream over zero bytes,
  // which fmemopen may refuse to open.
  if (ini_text.empty()) {
    load_entity_table(table, 866, nullptr);
  } else {
    File ini = ini_from(ini_text);
    EXPECT_NE(ini, nullptr);
    load_entity_table(table, 866, ini.get());
  }
  return table;
}

// Counts rows up to the first one with code 0. The size check comes first because a full table has
// no such row and the loop would read past its end.
std::size_t used_rows(const EntityTable& table) {
  std::size_t used = 0;
  while (used < table.size() && table[used].code != 0) ++used;
  return used;
}

// Cuts text so that one byte of entry.text remains for the NUL. The copy doesn't write that NUL,
// so the bytes behind the text must already be zero in a new EntityEntry.
EntityEntry row(unsigned char code, const char* text) {
  EntityEntry entry;
  entry.code = code;
  const std::size_t length = std::min(std::strlen(text), entry.text.size() - 1);
  std::memcpy(entry.text.data(), text, length);
  return entry;
}

// --- Built-in rows ---

struct CodePageCase {
  std::string_view name;
  int code_page;
  std::string_view line;
  std::string_view expected;
};

void PrintTo(const CodePageCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr std::string_view Reserved = "a < b & \"c\" > d\n";
constexpr std::string_view ReservedDone = "a &lt; b &amp; &quot;c&quot; &gt; d\n";

// For 437 the bytes A0 to FF are named as Latin-1: 0xE9 gives &eacute; while 0x82, the e acute of
// code page 437 itself, stays as it is. Code page 850 goes by its own layout, so there 0x82 gives
// &eacute;. The sv suffix keeps the NULs in NulByteCopied; a plain literal would end the view at
// the first one.
constexpr CodePageCase CodePageCases[] = {
    {"Reserved437", 437, Reserved, ReservedDone},
    {"Reserved850", 850, Reserved, ReservedDone},
    {"Reserved866", 866, Reserved, ReservedDone},
    {"ReservedUtf8", 1208, Reserved, ReservedDone},
    {"Latin1Names", 437, "\xA0\xA9\xAD\xB4\xC6\xD7\xDF\xE9\xF7\xFF",
     "&nbsp;&copy;&shy;&acute;&AElig;&times;&szlig;&eacute;&divide;&yuml;"},
    {"Latin1EdgesOfRange", 437, "\x9F\xA0\xFF", "\x9F&nbsp;&yuml;"},
    {"Latin1LeavesCodePage437Letters", 437, "caf\x82\n", "caf\x82\n"},
    {"CodePage850Rows", 850, "\x82\x9C\xB5\xFC\xFD\x80\xD1\xE1",
     "&eacute;&#163;&Aacute;&#179;&#178;&Ccedil;&ETH;&szlig;"},
    {"CodePage850Unmapped", 850, "\xFF\xB3\x9F\xD5\xF2\xFE\xB0\xDB",
     "\xFF\xB3\x9F\xD5\xF2\xFE\xB0\xDB"},
    {"CodePage866KeepsCyrillic", 866, "\x8F\xE0\xA8\xA2\xA5\xE2 & \xE9\n",
     "\x8F\xE0\xA8\xA2\xA5\xE2 &amp; \xE9\n"},
    {"Utf8PassesThrough", 1208, "caf\xC3\xA9 <\xE2\x80\x94>\n",
     "caf\xC3\xA9 &lt;\xE2\x80\x94&gt;\n"},
    {"KoiOnlyReserved", 878, "\xF0\xD2\xC9 &\n", "\xF0\xD2\xC9 &amp;\n"},
    {"NulByteCopied", 437, "a\0<\0\xE9"sv, "a\0&lt;\0&eacute;"sv},
    {"EmptyLine", 437, "", ""},
    {"LineEndCopied", 850, "\x82\n", "&eacute;\n"},
};

class SubstituteEntities : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(SubstituteEntities, ReplacesTheCodePagesCharacters) {
  const CodePageCase& c = GetParam();
  EXPECT_EQ(substitute(c.code_page, c.line), c.expected);
}

INSTANTIATE_TEST_SUITE_P(CodePages, SubstituteEntities, ::testing::ValuesIn(CodePageCases),
                         [](const ::testing::TestParamInfo<CodePageCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(LoadEntityTable, BuiltinRowCountsPerCodePage) {
  // 437 has 4 reserved rows and 96 for A0 to FF, which makes 100; 850 has 95 beside the reserved
  // ones. The other numbers, even 0, still get the 4 reserved rows.
  const struct {
    int code_page;
    std::size_t rows;
  } cases[] = {{437, 100}, {850, 99}, {866, 4}, {1208, 4}, {1252, 4}, {0, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code_page);
    EntityTable table;
    load_entity_table(table, c.code_page, nullptr);
    EXPECT_EQ(used_rows(table), c.rows);
    EXPECT_STREQ(table[0].text.data(), "&gt;");
    EXPECT_STREQ(table[3].text.data(), "&quot;");
  }
}

// Each Latin-1 row replaces its own byte: 96 distinct bytes A0..FF, each by one entity.
TEST(LoadEntityTable, Latin1CoversA0ToFFOnce) {
  EntityTable table;
  load_entity_table(table, 437, nullptr);
  // byte is an int because an unsigned char would wrap from 0xFF to 0 and never end the loop.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    const std::string out = substitute(table, std::string(1, static_cast<char>(byte)));
    if (byte < 0xA0) {
      EXPECT_EQ(out.size(), 1u);
    } else {
      ASSERT_GE(out.size(), 4u);
      EXPECT_EQ(out.front(), '&');
      EXPECT_EQ(out.back(), ';');
      // No further & means a single entity. A second row for the same byte would append its text
      // too and bring another &.
      EXPECT_EQ(out.find('&', 1), std::string::npos);
    }
  }
}

TEST(LoadEntityTable, StartsAfreshEveryTime) {
  EntityTable table;
  // Fills the whole table with rows that would show if loading merely overwrote the first four: x
  // would then come out as a run of stale texts.
  for (EntityEntry& entry : table) entry = row('x', "stale");
  load_entity_table(table, 866, nullptr);
  EXPECT_EQ(used_rows(table), 4u);
  EXPECT_EQ(substitute(table, "x"), "x");

  std::string ini_text = "y &yen;\n";
  File ini = ini_from(ini_text);
  load_entity_table(table, 437, ini.get());
  EXPECT_EQ(substitute(table, "y"), "&yen;");
  load_entity_table(table, 437, nullptr);
  EXPECT_EQ(substitute(table, "y"), "y");
}

// --- Substitution ---

// A few rows put in a table by hand: how substitution reads the table itself.
TEST(SubstituteEntities, ReadsTheRowsOfAHandMadeTable) {
  struct Slot {
    unsigned char code;  // 0: the slot stays empty, the table's end marker
    const char* text;
  };
  struct Case {
    const char* name;
    Slot slots[3];
    std::string_view line;
    std::string_view expected;
  };
  // In the second case a has two rows, 1 and 3, joined in table order, so ab-a gives 13, 2, - and
  // 13. In the third the empty slot ends the table, so the row for b behind it has no effect.
  constexpr Case cases[] = {
      {"EmptyTextDeletesTheCharacter", {{'x', ""}}, "xaxbx\n", "ab\n"},
      {"EveryRowOfACodeInTableOrder", {{'a', "1"}, {'b', "2"}, {'a', "3"}}, "ab-a", "132-13"},
      {"RowsBehindTheEndMarkerAreIgnored", {{'a', "1"}, {0, ""}, {'b', "2"}}, "ab", "1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntityTable table{};
    for (std::size_t i = 0; i < std::size(c.slots); ++i) {
      // Slots without an initializer have a null text, which row would hand to strlen; the test of
      // code leaves them out.
      if (c.slots[i].code != 0) table[i] = row(c.slots[i].code, c.slots[i].text);
    }
    EXPECT_EQ(substitute(table, c.line), c.expected);
  }
}

TEST(SubstituteEntities, FullTableWithoutEndMarker) {
  EntityTable table;
  for (EntityEntry& entry : table) entry = row('a', "123456789");
  // The last row differs from the others, which shows that it is read too: z gives 1 character and
  // a gives 255 rows of 9, 2296 in total.
  table.back() = row('z', "!");
  const std::string out = substitute(table, "za");
  EXPECT_EQ(out.size(), 1u + 255u * 9u);
  EXPECT_EQ(out.front(), '!');
}

TEST(SubstituteEntities, LongLineIsNotCut) {
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "&amp;";
  EXPECT_EQ(substitute(866, std::string(1000, '&')), expected);
  EXPECT_EQ(expected.size(), 5000u);
}

// Puts byte at every position of lines of filler and expects it replaced by text there alone.
void expect_found_everywhere(const Substitution& substitution, std::string_view filler, char byte,
                             std::string_view text) {
  // 15 and 31 fall just short of one and two blocks of sixteen, 16 and 32 fit exactly, 17 and 33
  // need one byte more, and 70 leaves 6 after four blocks.
  constexpr std::size_t lengths[] = {15, 16, 17, 31, 32, 33, 70};
  for (const std::size_t length : lengths) {
    std::string base;
    for (std::size_t i = 0; i < length; ++i) base.push_back(filler[i % filler.size()]);
    std::string out;
    substitute_entities(substitution, base, out);
    EXPECT_EQ(out, base);
    EXPECT_EQ(find_replaced(substitution, base, 0), base.size());
    for (std::size_t at = 0; at < length; ++at) {
      SCOPED_TRACE(testing::Message() << length << " bytes, at " << at);
      std::string line = base;
      line[at] = byte;
      out.clear();
      substitute_entities(substitution, line, out);
      std::string expected = line;
      expected.replace(at, 1, text);
      EXPECT_EQ(out, expected);
      // A byte without a row leaves expected equal to line, and then find_replaced has to return
      // the length, its value for nothing found.
      EXPECT_EQ(find_replaced(substitution, line, 0), expected == line ? length : at);
    }
  }
}

// Long lines are searched sixteen bytes at a time, the last block overlapping the one before;
// a replaced byte is found at every position, between plain text or between characters that
// resemble the reserved ones, and a line without one is left as it is.
TEST(SubstituteEntities, FindsTheReplacedByteAnywhereInALongLine) {
  struct Case {
    const char* name;
    EntityTable table;
    char byte;
    std::string_view text;
  };
  EntityTable latin1;
  load_entity_table(latin1, 437, nullptr);
  const Case cases[] = {
      {"LessThan", loaded_with_ini(""), '<', "&lt;"},
      {"GreaterThan", loaded_with_ini(""), '>', "&gt;"},
      {"Ampersand", loaded_with_ini(""), '&', "&amp;"},
      {"Quote", loaded_with_ini(""), '"', "&quot;"},
      {"EightBitWithRow", latin1, '\xE9', "&eacute;"},
      {"EightBitWithoutRow", latin1, '\x85', "\x85"},
      {"EightBitWithoutAnyEightBitRow", loaded_with_ini(""), '\xE9', "\xE9"},
      {"MappedLetter", loaded_with_ini("q [q]\n"), 'q', "[q]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Substitution substitution;
    prepare_substitution(c.table, substitution);
    expect_found_everywhere(substitution, "ab cd.ef", c.byte, c.text);
    // This filler holds near neighbours of the reserved characters in ASCII: $ and ' lie close to
    // &, = lies between < and >, and ? follows >. A search that matches too loosely would stop at
    // them.
    expect_found_everywhere(substitution, "$'=?;:.a b", c.byte, c.text);
  }
}

// Each byte becomes the texts of its rows in table order, or stays as it is without a row.
std::string substitute_plainly(const EntityTable& table, std::string_view line) {
  std::string out;
  const std::size_t used = used_rows(table);
  for (const char c : line) {
    bool has_row = false;
    for (std::size_t i = 0; i < used; ++i) {
      // code is unsigned while char may be signed; without the cast 0xE9 could compare as -23 and
      // never match 233.
      if (table[i].code != static_cast<unsigned char>(c)) continue;
      out.append(table[i].text.data());
      has_row = true;
    }
    // The flag decides, not the length of the output: a row with an empty text deletes the byte,
    // whereas a byte without a row is copied.
    if (!has_row) out.push_back(c);
  }
  return out;
}

// Random lines in which stretches dense with replaced bytes alternate with plain ones of every
// length, for each way of searching and for a byte whose texts together are long.
TEST(SubstituteEntities, DenseAndSparseStretchesMatchAPlainSubstitution) {
  EntityTable latin1;
  load_entity_table(latin1, 437, nullptr);
  EntityTable long_texts = loaded_with_ini("");
  // Indexes 4 to 6 are the first free rows behind the four reserved ones. The letter a becomes 18
  // characters from two rows, and b vanishes.
  long_texts[4] = row('a', "123456789");
  long_texts[5] = row('a', "abcdefghi");
  long_texts[6] = row('b', "");
  const std::pair<const char*, EntityTable> tables[] = {
      {"Reserved", loaded_with_ini("")},
      {"Latin1", latin1},
      {"MappedLetters", loaded_with_ini("a (a)\nb &#98;\nc \n")},
      {"LongTexts", long_texts},
  };
  const std::string_view alphabet = "abc &<>\"\xE9\x85.x";
  std::uint32_t seed = 12345;
  // The fixed seed makes a failing line come back on the next run. The shift drops the low bits,
  // which repeat quickly in a generator modulo 2^32: the lowest one just alternates, and next() %
  // 2 would alternate with it.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
  for (const auto& [name, table] : tables) {
    SCOPED_TRACE(name);
    Substitution substitution;
    prepare_substitution(table, substitution);
    for (int round = 0; round < 300; ++round) {
      std::string line;
      while (line.size() < 1023) {
        const std::size_t stretch = next() % 70;
        const bool dense = next() % 2 == 0;
        for (std::size_t k = 0; k < stretch; ++k) {
          // z has no row in the four tables, so a plain stretch gives the search nothing to stop
          // at.
          line.push_back(dense ? alphabet[next() % alphabet.size()] : 'z');
        }
      }
      std::string out = "kept";
      substitute_entities(substitution, line, out);
      ASSERT_EQ(out, "kept" + substitute_plainly(table, line)) << line;
    }
  }
}

TEST(SubstituteEntities, AppendsBehindWhatIsThere) {
  EntityTable table;
  load_entity_table(table, 866, nullptr);
  Substitution substitution;
  prepare_substitution(table, substitution);
  std::string out = "<kept>";
  substitute_entities(substitution, "a&b", out);
  substitute_entities(substitution, "\"", out);
  EXPECT_EQ(out, "<kept>a&amp;b&quot;");
}

// --- Ini file ---

struct IniCase {
  std::string_view name;
  std::string_view ini;
  std::string_view line;
  std::string_view expected;
};

void PrintTo(const IniCase& c, std::ostream* os) {
  *os << c.name;
}

// A mapping is one character, one space and a text that runs to the next space or the line end.
// &thetasym; has 10 characters and loses its semicolon to the limit of 9. A second line for x
// replaces the text of the first instead of adding a row, or x would give 12. Lines that start
// with # or a space are comments.
constexpr IniCase IniCases[] = {
    {"Mapping", "x &times;\n", "x-x", "&times;-&times;"},
    {"CommentHash", "#x &times;\n", "x#", "x#"},
    {"CommentSpace", " x &times;\n", "x ", "x "},
    {"CutToNineCharacters", "x &thetasym;\n", "x", "&thetasym"},
    {"NineCharactersKept", "x 123456789\n", "x", "123456789"},
    {"EmptyTextDeletes", "x \n", "axb", "ab"},
    {"EmptyTextAtEndOfFile", "x ", "axb", "ab"},
    {"TextEndsAtSpace", "x &times; the multiplication sign\n", "x", "&times;"},
    {"NoLineEndAtEndOfFile", "x &times;", "x", "&times;"},
    {"CarriageReturnLineEnd", "x &times;\r\ny &yen;\r\n", "xy", "&times;&yen;"},
    {"LoneCarriageReturnIsText", "x a\rb\n", "x", "a\rb"},
    {"SeveralMappings", "# accents\na 1\n\nb 2\n", "abc", "12c"},
    {"LaterLineWins", "x 1\nx 2\n", "x", "2"},
    {"ReplacesBuiltinRow", "& &#38;\n", "a & b", "a &#38; b"},
    {"LessThanNotMapped", "< [\n", "<", "&lt;"},
    {"TabIsNoSeparator", "x\t&times;\n", "x", "x"},
    {"NoSeparator", "x&times;\n", "x", "x"},
    {"BlankLineIgnored", "\n\nx 1\n", "x", "1"},
    {"NulNotMapped", "\0 1\n"sv, "\0"sv, "\0"sv},
    {"EightBitCharacter", "\xE9 &eacute;\n", "caf\xE9", "caf&eacute;"},
};

class ReadIniMappings : public ::testing::TestWithParam<IniCase> {};

TEST_P(ReadIniMappings, CombineWithTheBuiltinRows) {
  const IniCase& c = GetParam();
  EXPECT_EQ(substitute(loaded_with_ini(std::string(c.ini)), c.line), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, ReadIniMappings, ::testing::ValuesIn(IniCases),
                         [](const ::testing::TestParamInfo<IniCase>& param) {
                           return std::string(param.param.name);
                         });

// A line of more than 255 characters arrives in pieces of 255, each taken as a line: the
// second piece of a comment can itself be a mapping.
TEST(ReadIniMappings, LongLineIsReadInPiecesOf255) {
  const std::string first_piece = "#" + std::string(254, '-');
  EXPECT_EQ(substitute(loaded_with_ini(first_piece + "y &yen;\n"), "y"), "&yen;");
  // One character less and the second piece starts with the space: a comment.
  const std::string shorter = "#" + std::string(253, '-');
  EXPECT_EQ(substitute(loaded_with_ini(shorter + "y &yen;\n"), "y"), "y");
  // A line of exactly 255 characters with its line end is one piece.
  EXPECT_EQ(substitute(loaded_with_ini(shorter + "\ny &yen;\n"), "y"), "&yen;");
}

TEST(ReadIniMappings, NewCharactersGoBehindTheBuiltinRows) {
  const EntityTable table = loaded_with_ini("b 2\na 1\n");
  ASSERT_EQ(used_rows(table), 6u);
  EXPECT_EQ(table[4].code, 'b');
  EXPECT_EQ(table[5].code, 'a');
  EXPECT_STREQ(table[5].text.data(), "1");
}

TEST(ReadIniMappings, EveryByteMappedFitsInTheTable) {
  std::string ini_text;
  for (int byte = 1; byte <= 0xFF; ++byte) {
    // # and space would start a comment, < keeps its built-in text and a line feed would end the
    // line. That leaves 255 - 4 = 251 mappings, of which 99 hit built-in rows and 152 need new
    // ones.
    if (byte == '#' || byte == ' ' || byte == '<' || byte == '\n') continue;
    ini_text += static_cast<char>(byte);
    ini_text += " [";
    ini_text += static_cast<char>(byte);
    ini_text += "]\n";
  }
  File ini = ini_from(ini_text);
  EntityTable table;
  load_entity_table(table, 437, ini.get());
  // The 100 built-in rows, their texts replaced, and a new row for each of the 152 other bytes.
  EXPECT_EQ(used_rows(table), 252u);
  EXPECT_EQ(substitute(table, "\xE9&z"), "[\xE9][&][z]");
}

TEST(ReadIniMappings, FullTableTakesNoNewRow) {
  EntityTable table;
  for (EntityEntry& entry : table) entry = row('a', "x");
  std::string ini_text = "b 2\na 1\n";
  File ini = ini_from(ini_text);
  // Called directly, because load_entity_table would reset the full table first. b finds neither a
  // row of its own nor a free one and is dropped; a still finds its rows and changes the first one
  // only, leaving table[1] at x.
  read_ini_mappings(ini.get(), table);
  EXPECT_EQ(used_rows(table), 256u);
  EXPECT_STREQ(table[0].text.data(), "1");
  EXPECT_STREQ(table[1].text.data(), "x");
  EXPECT_EQ(substitute(table, "b"), "b");
}

}  // namespace
}  // namespace lumivert
