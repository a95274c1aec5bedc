/*
 * Checks how apply_markup wraps a line in the HTML that its action calls for. A table pairs an
 * action and a line with the exact text expected, and one parameterized test runs each row on an
 * empty output string. Two further tests cover appending to earlier output and a line of 5000
 * characters.
 */
#include "classic/markup.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace lumivert {
namespace {

struct MarkupCase {
  std::string_view name;
  LineAction action;
  std::string_view line;
  std::string_view expected;
};

void PrintTo(const MarkupCase& c, std::ostream* os) {
  *os << c.name;
}

// Titles and headings are wrapped without their final newline, which goes behind the closing tag:
// "Summary\n" gives "<H2> Summary</H2>\n". A carriage return counts as text and stays inside. They
// end in a newline even when the input has none, while None and PreContinue copy the line as it
// is.
constexpr MarkupCase MarkupCases[] = {
    {"ParagraphOnBlank", LineAction::Paragraph, "\n", "\n<P>\n"},
    {"ParagraphKeepsText", LineAction::Paragraph, "  some text\n", "\n<P>  some text\n"},
    {"Title", LineAction::Title, "Annual Report\n", "<H1> Annual Report</H1>\n"},
    {"TitleWithoutLineEnd", LineAction::Title, "Annual Report", "<H1> Annual Report</H1>\n"},
    {"HeadingWithoutLineEnd", LineAction::Heading, "Summary", "<H2> Summary</H2>\n"},
    {"HeadingCarriageReturnStays", LineAction::Heading, "Summary\r\n", "<H2> Summary\r</H2>\n"},
    {"CenteredKeepsLeadingSpaces", LineAction::Centered, "        Contents\n",
     "<CENTER>         Contents</CENTER>\n"},
    {"CenteredTitle", LineAction::CenteredTitle, "  Q&amp;A\n",
     "<CENTER><H1>   Q&amp;A</H1></CENTER>\n"},
    {"ListOpenKeepsBullet", LineAction::ListOpen, "- apples\n", "\n<DL>\n<DT>\n- apples\n"},
    {"ListItemKeepsNumber", LineAction::ListItem, "2. pears\n", "\n<DT>\n2. pears\n"},
    {"ListCloseOnBlank", LineAction::ListClose, "\n", "\n</DL>\n"},
    {"ListCloseWithoutLineEnd", LineAction::ListClose, "last", "last</DL>\n"},
    {"PreOpenOnBlank", LineAction::PreOpen, "\n", "\n<PRE>\n\n"},
    {"PreCloseOnBlank", LineAction::PreClose, "\n", "\n\n</PRE>\n"},
    {"RuleDropsText", LineAction::HorizontalRule, "=====\n", "<HR>\n"},
    {"RuleWithoutLineEnd", LineAction::HorizontalRule, "-----", "<HR>\n"},
    {"NoneUnchanged", LineAction::None, "  <b>&amp; \xE9\t\n", "  <b>&amp; \xE9\t\n"},
    {"PreContinueUnchanged", LineAction::PreContinue, "    code();", "    code();"},
    {"EmptyLineWrapped", LineAction::Heading, "", "<H2> </H2>\n"},
};

class ApplyMarkup : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(ApplyMarkup, GivesTheLineItsForm) {
  const MarkupCase& c = GetParam();
  // Since apply_markup appends, each row needs its own empty string.
  std::string out;
  apply_markup(c.line, c.action, out);
  EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Actions, ApplyMarkup, ::testing::ValuesIn(MarkupCases),
                         [](const ::testing::TestParamInfo<MarkupCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(ApplyMarkupOutput, AppendsBehindWhatIsThere) {
  std::string out = "kept\n";
  // The output grows across both calls; the second adds just its tag, because a rule drops the
  // text of its line.
  apply_markup("Summary\n", LineAction::Heading, out);
  apply_markup("=====\n", LineAction::HorizontalRule, out);
  EXPECT_EQ(out, "kept\n<H2> Summary</H2>\n<HR>\n");
}

TEST(ApplyMarkupOutput, LongLineIsNotCut) {
  // The newline is added in the call, so the expected text can reuse the bare line.
  const std::string line(5000, 'a');
  std::string out;
  apply_markup(line + "\n", LineAction::CenteredTitle, out);
  EXPECT_EQ(out, "<CENTER><H1> " + line + "</H1></CENTER>\n");
}

}  // namespace
}  // namespace lumivert
