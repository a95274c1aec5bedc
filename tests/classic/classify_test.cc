/*
 * Checks classify_lines on small built texts: the class it gives each line, the title and language
 * it settles on, mail headers, the limit of MaxLines entries and the noted position of each line.
 * Most tests go through classify(), which prepares marked tables, makes the call and packs what
 * came back into a Classified; classes are then compared as a string with one letter per entry.
 * Title and language are passed in and may come back unchanged, so the starting values matter as
 * much as the text. The tests share no state, and each call gets fresh tables.
 */
#include "classic/classify.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "classic/line_reader.h"

namespace lumivert {
namespace {

using namespace std::string_literals;

// One letter a class: b Blank, r Rule, t Text, p Preformatted, - Bullet, 1 Numbered, s Short.
constexpr std::string_view ClassCodes = "brtp-1s";

// Uses the numeric value of each LineClass as an index into ClassCodes, so the letters there must
// stand in the order of the enumerators. A negative n, such as the mark classify() puts into
// line_count, gives an empty string.
std::string class_codes(const LineTables& tables, int n) {
  std::string codes;
  for (int k = 0; k < n; ++k) {
    codes.push_back(
        ClassCodes[static_cast<std::size_t>(tables.classes[static_cast<std::size_t>(k)])]);
  }
  return codes;
}

// The outcome of one call; title and language hold their values after it, which are the ones
// handed in when classify_lines left them alone.
struct Classified {
  ClassifyResult result;
  int line_count;
  std::string classes;
  std::string title;
  Language language;
};

// The title is taken by value because classify_lines writes into it; the copy then travels back in
// the result.
Classified classify(const std::string& text, bool mail = false,
                    Language language = Language::English, std::string title = "") {
  auto tables = std::make_unique<LineTables>();
  // Marks the tables before the call: an entry still holding Rule was not touched, and a
  // line_count of -7 was never set. A refused text must therefore bring its count to 0 itself.
  tables->classes.fill(LineClass::Rule);
  tables->line_count = -7;
  const ClassifyResult result = classify_lines(text, mail, *tables, language, title);
  const int line_count = tables->line_count;
  std::string codes = class_codes(*tables, line_count);
  // Nothing past the document is written.
  if (line_count < MaxLines &&
      tables->classes[static_cast<std::size_t>(line_count)] != LineClass::Rule) {
    // No class has the letter "!", so a write just past the last entry makes the comparison of
    // classes fail. Only that one entry is looked at, and a stray Rule there would go unnoticed.
    codes += "!";
  }
  return {result, line_count, codes, title, language};
}

// Repeats line count times; the caller supplies the line end. Reserving first spares the texts of
// MaxLines lines from being moved again and again as they grow.
std::string lines(int count, const std::string& line) {
  std::string text;
  text.reserve(static_cast<std::size_t>(count) * line.size());
  for (int k = 0; k < count; ++k) text += line;
  return text;
}

// A text and the classes expected for it, one letter per entry, so the length of classes is the
// expected line count as well.
struct ClassCase {
  const char* name;
  std::string text;
  const char* classes;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const ClassCase& c, std::ostream* os) {
  *os << c.name;
}

// A line is Short below 30 bytes with its line end counted: 28 letters and "\n" make 29, so "s";
// 29 and "\n" make 30, so "t"; 29 at the end of the text without "\n" are "s" again. Of 1030
// letters the first piece is Text and the small rest Short. A tab makes a line Preformatted only
// if it is the first one and not at the line's start, hence "s" for "\ta\tb". A NUL hides the rest
// of its line, so "\0xyz" is Blank.
const ClassCase ClassCases[] = {
    {"Empty", "", ""},
    {"SpacesAndLineEndsAreBlank", "    \n\n \r\n", "bbb"},
    {"DecorationOnlyIsRule", "-----\n* * *\n= = =\n__\n+\n", "rrrrr"},
    {"HyphensThenTextIsBullet", "--- a\n", "-"},
    {"AsteriskWordIsShort", "*word\n", "s"},
    {"HyphenItemIsBullet", "- tent\n   - stove\n[x] map\n", "---"},
    {"TabBeforeHyphenIsShort", "\t- item\n", "s"},
    {"NonzeroDigitIsNumbered", "1. one\n10 apples\n9\n", "111"},
    {"ZeroIsNotNumbered", "0 zero\n", "s"},
    {"TabAfterStartIsPreformatted", "a\tb\n", "p"},
    {"OnlyTheFirstTabCounts", "\tword\n\ta\tb\n", "ss"},
    {"TabAloneIsShort", "\t\n", "s"},
    {"SevenSpacesArePreformatted", "       indented\nx = 1       comment\n", "pp"},
    {"SixSpacesAreNot", "      indented\n", "s"},
    {"BulletAndNumberBeatLayout", "- a\tb\n1 x       y\n-\t-\n", "-1-"},
    {"EightBitCharacterIsText", "\xE9\n", "s"},
    {"ShortLimitCountsTheLineEnd",
     std::string(28, 'a') + "\n" + std::string(29, 'a') + "\n" + std::string(29, 'a'), "sts"},
    {"LongLineComesInTwoPieces", std::string(1030, 'a') + "\n", "ts"},
    {"NulEndsTheLine", "abc\0def\n"s + "\0xyz\n"s, "sb"},
    {"LoneCarriageReturnIsLayout", " \r \n", "b"},
};

class ClassifyLines : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ClassifyLines, GivesEachLineItsClass) {
  const ClassCase& c = GetParam();
  const Classified got = classify(c.text);
  EXPECT_EQ(got.result, ClassifyResult::Done);
  EXPECT_EQ(got.classes, c.classes);
  EXPECT_EQ(got.line_count, static_cast<int>(std::string_view(c.classes).size()));
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, ClassifyLines, ::testing::ValuesIn(ClassCases),
                         [](const ::testing::TestParamInfo<ClassCase>& param) {
                           return std::string(param.param.name);
                         });

// Runs of spaces are looked for through the whole document in groups of four that start at a
// multiple of four, so a run is found wherever it lies, seen from the start of the document,
// and also in a line where earlier groups of four spaces mean nothing.
TEST(ClassifyLines, SevenSpacesAnywhereMakePreformattedText) {
  // The run begins at offset 2 + shift + at, so four shifts put it at each position within a group
  // of four, for line columns 0 to 39.
  for (std::size_t shift = 0; shift < 4; ++shift) {
    for (std::size_t at = 0; at < 40; ++at) {
      SCOPED_TRACE(testing::Message() << "shift " << shift << ", at " << at);
      const std::string before = "x" + std::string(shift, 'y') + "\n" + std::string(at, 'a');
      EXPECT_EQ(classify(before + std::string(7, ' ') + "b\n").classes, "sp");
      // Six spaces leave the class to the line's length: with at = 21 the line has 29 bytes and is
      // Short, with at = 22 it has 30 and is Text. So the check only rules out "p".
      EXPECT_NE(classify(before + std::string(6, ' ') + "b\n").classes.back(), 'p');
      // The run ends the document.
      if (at > 0) {
        // Left out for at = 0, where the line would hold nothing but spaces and be Blank.
        EXPECT_EQ(classify(before + std::string(7, ' ')).classes, "sp");
      }
      // The four spaces in the first line must not make it Preformatted, nor be joined with the
      // eleven in the second.
      EXPECT_EQ(classify("x    y\n" + std::string(at, 'a') + "    " + std::string(7, ' ') + "b\n")
                    .classes,
                "sp");
    }
  }
}

// 8-bit bytes are looked for through the whole document in groups of four bytes; they count
// wherever they lie, the last bytes of a document that fill no whole group included.
TEST(ClassifyLines, EightBitBytesAnywhereCount) {
  const std::string run = "\xE0\xE1\xE2\xE3\xE4\xE5";
  for (std::size_t shift = 0; shift < 8; ++shift) {
    SCOPED_TRACE(shift);
    // Eight shifts move the run through two whole groups of four, so it also ends in the middle of
    // a group at the end of the text.
    const std::string before = "x\n" + std::string(shift, 'y');
    EXPECT_EQ(classify(before + run).language, Language::Russian);
    EXPECT_EQ(classify(before + run + "\n").language, Language::Russian);
    EXPECT_EQ(classify(before + run + "\nmore text\n").language, Language::Russian);
    // Without its first byte the run has five, one short of what makes the language Russian.
    EXPECT_EQ(classify(before + run.substr(1)).language, Language::English);
    // Twenty scattered 8-bit bytes leave the language open only with one more.
    const std::string scattered = lines(20, "a\xE9\n") + std::string(shift, 'y');
    // The lines hold one 8-bit byte each, so no run forms and the total is 20, which keeps
    // English; the final "\xE9" of the next check is the 21st.
    EXPECT_EQ(classify(scattered + "b\n").language, Language::English);
    EXPECT_EQ(classify(scattered + "b\xE9").language, Language::Unset);
  }
}

// Whether a title is shortened depends on the raw copy, which stops at 65 bytes and counts the
// line end: 63 letters and "\n" make 64 and stay whole, 64 and "\n" make 65 and get " ...". The
// cut falls at the last space of the collapsed text. For "a", 70 spaces and "b", the copy holds
// "a" and 64 spaces, collapses to "a " and ends as "a ...".
TEST(ClassifyLines, TitleComesFromTheFirstTextLine) {
  const std::string letters30(30, 'a');
  const std::string letters33(33, 'b');
  struct Case {
    const char* name;
    std::string text;
    std::string title;
  };
  const Case cases[] = {
      {"SpacesAndTabsCollapse", "A\tB  C   D    E\n", "A B C D E"},
      {"LeadingAndTrailingRunsStayOneSpace", "   Title   \n", " Title "},
      {"RulesAndBlanksAreSkipped", "\n-----\n  \nHello\nWorld\n", "Hello"},
      {"RefinedLinesCount", "- item\n", "- item"},
      {"PreformattedLinesCount", "a\tb       c\n", "a b c"},
      {"CopyOf65IsCutAtTheLastSpace", letters30 + " " + letters33 + "\n", letters30 + " ..."},
      {"CopyOf64IsKept", std::string(63, 'x') + "\n", std::string(63, 'x')},
      {"LineEndMakesItLong", std::string(64, 'x') + "\n", std::string(64, 'x') + " ..."},
      {"LastLineWithoutLineEnd", std::string(64, 'x'), std::string(64, 'x')},
      {"NoSpaceKeeps65", std::string(200, 'x') + "\n", std::string(65, 'x') + " ..."},
      // The raw copy is long, so the collapsed text is shortened too; its only space is the
      // leading one.
      {"OnlyLeadingSpace", "   " + std::string(70, 'x') + "\n", " ..."},
      {"LongButCollapsedShort", "a" + std::string(70, ' ') + "b\n", "a ..."},
      {"NulEndsTheTitle", "abc\0def\n"s, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from "old" shows up a title that was never replaced.
    EXPECT_EQ(classify(c.text, false, Language::English, "old").title, c.title);
  }
}

TEST(ClassifyLines, TitleStaysAsHandedInWithoutTextLine) {
  for (const std::string& text : {""s, "\n  \n----\n"s}) {
    EXPECT_EQ(classify(text, false, Language::English, "kept").title, "kept");
  }
}

// "\xE9 " repeated: scattered 8-bit bytes that never form a run.
std::string scattered(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += "\xE9 ";
  return text + "\n";
}

// Starting from English, a sixth 8-bit byte in a row gives Russian as long as the total is at most
// 20; above 20 the language is Unset, and above 500 Russian. So 14 scattered bytes and a run of
// six make 20 and give Russian, while 15 and six make 21 and give Unset. A line end breaks a run,
// the split of a long line does not. A start of Russian is kept whatever follows.
TEST(ClassifyLines, LanguageFromEightBitBytes) {
  using L = Language;
  struct Case {
    const char* name;
    Language start;
    std::string text;
    Language expected;
  };
  const Case cases[] = {
      {"FiveInARowKeep", L::English, "x\xE0\xE1\xE2\xE3\xE4y\n", L::English},
      {"SixInARowAreRussian", L::English, "x\xE0\xE1\xE2\xE3\xE4\xE5y\n", L::Russian},
      {"LineEndBreaksTheRun", L::English, "\xE0\xE1\xE2\n\xE3\xE4\xE5\n", L::English},
      {"RunGoesOnAcrossALongLineSplit", L::English,
       std::string(1020, 'a') + "\xE0\xE1\xE2" + "\xE3\xE4\xE5\n", L::Russian},
      {"TwentyScatteredKeep", L::English, scattered(20), L::English},
      {"TwentyOneScatteredUnset", L::English, scattered(21), L::Unset},
      {"FiveHundredScatteredUnset", L::English, scattered(500), L::Unset},
      {"FiveHundredOneScatteredRussian", L::English, scattered(501), L::Russian},
      // The run's sixth byte is the total's 20th, then its 21st.
      {"RunReachingTwentyIsRussian", L::English, scattered(14) + "\xE0\xE1\xE2\xE3\xE4\xE5\n",
       L::Russian},
      {"RunReachingTwentyOneIsUnset", L::English, scattered(15) + "\xE0\xE1\xE2\xE3\xE4\xE5\n",
       L::Unset},
      {"RunAfterManyScatteredStaysUnset", L::English, scattered(25) + "\xE0\xE1\xE2\xE3\xE4\xE5\n",
       L::Unset},
      {"UnsetKeptWithoutEightBit", L::Unset, "plain text\n", L::Unset},
      {"RussianCountsNothing", L::Russian, scattered(30), L::Russian},
      {"RussianStaysRussian", L::Russian, scattered(600), L::Russian},
      {"EmptyKeeps", L::Unset, "", L::Unset},
      {"BytesAfterNulAreNotCounted", L::English, "x\0\xE0\xE1\xE2\xE3\xE4\xE5\n"s, L::English},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(classify(c.text, false, c.start).language, c.expected);
  }
}

// The first line, the header lines and the empty separator take one Blank entry each, and title
// and body classes begin after them. Without a separator one entry is added: "From x" and "A: b"
// give "bbb". A line of two spaces does not separate, so in that case "C" still belongs to the
// header and four lines give five entries. NotMail leaves a count of 0 and the title as handed in.
TEST(ClassifyLines, MailHeaderBecomesBlankEntries) {
  struct Case {
    const char* name;
    std::string text;
    ClassifyResult result;
    const char* classes;
    const char* title;
  };
  const Case cases[] = {
      {"HeaderThenBody", "From x\nA: b\n\nbody text line\n", ClassifyResult::Done, "bbbs",
       "body text line"},
      // Without a separator the count is one more than the lines.
      {"NoSeparator", "From x\nA: b\n", ClassifyResult::Done, "bbb", "none"},
      {"FirstLineAlone", "From x\n", ClassifyResult::Done, "bb", "none"},
      {"FirstLineAloneWithoutLineEnd", "From x", ClassifyResult::Done, "bb", "none"},
      {"SpacesAreNoSeparatorAndFromMayStandAnywhere", "Hi From x\nA: b\n  \nC\n",
       ClassifyResult::Done, "bbbbb", "none"},
      {"LowerCaseFromIsNoMail", "from x\nbody\n", ClassifyResult::NotMail, "", "none"},
      {"FromWithoutSpaceIsNoMail", "From:\nbody\n", ClassifyResult::NotMail, "", "none"},
      {"EmptyIsNoMail", "", ClassifyResult::NotMail, "", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Classified got = classify(c.text, true, Language::English, "none");
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.line_count, static_cast<int>(std::string_view(c.classes).size()));
    EXPECT_EQ(got.classes, c.classes);
    EXPECT_EQ(got.title, c.title);
  }
}

TEST(ClassifyLines, MailHeaderIsNotCountedForLanguage) {
  // Seven 8-bit bytes in a row would make a body Russian; here they stand before the separator.
  const std::string header = "From x\nSubject: \xE0\xE1\xE2\xE3\xE4\xE5\xE6\n\n";
  EXPECT_EQ(classify(header + "body\n", true).language, Language::English);
}

// A line of 1500 letters comes in two pieces, so MaxLines / 2 of them fill the table exactly; this
// needs MaxLines to be even. In the last case the first line and MaxLines - 1 header lines already
// fill it, and the entry added for the absent separator is one too many. A refused text reports 0
// lines, not the number that fitted.
TEST(ClassifyLines, AtMostMaxLinesEntries) {
  struct Case {
    const char* name;
    std::string text;
    bool mail;
    ClassifyResult result;
    int line_count;
  };
  const Case cases[] = {
      {"MaxLinesAccepted", lines(MaxLines, "x\n"), false, ClassifyResult::Done, MaxLines},
      {"OneMoreRefused", lines(MaxLines + 1, "x\n"), false, ClassifyResult::TooLong, 0},
      {"PiecesOfLongLinesCount", lines(MaxLines / 2, std::string(1500, 'x') + "\n"), false,
       ClassifyResult::Done, MaxLines},
      {"LastPieceRefused", lines(MaxLines / 2, std::string(1500, 'x') + "\n") + "x", false,
       ClassifyResult::TooLong, 0},
      // Header entries count: the first line and the separator take one entry each.
      {"MailHeaderFillsTheTable", "From x\n" + lines(MaxLines - 2, "A: b\n") + "\n", true,
       ClassifyResult::Done, MaxLines},
      {"MailHeaderWithoutSeparatorOverflows", "From x\n" + lines(MaxLines - 1, "A: b\n"), true,
       ClassifyResult::TooLong, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Classified got = classify(c.text, c.mail);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.line_count, c.line_count);
  }
}

// The second pass takes its lines from the notes, so they must be the lines the reader gives:
// pieces of long lines, lines cut at a NUL, and the lines of a mail header too.
TEST(ClassifyLines, NotesWhereEveryLineLies) {
  struct Case {
    const char* name;
    std::string text;
    bool mail;
  };
  const Case cases[] = {
      {"Plain", "title\n\n  text\tx\nlast", false},
      {"PiecesAndNul", std::string(1500, 'x') + "\nab\0cd\n\0\n\r\n", false},
      {"MailHeader", "From x\nA: b\n\nbody\n", true},
      {"MailWithoutSeparator", "From x\nA: b\n", true},
      {"AllTheLinesThereMayBe", lines(MaxLines, "x\n"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls classify_lines directly, since Classified does not carry the noted starts and lengths.
    auto tables = std::make_unique<LineTables>();
    Language language = Language::English;
    std::string title;
    ASSERT_EQ(classify_lines(c.text, c.mail, *tables, language, title), ClassifyResult::Done);
    LineReader reader{c.text};
    std::string_view line;
    std::size_t k = 0;
    while (read_line(reader, line)) {
      // An ASSERT, so the test stops before k runs past the noted lines.
      ASSERT_LT(k, static_cast<std::size_t>(tables->lines_read));
      // The reader's line is a view into c.text, so the pointer difference is its offset; both
      // passes must work on this same string.
      EXPECT_EQ(tables->line_starts[k], static_cast<std::size_t>(line.data() - c.text.data()));
      EXPECT_EQ(tables->line_lengths[k], line.size());
      ++k;
    }
    // Catches notes for more lines than the reader gives. lines_read can differ from line_count:
    // the mail without a separator has two lines read but three entries.
    EXPECT_EQ(k, static_cast<std::size_t>(tables->lines_read));
  }
}

// The refused line is scanned before the table turns it away, so its bytes still count for the
// run's language.
TEST(ClassifyLines, RefusedLineStillCountsForLanguage) {
  // MaxLines short lines fill the table and the line after them carries the run of six, so Russian
  // can only come from the refused line.
  const Classified got = classify(lines(MaxLines, "x\n") + "\xE0\xE1\xE2\xE3\xE4\xE5\n");
  EXPECT_EQ(got.result, ClassifyResult::TooLong);
  EXPECT_EQ(got.language, Language::Russian);
}

}  // namespace
}  // namespace lumivert
