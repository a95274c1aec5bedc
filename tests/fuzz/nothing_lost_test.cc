// The modern page fuzzer's own checks, on hand-made pages: they must pass what the page may do
// and catch what it must not.
#include "fuzz/nothing_lost.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace lumivert::fuzzing {
namespace {

// One page for read_page_markup, with the verdict expected of it. The views point at string
// literals, which outlive the tests.
struct MarkupCase {
  std::string_view name;
  std::string_view page;
  bool sound;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MarkupCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const MarkupCase& c, std::ostream* os) {
  *os << c.name;
}

// Each refused page breaks one rule of nesting, escaping or spelling. The first three show what
// must still pass: a void element needs no end tag, and a > inside a quoted attribute or a comment
// does not count as raw text.
constexpr MarkupCase MarkupCases[] = {
    {"NestedAndVoid",
     "<h1 id=\"t\">T</h1>\n<p>a &amp; b<br>\nc</p>\n<hr>\n<ul>\n<li>x</li>\n</ul>\n", true},
    {"QuotedGreaterThanInAttribute", "<p><a href=\"x?a>b\">t</a></p>", true},
    {"CommentAndDocumentType", "<!DOCTYPE html><!-- a <b> -->\n<p>t</p>", true},
    {"NeverClosed", "<p>a", false},
    {"ClosedTheWrongWayRound", "<p><a href=\"x\">a</p></a>", false},
    {"ClosesNothing", "a</p>", false},
    {"VoidElementClosed", "<p>a<br></br></p>", false},
    {"RawLessThan", "<p>a < b</p>", false},
    {"RawGreaterThan", "<p>a > b</p>", false},
    {"RawAmpersand", "<p>a & b</p>", false},
    {"EntityThePageMustNotWrite", "<p>caf&eacute;</p>", false},
    {"UpperCaseTag", "<P>a</P>", false},
    {"TagCutOff", "<p>a</p><a href=\"x", false},
};

class PageMarkup : public testing::TestWithParam<MarkupCase> {};

TEST_P(PageMarkup, IsReadOrRefused) {
  const MarkupCase& c = GetParam();
  std::string text;
  // An empty result means the page is well formed; otherwise it describes what is broken. Only
  // emptiness is compared, so the wording of the message may change freely.
  const std::string broken = read_page_markup(c.page, text);
  EXPECT_EQ(broken.empty(), c.sound) << broken;
}

INSTANTIATE_TEST_SUITE_P(Cases, PageMarkup, testing::ValuesIn(MarkupCases),
                         [](const testing::TestParamInfo<MarkupCase>& p) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs each name to be unique, so a new case must be named
                           // accordingly.
                           return std::string(p.param.name);
                         });

// A plain TEST runs as PageMarkup.*, whereas the table's tests run as Cases/PageMarkup.*, so a
// filter on the first pattern leaves the table out.
TEST(PageMarkup, TextIsDecodedWithoutWhiteSpace) {
  std::string text;
  ASSERT_EQ(read_page_markup("<p>a &lt;b&gt;\n &amp; &quot;c&quot;\t<a href=\"x\">d</a></p>", text),
            "");
  // White space is dropped altogether, also between elements: the quoted c and the link's d end up
  // side by side, and the link's href adds nothing.
  EXPECT_EQ(text, "a<b>&\"c\"d");
}

// A page and the plain text it was made from; holds is false where find_loss must report a
// difference.
struct LossCase {
  std::string_view name;
  std::string_view page;
  std::string_view document;
  bool holds;
};

void PrintTo(const LossCase& c, std::ostream* os) {
  *os << c.name;
}

// Several cases sit in pairs around a limit. Six heading marks vanish but seven are text; three
// ornaments alone on a line vanish but two are text. Only one list marker may go per line, so "-
// -x" must leave "-x" on the page. When adding an allowance, add the nearest case that must still
// be caught.
constexpr LossCase LossCases[] = {
    // What the page may do.
    {"SameTextOtherWhiteSpace", "<h1>Ferry notes</h1>\n<p>The boats\nleave.</p>\n",
     "Ferry notes\n\nThe   boats\tleave.\n", true},
    {"EscapedCharacters", "<p>a &lt; b &amp; &quot;c&quot; &gt; d</p>", "a < b & \"c\" > d\n",
     true},
    {"LinkKeepsTheFullStop", "<p>see <a href=\"https://www.x.org\">www.x.org</a>.</p>",
     "see www.x.org.\n", true},
    {"BulletsRemoved", "<ul><li>one</li><li>two</li><li>three</li></ul>",
     "- one\n* two\n  + three\n", true},
    {"BulletsKept", "<ul><li>- one</li><li>* two</li></ul>", "- one\n* two\n", true},
    {"MarkerBeforeATab", "<ul><li>one</li></ul><ol><li>two</li></ol>", "-\tone\n1.\ttwo\n", true},
    {"NationalBullets", "<ul><li>one</li><li>two</li></ul>", "\u2022 one\n\u00B7 two\n", true},
    {"NumbersRemoved", "<ol><li>one</li><li>two</li><li>four</li><li>five</li></ol>",
     "1. one\n12) two\n(iv) four\n a. five\n", true},
    {"BracketRemoved", "<ul><li>one</li></ul>", "[1] one\n", true},
    {"RuleLineVanishes", "<p>a</p>\n<hr>\n<p>b</p>", "a\n\n- - - -\n\nb\n", true},
    {"RuleLineStays", "<p>a</p>\n<pre>====</pre>\n<p>b</p>", "a\n\n====\n\nb\n", true},
    {"OrnamentLinesVanish", "<p>a</p>\n<hr>\n<p>b</p>\n<hr>",
     "a\n\n\u203b \u203b \u203b\n\nb\n  ####\n", true},
    {"MarkerLikeTextAfterAMarker", "<ul><li>-x</li></ul>", "- -x\n", true},
    {"EmptyDocument", "", "", true},
    {"QuoteMarkersRemoved", "<blockquote><blockquote><p>a</p></blockquote><p>b</p></blockquote>",
     "> > a\n>b\n>\n", true},
    {"SecondQuoteMarkerKeptAsText", "<blockquote><p>&gt; Then</p></blockquote>", ">\t> Then\n",
     true},
    {"QuoteMarkersThenBullet", "<blockquote><ul><li>a</li></ul></blockquote>", "> - a\n", true},
    {"UnderlineVanishes", "<h2>Title</h2><h3>Part</h3>", "Title\n~~~~~\nPart\n^^^^\n", true},
    {"FenceLinesVanish", "<pre><code class=\"language-sh\">ls</code></pre>", "```sh\nls\n```\n",
     true},
    {"LongRomanNumber", "<ol><li>eight</li></ol>", "viii. eight\n", true},
    {"HeadingMarksRemoved", "<h1>Ferry</h1><h2>Boats</h2>", "# Ferry\n\n###### Boats\n", true},
    // What it must not.
    {"LostCharacter", "<h1>Ferry note</h1>", "Ferry notes\n", false},
    {"LostFullStop", "<p>see <a href=\"https://www.x.org\">www.x.org</a></p>", "see www.x.org.\n",
     false},
    {"AddedCharacter", "<h1>Ferry notes.</h1>", "Ferry notes\n", false},
    {"AddedAtTheStart", "<p>&gt; a</p>", "a\n", false},
    {"AddedEllipsis", "<h1>A title ...</h1>", "A title\n", false},
    {"Reordered", "<p>c d</p><p>a b</p>", "a b\n\nc d\n", false},
    {"DashInsideALineIsText", "<p>see this</p>", "see - this\n", false},
    {"DashWithoutASpaceIsText", "<p>x</p>", "-x\n", false},
    {"RuleCharactersInATextLine", "<p>a b</p>", "a -- b\n", false},
    {"LostIndentedText", "<pre>a</pre>", "    a\n    b\n", false},
    {"EntityLeftUndecodedInTheDocument", "<p>a &amp;amp; b</p>", "a & b\n", false},
    {"QuoteMarkerInsideALineIsText", "<p>a b</p>", "a > b\n", false},
    {"FenceInsideALineIsText", "<p>a b</p>", "a ``` b\n", false},
    {"SevenHeadingMarksAreText", "<p>Ferry</p>", "####### Ferry\n", false},
    {"TwoOrnamentsAreText", "<p>a</p>", "a\n\u203b\u203b\n", false},
    {"OrnamentsAmongTextAreText", "<p>a</p>", "a\n\u00d7\u00d7\u00d7 x\n", false},
    {"HeadingMarksNeedASpace", "<p>Ferry</p>", "#Ferry\n", false},
};

class NothingLost : public testing::TestWithParam<LossCase> {};

TEST_P(NothingLost, HoldsOrNamesTheLoss) {
  const LossCase& c = GetParam();
  std::string text;
  // The page has to be well formed before its text can be judged, so a broken one ends the test
  // here instead of showing up as a loss.
  ASSERT_EQ(read_page_markup(c.page, text), "");
  // The text comes without white space and with entities decoded, while the document is passed
  // raw. A page holding "&amp;amp;" therefore gives "&amp;", which does not match the document's
  // "&".
  const std::string loss = find_loss(text, c.document);
  EXPECT_EQ(loss.empty(), c.holds) << loss;
}

INSTANTIATE_TEST_SUITE_P(Cases, NothingLost, testing::ValuesIn(LossCases),
                         [](const testing::TestParamInfo<LossCase>& p) {
                           return std::string(p.param.name);
                         });

// Spare lines (a manual page's running header and footer) may go or stay, each on its own; the
// others may not.
TEST(NothingLost, SpareLinesMayGoOrStay) {
  const std::string document = "LS(1) Cmds LS(1)\n\nNAME\nls\nGNU 9.1 LS(1)\n";
  // Zero-based line numbers, with the blank line counted: 0 is the running header and 4 is the GNU
  // footer.
  const std::vector<std::size_t> spare = {0, 4};
  // The pages drop both spare lines, keep only the header, and keep only the footer, in that
  // order.
  for (const char* page : {"<h2>NAME</h2><p>ls</p>", "<pre>LS(1) Cmds LS(1)</pre><p>NAME ls</p>",
                           "<h2>NAME</h2><pre>ls\nGNU 9.1 LS(1)</pre>"}) {
    std::string text;
    ASSERT_EQ(read_page_markup(page, text), "");
    EXPECT_EQ(find_loss(text, document, spare), "") << page;
  }
  std::string text;
  // Here both spare lines stay but NAME and ls are gone, so a loss must be reported: keeping spare
  // lines does not make up for missing ones.
  ASSERT_EQ(read_page_markup("<p>LS(1) Cmds LS(1)</p><p>GNU 9.1 LS(1)</p>", text), "");
  EXPECT_NE(find_loss(text, document, spare), "");
}

}  // namespace
}  // namespace lumivert::fuzzing
