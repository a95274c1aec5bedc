/*
 * Checks what one scan of a text notes about each line: its kind, quote depth, indent, hand
 * layout, possible openings and the closing fences ahead. Tables of single lines cover the shape
 * of a line by itself, while texts of several lines cover what depends on neighbours, such as
 * whether a ">" begins a quote. Lines hold offsets, so text_of and body_of are given the text that
 * was scanned. A last test compares the noted hand layout with a simple reference walk over random
 * lines.
 */
#include "modern/text_lines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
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

// One line and what the scan notes about it.
struct LineCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters and
  // digits.
  std::string_view name;
  std::string_view line;
  LineKind kind;
  // How many ">" markers lead the line. Four spaces before a ">" make it plain text with quote 0.
  std::uint16_t quote;
  // Columns of white space after the quote markers, with tab stops at every eighth: two spaces, a
  // tab and a space give 9. One space after a ">" belongs to the marker, so ">   x" has indent 2.
  std::uint32_t indent;
  std::string_view text;  // from its first byte that is no white space to its last
  // Gaps count only inside the text: one of seven spaces is enough, or two of at least three. Two
  // spaces after a sentence never add up to a layout.
  bool laid_out;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr LineCase LineCases[] = {
    {"Plain", "The boats leave.", LineKind::Text, 0, 0, "The boats leave.", false},
    {"Blank", " \t ", LineKind::Blank, 0, 9, "", false},
    {"PageBreak", "\f", LineKind::PageBreak, 0, 0, "", false},
    {"Spaces", "   x", LineKind::Text, 0, 3, "x", false},
    {"TabToEight", "\tx", LineKind::Text, 0, 8, "x", false},
    {"SpacesThenTab", "  \t x", LineKind::Text, 0, 9, "x", false},
    {"TenSpaces", "          x", LineKind::Text, 0, 10, "x", false},
    {"TrailingBlanks", "x \t ", LineKind::Text, 0, 0, "x", false},
    {"Quote", "> quoted", LineKind::Text, 1, 0, "quoted", false},
    {"QuoteTwice", "> > twice", LineKind::Text, 2, 0, "twice", false},
    {"QuoteTight", ">>tight", LineKind::Text, 2, 0, "tight", false},
    {"QuoteIndented", "  > in", LineKind::Text, 1, 0, "in", false},
    {"QuoteIndentedFour", "    > code", LineKind::Text, 0, 4, "> code", false},
    {"QuoteOnly", ">", LineKind::Blank, 1, 0, "", false},
    {"QuoteThenIndent", ">   x", LineKind::Text, 1, 2, "x", false},
    // Hand layout: inner runs of spaces, tabs after the text, box drawing, ASCII tables.
    {"OneGapOfThree", "a   b", LineKind::Text, 0, 0, "a   b", false},
    {"TwoGapsOfThree", "a   b   c", LineKind::Text, 0, 0, "a   b   c", true},
    {"GapOfSix", "a      b", LineKind::Text, 0, 0, "a      b", false},
    {"GapOfSeven", "a       b", LineKind::Text, 0, 0, "a       b", true},
    {"SentenceSpaces", "End.  Next.  And.  More.", LineKind::Text, 0, 0, "End.  Next.  And.  More.",
     false},
    {"TabInside", "a\tb", LineKind::Text, 0, 0, "a\tb", true},
    {"LeadingTabOnly", "\tab", LineKind::Text, 0, 8, "ab", false},
    {"LeadingSpacesOnly", "        ab", LineKind::Text, 0, 8, "ab", false},
    {"GapLateInALongLine", "abcdefghijklmnopqrstuvwxyzabcdefghij   k   l", LineKind::Text, 0, 0,
     "abcdefghijklmnopqrstuvwxyzabcdefghij   k   l", true},
    {"BoxDrawing", "\u2502 a \u2502", LineKind::Text, 0, 0, "\u2502 a \u2502", true},
    {"BlockElement", "\u2588\u2588 bar", LineKind::Text, 0, 0, "\u2588\u2588 bar", true},
    {"DashIsNoBox", "a \u2014 b", LineKind::Text, 0, 0, "a \u2014 b", false},
    {"AsciiBorder", "+----+---+", LineKind::Text, 0, 0, "+----+---+", true},
    {"AsciiRow", "| a | b |", LineKind::Text, 0, 0, "| a | b |", true},
    {"PlusBullet", "+ item", LineKind::Text, 0, 0, "+ item", false},
};

class ScanLine : public testing::TestWithParam<LineCase> {};

TEST_P(ScanLine, NotesItsShape) {
  const LineCase& c = GetParam();
  const std::string text(c.line);
  const std::vector<TextLine> lines = scan(text);
  // Guards lines[0] below; a line without a line feed still has to give one entry.
  ASSERT_EQ(lines.size(), 1U);
  const TextLine& line = lines[0];
  EXPECT_EQ(line.kind, c.kind);
  EXPECT_EQ(line.quote, c.quote);
  EXPECT_EQ(line.indent, c.indent);
  EXPECT_EQ(text_of(text, line), c.text);
  EXPECT_EQ(line.laid_out, c.laid_out);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanLine, testing::ValuesIn(LineCases),
                         [](const testing::TestParamInfo<LineCase>& p) {
                           // Without this the tests would be numbered by their place in the table.
                           return std::string(p.param.name);
                         });

TEST(ScanLines, LinesEndAtLineFeedsAndTheLastNeedsNone) {
  const std::string text = "a\n\nb";
  const std::vector<TextLine> lines = scan(text);
  ASSERT_EQ(lines.size(), 3U);
  // The end offset leaves out the line feed.
  EXPECT_EQ(text.substr(lines[0].start, lines[0].end - lines[0].start), "a");
  EXPECT_EQ(lines[1].kind, LineKind::Blank);
  EXPECT_EQ(text.substr(lines[2].start, lines[2].end - lines[2].start), "b");
  EXPECT_TRUE(scan("").empty());
  // A final line feed closes the last line and opens no empty one after it.
  EXPECT_EQ(scan("a\n").size(), 1U);
}

// A ">" begins a quote at the start, after a blank line, a quote or a line that ends with ":";
// elsewhere it goes on with a sentence.
TEST(ScanLines, QuotesBeginOnlyWhereASentenceCannotGoOn) {
  // The "> d" follows the sentence "c" and stays at 0, while "> g" may begin a quote after "f
  // wrote:". The last line shows that a page break also lets a quote begin.
  const std::vector<TextLine> lines = scan("> a\n> b\nc\n> d\n\n> e\nf wrote:\n> g\n\f\n> h\n");
  const std::vector<std::uint16_t> quotes = {1, 1, 0, 0, 0, 1, 0, 1, 0, 1};
  ASSERT_EQ(lines.size(), quotes.size());
  for (std::size_t i = 0; i < quotes.size(); ++i) EXPECT_EQ(lines[i].quote, quotes[i]) << i;
  EXPECT_TRUE(lines[6].colon);
}

// A line's body follows its quote markers; a ">" that goes on with a sentence is body too.
TEST(ScanLines, BodyFollowsTheQuoteMarkers) {
  // Most texts open with "x" and a blank line, so that a ">" on the last line is free to begin a
  // quote. The last two put it straight after a sentence and after a quote instead.
  const struct {
    std::string_view text;  // its last line is looked at
    std::string_view body;
  } cases[] = {
      {"x\n\nplain", "plain"},
      {"x\n\n> quoted", "quoted"},
      {"x\n\n> > twice", "twice"},
      {"x\n\n>>tight", "tight"},
      {"x\n\n  > in", "in"},
      {"x\n\n>   x", "  x"},
      {"x\n\n>", ""},
      {"x\n\n    > code", "    > code"},
      {"x\n> goes on", "> goes on"},
      {"> a\n>> b  ", "b  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<TextLine> lines = scan(c.text);
    const TextLine& line = lines.back();
    // An offset into the whole text, not into the line, hence the length line.end - body. Unlike
    // text_of, the body keeps indentation and trailing blanks: "b  " stays as it is.
    const std::uint32_t body = body_of(c.text, line);
    EXPECT_EQ(c.text.substr(body, line.end - body), c.body);
  }
}

TEST(ScanLines, FirstCharactersSayWhatTheyMayBegin) {
  struct Case {
    std::string_view line;
    // A set of flags compared as a whole, so a flag too many fails as well as one missing. They
    // say only what is possible: "- item" carries LeadRule too, though it is no rule.
    std::uint8_t lead;
  };
  const Case cases[] = {
      {"- item", LeadRule | LeadMarker},
      {"* item", LeadRule | LeadMarker},
      {"12. x", LeadMarker},
      {"(a) x", LeadMarker},
      {"a) x", LeadMarker},
      {"iv. x", LeadMarker},
      {"XII) x", LeadMarker},
      {"o x", LeadMarker},
      {"ivy grows", 0},
      {"The end", 0},
      {"Ix. mixed", 0},
      {"```sh", LeadFence},
      {"~~~", LeadFence},
      {"=====", LeadRule},
      {"\u2022 x", LeadMarker},
  };
  for (const Case& c : cases) {
    const std::string text(c.line);
    EXPECT_EQ(scan(text)[0].lead, c.lead) << c.line;
  }
}

// Each line knows the longest closing fence from it on, up to the next page break.
TEST(ScanLines, ClosingFencesAreKnownAhead) {
  // The "```sh" line does not close a fence itself but knows of the four backticks two lines on.
  // The page break has 0 for both kinds and hides the later fences from the lines before it. The
  // quoted fence at the end counts for no line, not even its own.
  const std::vector<TextLine> lines = scan("```sh\nx\n````\n\f\n```\n~~~\n> ```\n");
  const std::vector<int> backticks = {4, 4, 4, 0, 3, 0, 0};
  const std::vector<int> tildes = {0, 0, 0, 0, 3, 3, 0};
  ASSERT_EQ(lines.size(), backticks.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].backtick_close, backticks[i]) << i;
    EXPECT_EQ(lines[i].tilde_close, tildes[i]) << i;
  }
}

// The quick search for hand layout, sixteen bytes at a time and reading past the line's end,
// agrees with a plain walk over every line: random lines of spaces, letters, tabs and box
// drawing, one after another, so that each starts at every offset of a block.
bool laid_out_by_hand(std::string_view text) {
  // The size check keeps a lone "|" from counting as both ends of a table row.
  if (text.size() >= 2 && text.front() == '|' && text.back() == '|') return true;
  // A table border starts with "+", has only border characters and needs at least one "-" or "=",
  // so "+ |" is none. The text must not be empty here, since front() of an empty view is
  // undefined.
  if (text.front() == '+' && text.find_first_not_of("+-=|: ") == std::string_view::npos &&
      text.find_first_of("-=") != std::string_view::npos) {
    return true;
  }
  if (text.find('\t') != std::string_view::npos) return true;
  // Stands for all box drawing because the random lines hold no other such character; adding one
  // to Pieces means adding it here.
  if (text.find("\u2502") != std::string_view::npos) return true;
  // Counts gaps of three to six spaces, as a longer one returns at once.
  int gaps = 0;
  for (std::size_t k = 0; k < text.size();) {
    if (text[k] != ' ') {
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end < text.size() && text[end] == ' ') ++end;
    // The count goes up only for gaps of three or more: "a   b   c" reaches 2 at its second gap,
    // while "a      b" with its single gap of six stays at 1.
    if (end - k >= 7 || (end - k >= 3 && ++gaps == 2)) return true;
    k = end;
  }
  return false;
}

TEST(ScanLines, HandLayoutAgreesWithAPlainWalk) {
  // The space is listed three times to make runs of three and more common enough to test the
  // limits.
  constexpr std::string_view Pieces[] = {" ", " ", " ", "a", "b", "\t", "\u2502", "|", "+", "-"};
  // A fixed seed gives the same lines on every run, so a failure can be repeated.
  std::mt19937 random(17);
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    const std::size_t length = random() % 40;
    for (std::size_t k = 0; k < length; ++k) text += Pieces[random() % std::size(Pieces)];
    text += '\n';
  }
  for (const TextLine& line : scan(text)) {
    // Lines of nothing but white space are skipped: they have no text, and the walk needs at least
    // one byte.
    if (line.kind != LineKind::Text) continue;
    const std::string_view body = text_of(text, line);
    EXPECT_EQ(line.laid_out, laid_out_by_hand(body)) << testing::PrintToString(std::string(body));
  }
}

}  // namespace
}  // namespace lumivert
