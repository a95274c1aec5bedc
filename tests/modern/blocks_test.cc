#include "modern/blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace lumivert {
namespace {

// The blocks of a document in one line: an element's name and "(" for each opening mark, ")" for
// each end mark, a line's text in brackets (code keeps its leading spaces). Lists show their type
// and a start other than 1 ("ol1:3", "ola"), items a number other than the one expected.
std::string describe(std::string_view text, bool mail = false) {
  DocumentBlocks blocks;
  EXPECT_TRUE(find_blocks(text, mail, blocks));
  std::string out;
  std::vector<std::uint32_t> next;  // in each open numbered list; 0 in others
  std::vector<bool> numbered;
  for (const Block& b : blocks.blocks) {
    const std::string_view range = text.substr(b.begin, b.end - b.begin);
    switch (b.mark) {
      case BlockMark::Line:
        out += "[" + std::string(b.level, ' ') + std::string(range) + "]";
        break;
      case BlockMark::Heading: out += "h" + std::to_string(b.level) + "("; break;
      case BlockMark::Paragraph: out += "p("; break;
      case BlockMark::Code:
        out += range.empty() ? "code(" : "code:" + std::string(range) + "(";
        break;
      case BlockMark::Preformatted: out += "pre("; break;
      case BlockMark::Rule: out += "hr"; break;
      case BlockMark::Quote: out += "q("; break;
      case BlockMark::List:
        out += b.type == '*' ? "ul(" : b.type == '[' ? "dl(" : "ol" + std::string(1, b.type);
        if (b.type != '*' && b.type != '[') {
          if (b.number != 1) out += ":" + std::to_string(b.number);
          out += "(";
        }
        next.push_back(b.number);
        numbered.push_back(b.type != '*' && b.type != '[');
        break;
      case BlockMark::Item:
        out += b.type == 0 && !range.empty() ? "dt[" + std::string(range) + "]" : "li";
        if (numbered.back() && b.number != next.back()) out += std::to_string(b.number);
        next.back() = b.number + 1;
        out += "(";
        break;
      case BlockMark::ListEnd:
        next.pop_back();
        numbered.pop_back();
        out += ")";
        break;
      case BlockMark::Header: out += "header("; break;
      case BlockMark::Field: out += "field:" + std::string(range) + "("; break;
      case BlockMark::Signature: out += "sig("; break;
      case BlockMark::HeadingEnd:
      case BlockMark::ParagraphEnd:
      case BlockMark::CodeEnd:
      case BlockMark::PreformattedEnd:
      case BlockMark::QuoteEnd:
      case BlockMark::ItemEnd:
      case BlockMark::HeaderEnd:
      case BlockMark::FieldEnd:
      case BlockMark::SignatureEnd: out += ")"; break;
    }
    out += " ";
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

struct BlocksCase {
  std::string_view name;
  std::string_view text;
  std::string_view blocks;
};

void PrintTo(const BlocksCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr BlocksCase BlocksCases[] = {
    {"Empty", "", ""},
    {"OnlyBlankLines", "\n  \n\t\n", ""},
    {"NoFinalLineFeed", "Title\n\ntext", "h1( [Title] ) p( [text] )"},
    {"TitleAbovePlainLine", "Title\nsecond line\n", "p( [Title] [second line] )"},
    {"ShortLineOverASentenceIsTheTitle", "Ferry notes\nThe boats leave.\n",
     "h1( [Ferry notes] ) p( [The boats leave.] )"},
    {"SentenceOverASentenceIsNoTitle", "We sail at noon.\nThe boats leave.\n",
     "p( [We sail at noon.] [The boats leave.] )"},
    {"MarkdownTitleLosesItsMarks", "# Ferry\n\ntext\n", "h1( [Ferry] ) p( [text] )"},
    {"ParagraphLinesStay", "t\n\na\n  b  \n", "h1( [t] ) p( [a] [b] )"},
    {"QuotesNest", "t\n\n>>> x\n> y\n", "h1( [t] ) q( q( q( p( [x] ) ) ) p( [y] ) )"},
    {"ListsCloseInOrder", "t\n\n- a\n  - b\n    - c\n\nd\n",
     "h1( [t] ) ul( li( [a] ul( li( [b] ul( li( [c] ) ) ) ) ) ) p( [d] )"},
    {"ListEndsWithItsQuote", "t\n\n> - a\n> - b\nc\n",
     "h1( [t] ) q( ul( li( [a] ) li( [b] ) ) ) p( [c] )"},
    {"ItemNumbersOutOfTurn", "t\n\n3. a\n5. b\n", "h1( [t] ) ol1:3( li( [a] ) li5( [b] ) )"},
    {"CodeKeepsInnerBlankLinesOnly", "t\n\nx:\n    a\n\n      b\n\n\ny went on.\n",
     "h1( [t] ) p( [x:] ) code( [a] [] [  b] ) p( [y went on.] )"},
    {"FenceWithLanguage", "t\n\n```c++ more\n  int x;\n```\n", "h1( [t] ) code:c++( [  int x;] )"},
    {"PageBreakEndsEverything", "t\n\n> - a\n\f\n- b\n",
     "h1( [t] ) q( ul( li( [a] ) ) ) ul( li( [b] ) )"},
    {"SignatureOnlyInMail", "t\n\na\n-- \nb\n", "h1( [t] ) p( [a] [--] [b] )"},
    // Manual pages: the header and footer are dropped, a section name needs no blank line
    // around it, terms stand over their description or share its line.
    {"ManualPage",
     "X(1)\t\tCmds\t\tX(1)\n\nNAME\n       x - do\nOPTIONS\n       -a     all of\n\t      them\n\n"
     "       -b\n\t      be\n\n       Using  color  is fine.\n   Exit status:\n       0      if "
     "OK\n"
     "\nx 1.0\t\t\tX(1)\n",
     "h2( [NAME] ) p( [x - do] ) h2( [OPTIONS] ) dl( dt[-a]( [all of] [them] ) dt[-b]( [be] ) ) "
     "p( [Using  color  is fine.] ) h3( [Exit status:] ) dl( dt[0]( [if OK] ) )"},
    // Ornaments repeated make a rule, but the border of a table stays with it.
    {"OrnamentsAreRules",
     "t\n\n\u203b\u203b\u203b\u203b\n\ntext\n\u2022 \u2022 \u2022\n\n####\n\n## h\n",
     "h1( [t] ) hr p( [text] ) hr hr h2( [h] )"},
    {"OrnamentBorderStaysWithItsTable",
     "t\n\n\u2550\u2550\u2550\u2550\nName   Size   Kind\n\u2550\u2550\u2550\u2550\n",
     "h1( [t] ) pre( [\u2550\u2550\u2550\u2550] [Name   Size   Kind] [\u2550\u2550\u2550\u2550] )"},
    {"NoManualPageWithoutItsHeader",
     "See X(1) or Y(1)\n\nNAME\n       x - do\nOPTIONS\n       -a     all of\n\t      them\n",
     "h1( [See X(1) or Y(1)] ) p( [NAME] [x - do] [OPTIONS] [-a     all of] [them] )"},
    // A term over its description set in, outside manual pages: a list needs two of them, the
    // next one after a blank line or right below the description; a line that introduces what
    // follows, a sentence, a name in capitals, a bullet and an unquoted number are no terms.
    {"IndentedTerms",
     "t\n\n   moor boat\n       Ties it up.\n\n       Twice.\n\n   sail\n"
     "       Frees it.\n\n0\n    Sent.\n1\n    Lost.\n",
     "h1( [t] ) dl( dt[moor boat]( [Ties it up.] p( [Twice.] ) ) dt[sail]( [Frees it.] ) ) "
     "dl( dt[0]( [Sent.] ) dt[1]( [Lost.] ) )"},
    {"QuotedNumberedTerms",
     "t\n\n1.1. \"Skipper\"\n    means who steers.\n\n1.2. \"Mate\"\n"
     "    means the rest.\n",
     "h1( [t] ) dl( dt[1.1. \"Skipper\"]( [means who steers.] ) dt[1.2. \"Mate\"]( "
     "[means the rest.] ) )"},
    {"NoIndentedTerms",
     "t\n\nTides\n    come twice.\n\nHe said:\n    moor it.\nWe sail.\n    Soon.\n\n"
     "1.1. Boats\n    sail.\n\n1.2. Piers\n    stay.\n",
     "h1( [t] ) p( [Tides] [come twice.] ) p( [He said:] [moor it.] [We sail.] [Soon.] ) "
     "p( [1.1. Boats] [sail.] ) p( [1.2. Piers] [stay.] )"},
    {"HangingParagraphsAreNoTerms",
     "t\n\nA:  Seven boats and four piers are the harbour's. The piers are roughly\n"
     "    half of it.\n\nB:  More of the same, said over and over by the harbour master\n"
     "    to anyone.\n",
     "h1( [t] ) p( [A:  Seven boats and four piers are the harbour's. The piers are roughly] "
     "[half of it.] ) p( [B:  More of the same, said over and over by the harbour master] "
     "[to anyone.] )"},
    {"UnderlinedHeadingEndsTerms",
     "t\n\n1.1. \"Boat\"\n    means one.\n\n1.2. \"Pier\"\n    means two.\n\n2. Grants\n"
     "---------\n\n3. Ends\n",
     "h1( [t] ) dl( dt[1.1. \"Boat\"]( [means one.] ) dt[1.2. \"Pier\"]( [means two.] ) ) "
     "h2( [2. Grants] ) h2( [3. Ends] )"},
    // A title framed by lines of "*" or "=" loses its frame; a frame round no words, or
    // round a line that does not close it, is kept (over and under a line, a heading still).
    {"BoxedTitles",
     "=========\n= Tides =\n=========\n\ntext\n\n*********\n*  Boats  *\n*********\n\n"
     "=====\n= 1 =\n=====\n\n========\n= Piers\n========\n",
     "h1( [Tides] ) p( [text] ) h2( [Boats] ) h2( [= 1 =] ) h2( [= Piers] )"},
    // An aligned table inside a section indented as a whole is one block, its groups together;
    // a group of prose ends it.
    {"AlignedTableInIndentedSection",
     "t\n\nBoats\n-----\n\n    The boats of the harbour are listed in the files below, one "
     "a line.\n\n    README         This file\n    TIDES          The tides\n\n    PIERS.all   "
     "The piers and\n                   their boats\n    BOATS          Every boat\n\n    Only "
     "two are shipped, and the other files are kept at the office.\n",
     "h1( [t] ) h2( [Boats] ) p( [The boats of the harbour are listed in the files below, one a "
     "line.] ) pre( [    README         This file] [    TIDES          The tides] [] [    "
     "PIERS.all   The piers and] [                   their boats] [    BOATS          Every "
     "boat] ) p( [Only two are shipped, and the other files are kept at the office.] )"},
    {"NoTermsInCapitals", "t\n\nNAME\n    x\n\nUSAGE\n    y\n",
     "h1( [t] ) p( [NAME] [x] ) p( [USAGE] [y] )"},
    {"ShortLineAfterTwoBlankLinesIsAHeading", "t\n\na\n\nb\n\n\nBoats\nthey float.\n",
     "h1( [t] ) p( [a] ) p( [b] ) h2( [Boats] ) p( [they float.] )"},
    {"GreetingAfterTwoBlankLinesIsNoHeading", "t\n\na\n\nb\n\n\nHi all,\nthey float.\n",
     "h1( [t] ) p( [a] ) p( [b] ) p( [Hi all,] [they float.] )"},
};

class FindBlocks : public testing::TestWithParam<BlocksCase> {};

TEST_P(FindBlocks, GivesTheStructure) {
  const BlocksCase& c = GetParam();
  EXPECT_EQ(describe(c.text), c.blocks);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindBlocks, testing::ValuesIn(BlocksCases),
                         [](const testing::TestParamInfo<BlocksCase>& p) {
                           return std::string(p.param.name);
                         });

// The header shows From, To, Cc, Date and Subject in their order, a folded field on its lines;
// the subject is the title and the first heading; "-- " begins the signature.
TEST(FindBlocks, MailHeaderAndSignature) {
  const std::string mail =
      "From a@b.c Mon Mar  2 09:10:00 1998\n"
      "Received: by x\n"
      "To: x@y.z,\n"
      "\tw@y.z\n"
      "subject:   Boats  \n"
      "Date: today\n"
      "\n"
      "Hello.\n"
      "-- \n"
      "Al\n";
  EXPECT_EQ(describe(mail, true),
            "h1( [Boats] ) header( field:To( [x@y.z,] [w@y.z] ) field:subject( [Boats] ) "
            "field:Date( [today] ) ) p( [Hello.] ) sig( p( [Al] ) )");
  DocumentBlocks blocks;
  ASSERT_TRUE(find_blocks(mail, true, blocks));
  EXPECT_EQ(blocks.title_line, "Boats");
  EXPECT_TRUE(blocks.has_title);
}

TEST(FindBlocks, MailWithoutSubjectOrBody) {
  EXPECT_EQ(describe("From a\nX-Other: 1\n\nFirst line.\n", true), "p( [First line.] )");
  EXPECT_EQ(describe("From a\nSubject:\nTo: b\n", true),
            "header( field:Subject( [] ) field:To( [b] ) )");
  DocumentBlocks blocks;
  ASSERT_TRUE(find_blocks("From a\nTo: b\n\nFirst line.\n", true, blocks));
  EXPECT_EQ(blocks.title_line, "First line.");
  EXPECT_FALSE(blocks.has_title);
}

// A mail folder: every message's "From " line and header make its header, the first subject
// the page's <h1> and the later ones <h2>; what the last message left open ends with it. A
// "From " line that no header field follows, or that no blank line precedes, is text.
TEST(FindBlocks, MailFolderOfSeveralMessages) {
  const std::string folder =
      "From a@b.c Mon Mar  2 09:10:00 1998\n"
      "From: Al <a@b.c>\n"
      "Subject: Boats\n"
      "\n"
      "> quoted\n"
      "- item\n"
      "-- \n"
      "Al\n"
      "\n"
      "From c@d.e Tue Mar  3 10:00:00 1998\n"
      "Received: by x\n"
      "From: Cy <c@d.e>\n"
      "Subject: Re: Boats\n"
      "\n"
      "\n"
      "Hi all,\n"
      "noted.\n"
      "From here on\n"
      "\n"
      "From here on we sail.\n"
      "The boats leave.\n"
      "\n"
      "From e@f.g Wed Mar  4 11:00:00 1998\n"
      "Date: today\n"
      "\n"
      "Third.\n";
  EXPECT_EQ(
      describe(folder, true),
      "h1( [Boats] ) header( field:From( [Al <a@b.c>] ) field:Subject( [Boats] ) ) "
      "q( p( [quoted] ) ) ul( li( [item] ) ) sig( p( [Al] ) ) "
      "h2( [Re: Boats] ) header( field:From( [Cy <c@d.e>] ) field:Subject( [Re: Boats] ) ) "
      "p( [Hi all,] [noted.] [From here on] ) p( [From here on we sail.] [The boats leave.] ) "
      "header( field:Date( [today] ) ) p( [Third.] )");
  // The same folder outside a mail run is text like any other.
  EXPECT_EQ(describe(folder).find("header("), std::string::npos);
}

// No limits: a hundred thousand lines, nesting a thousand deep, and quotes ten thousand deep.
TEST(FindBlocks, NoLimitOfLinesOrDepth) {
  std::string text = "t\n\n";
  for (int i = 0; i < 100000; ++i) text += "line " + std::to_string(i) + "\n\n";
  DocumentBlocks blocks;
  ASSERT_TRUE(find_blocks(text, false, blocks));
  EXPECT_EQ(blocks.blocks.size(), 3 + 3 * 100000U);

  std::string nested = "t\n\n";
  for (int i = 0; i < 1000; ++i)
    nested += std::string(2 * static_cast<std::size_t>(i), ' ') + "- x\n";
  const std::string deep = describe(nested);
  EXPECT_EQ(std::count(deep.begin(), deep.end(), '('), 1 + 2 * 1000);

  const std::string quoted = "t\n\n" + std::string(10000, '>') + " x\n";
  const std::string quotes = describe(quoted);
  EXPECT_EQ(std::count(quotes.begin(), quotes.end(), 'q'), 10000);
}

}  // namespace
}  // namespace lumivert
