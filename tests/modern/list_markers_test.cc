/*
 * Checks how the start of a line is read as a bullet, a number or a bracketed term, and how the
 * lines after it settle whether a list begins there. Text goes through scan into lines, one line
 * through read_marker, and the marker then goes with the lines to list_numbering or
 * has_next_number. Each call needs the same text the lines were scanned from, since a marker's
 * text is an offset into it.
 */
#include "modern/list_markers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace lumivert {
namespace {

std::vector<TextLine> scan(std::string_view text) {
  std::vector<TextLine> lines;
  EXPECT_TRUE(scan_text_lines(text, 0, lines));
  return lines;
}

struct MarkerCase {
  std::string_view line;
  MarkerKind kind;
  // Compared for numbers only. A lone letter is typed as a letter, so "i." is 'a' here and "iv."
  // is 'i'.
  char type;
  // For a bullet the first byte of its character, so U+2022 (E2 80 A2) gives '\xE2'; for a number
  // the "." or ")" after it, or "(" when parentheses enclose it.
  char style;
  std::uint32_t value;
  // The same letters read as a roman numeral, or 0: "i." has value 9 and roman 1, "(C)" has 3 and
  // 100.
  std::uint32_t roman;
  std::uint32_t content;  // the column of the item's text
};

void PrintTo(const MarkerCase& c, std::ostream* os) {
  *os << '"' << c.line << '"';
}

constexpr MarkerCase MarkerCases[] = {
    {"- x", MarkerKind::Bullet, 0, '-', 0, 0, 2},
    {"*   x", MarkerKind::Bullet, 0, '*', 0, 0, 4},
    {"  + x", MarkerKind::Bullet, 0, '+', 0, 0, 4},
    {"o x", MarkerKind::Bullet, 0, 'o', 0, 0, 2},
    {"\u2022 x", MarkerKind::Bullet, 0, '\xE2', 0, 0, 2},
    {"\u00B7\tx", MarkerKind::Bullet, 0, '\xC2', 0, 0, 8},
    {"1. x", MarkerKind::Number, '1', '.', 1, 0, 3},
    {"12) x", MarkerKind::Number, '1', ')', 12, 0, 4},
    {"(3) x", MarkerKind::Number, '1', '(', 3, 0, 4},
    {"0. x", MarkerKind::Number, '1', '.', 0, 0, 3},
    {"b. x", MarkerKind::Number, 'a', '.', 2, 0, 3},
    {"(C) x", MarkerKind::Number, 'A', '(', 3, 100, 4},
    {"i. x", MarkerKind::Number, 'a', '.', 9, 1, 3},
    {"iv. x", MarkerKind::Number, 'i', '.', 4, 4, 4},
    {"(XII) x", MarkerKind::Number, 'I', '(', 12, 12, 6},
    {"[1] x", MarkerKind::Term, 0, 0, 0, 0, 4},
    {"[note] x", MarkerKind::Term, 0, 0, 0, 0, 7},
    // None of these.
    {"-x", MarkerKind::None, 0, 0, 0, 0, 0},
    {"-- x", MarkerKind::None, 0, 0, 0, 0, 0},
    {"- -", MarkerKind::None, 0, 0, 0, 0, 0},
    {"* * *", MarkerKind::None, 0, 0, 0, 0, 0},
    {"-", MarkerKind::None, 0, 0, 0, 0, 0},
    {"1.", MarkerKind::None, 0, 0, 0, 0, 0},
    {"1.5 x", MarkerKind::None, 0, 0, 0, 0, 0},
    {"1998. x", MarkerKind::None, 0, 0, 0, 0, 0},
    {"(1 x", MarkerKind::None, 0, 0, 0, 0, 0},
    {"iiii. x", MarkerKind::None, 0, 0, 0, 0, 0},
    {"ab. x", MarkerKind::None, 0, 0, 0, 0, 0},
    {"1a. x", MarkerKind::None, 0, 0, 0, 0, 0},
    {"[] x", MarkerKind::None, 0, 0, 0, 0, 0},
    {"[a [b] x", MarkerKind::None, 0, 0, 0, 0, 0},
    {"or else", MarkerKind::None, 0, 0, 0, 0, 0},
};

class ReadMarker : public testing::TestWithParam<MarkerCase> {};

TEST_P(ReadMarker, ReadsWhatBeginsTheLine) {
  const MarkerCase& c = GetParam();
  const std::string text(c.line);
  const Marker m = read_marker(text, scan(text)[0]);
  EXPECT_EQ(m.kind, c.kind);
  if (c.kind == MarkerKind::None) return;
  EXPECT_EQ(m.style, c.style);
  EXPECT_EQ(m.content, c.content);
  // An offset in bytes, where content is a column: after U+00B7 and a tab, the x is at byte 3 but
  // in column 8.
  EXPECT_EQ(text.substr(m.text), "x");
  if (c.kind != MarkerKind::Number) return;
  EXPECT_EQ(m.type, c.type);
  EXPECT_EQ(m.value, c.value);
  EXPECT_EQ(m.roman, c.roman);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadMarker, testing::ValuesIn(MarkerCases));

// A list begins on its first line, numbered as the first two items show; letters and roman
// numerals alone begin none.
TEST(ListNumbering, LettersAndNumeralsNeedTheirNextItem) {
  struct Case {
    std::string_view text;
    bool list;
    char type;
    std::uint32_t start;
  };
  // The second item settles what the first left open: "i." before "ii." is roman 1, but before
  // "j." it is the letter 9. A change of style or case, as in "a." then "b)" or "B.", does not
  // continue the list.
  const Case cases[] = {
      {"1. a\n2. b\n", true, '1', 1},
      {"7. a\n", true, '1', 7},
      {"- a\n", true, '*', 0},
      {"a. x\nb. y\n", true, 'a', 1},
      {"a. x\n\n   more\n\nb. y\n", true, 'a', 1},
      {"c) x\nd) y\n", true, 'a', 3},
      {"i. x\nii. y\n", true, 'i', 1},
      {"h. x\ni. y\n", true, 'a', 8},
      {"i. x\nj. y\n", true, 'a', 9},
      {"IV. x\nV. y\n", true, 'I', 4},
      {"Q. x\n\nA. y\n", false, 0, 0},
      {"A. Smith wrote it.\n", false, 0, 0},
      {"a. x\nb) y\n", false, 0, 0},
      {"a. x\nB. y\n", false, 0, 0},
      {"[1] x\n[2] y\n", true, '[', 0},
      {"[1] x\n\nText.\n", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text(c.text);
    const std::vector<TextLine> lines = scan(text);
    const auto numbering = list_numbering(text, lines, 0, read_marker(text, lines[0]));
    // Must stop the test on a mismatch, as numbering is dereferenced below.
    ASSERT_EQ(numbering.has_value(), c.list);
    if (!c.list) continue;
    EXPECT_EQ(numbering->type, c.type);
    EXPECT_EQ(numbering->start, c.start);
  }
}

TEST(ListNumbering, NextNumberIsFoundPastContinuations) {
  const std::string text = "1. a\n   more of a\n\n   a paragraph of a\n2. b\n";
  const std::vector<TextLine> lines = scan(text);
  EXPECT_TRUE(has_next_number(text, lines, 0, read_marker(text, lines[0])));
  // The "(2)" stands inside a line, and only a marker that begins a line can be the next item.
  const std::string sentence = "(1) this, and (2) that\nwent on.\n";
  const std::vector<TextLine> sentence_lines = scan(sentence);
  EXPECT_FALSE(
      has_next_number(sentence, sentence_lines, 0, read_marker(sentence, sentence_lines[0])));
}

}  // namespace
}  // namespace lumivert
