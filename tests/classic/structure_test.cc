#include "classic/structure.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

namespace lumivert {
namespace {

// Classes and actions are written one letter a line so that a whole document fits on one line.
//   classes: b Blank, r Rule, t Text, p Preformatted, - Bullet, 1 Numbered, s Short
//   actions: . None, x Skip, P Paragraph, T Title, C Centered, c ListClose, i ListItem,
//            J PreContinue, H HorizontalRule, O PreOpen, E PreClose, K CenteredTitle,
//            L ListOpen, h Heading
// An action string has one letter more than its class string: the virtual line after the last.

// Indexed by the class value.
constexpr std::string_view ClassCodes = "brtp-1s";

struct ActionCode {
  LineAction action;
  char code;
};

constexpr ActionCode ActionCodes[] = {
    {LineAction::None, '.'},     {LineAction::Skip, 'x'},        {LineAction::Paragraph, 'P'},
    {LineAction::Title, 'T'},    {LineAction::Centered, 'C'},    {LineAction::ListClose, 'c'},
    {LineAction::ListItem, 'i'}, {LineAction::PreContinue, 'J'}, {LineAction::HorizontalRule, 'H'},
    {LineAction::PreOpen, 'O'},  {LineAction::PreClose, 'E'},    {LineAction::CenteredTitle, 'K'},
    {LineAction::ListOpen, 'L'}, {LineAction::Heading, 'h'},
};

LineClass class_of(char code) {
  const std::size_t value = ClassCodes.find(code);
  EXPECT_NE(value, std::string_view::npos) << "unknown class code " << code;
  return static_cast<LineClass>(value == std::string_view::npos ? 0 : value);
}

char code_of(LineAction action) {
  for (const ActionCode& a : ActionCodes) {
    if (a.action == action) return a.code;
  }
  return '?';
}

LineAction action_of(char code) {
  for (const ActionCode& a : ActionCodes) {
    if (a.code == code) return a.action;
  }
  ADD_FAILURE() << "unknown action code " << code;
  return LineAction::None;
}

// Tables whose stale entries beyond the document would show up if a pass read or wrote them.
std::unique_ptr<LineTables> tables_from(const std::vector<LineClass>& classes) {
  auto tables = std::make_unique<LineTables>();
  tables->classes.fill(LineClass::Text);
  tables->actions.fill(LineAction::Heading);
  for (std::size_t k = 0; k < classes.size(); ++k) tables->classes[k] = classes[k];
  tables->line_count = static_cast<int>(classes.size());
  return tables;
}

std::vector<LineClass> classes_from(std::string_view codes) {
  std::vector<LineClass> classes;
  for (char c : codes) classes.push_back(class_of(c));
  return classes;
}

std::string action_codes(const LineTables& tables, int n) {
  std::string codes;
  for (int k = 0; k <= n; ++k)
    codes.push_back(code_of(tables.actions[static_cast<std::size_t>(k)]));
  return codes;
}

// --- The rules as plainly written: every list and block scan starts afresh. ---

namespace plain {

struct Doc {
  LineTables& t;
  int n;
  LineClass cls(int k) const {
    return k < 0 || k >= n ? LineClass::Blank : t.classes[static_cast<std::size_t>(k)];
  }
  bool blank(int k) const { return cls(k) == LineClass::Blank; }
  bool item(int k) const { return cls(k) == LineClass::Bullet || cls(k) == LineClass::Numbered; }
  LineAction& act(int k) { return t.actions[static_cast<std::size_t>(k)]; }
};

void assign_actions(LineTables& tables, int n) {
  using A = LineAction;
  using C = LineClass;
  Doc d{tables, n};
  for (int k = 0; k <= n; ++k) d.act(k) = A::None;
  bool title_done = false;
  for (int i = 0; i < n; ++i) {
    // 1: blank lines
    if (d.blank(i)) {
      if (d.blank(i + 1) && d.act(i) == A::None) d.act(i) = A::Skip;
      if (!d.blank(i + 1) && d.act(i) == A::None) d.act(i) = A::Paragraph;
    }
    // 2: title
    if (!title_done && static_cast<int>(d.cls(i)) >= 2) {
      title_done = true;
      d.act(i) = A::Title;
      if (d.blank(i + 1)) d.act(i + 1) = A::Skip;
    }
    // 3: headings
    if (i >= 4) {
      if (d.cls(i) == C::Text && d.blank(i + 1) && d.blank(i - 1) && d.blank(i - 2) &&
          d.act(i) == A::None) {
        d.act(i) = A::Heading;
        d.act(i + 1) = A::Skip;
      }
      if (d.cls(i) == C::Short && d.blank(i - 1) && d.blank(i - 2) && d.act(i) == A::None) {
        d.act(i) = A::Heading;
        if (d.blank(i + 1)) d.act(i + 1) = A::Skip;
      }
    }
    // 4: a lone preformatted line
    if (d.cls(i) == C::Preformatted && d.blank(i + 1) && d.blank(i - 1)) {
      if (d.act(i) == A::Title) {
        d.act(i) = A::CenteredTitle;
      } else if (d.act(i) == A::None) {
        d.act(i) = A::Centered;
      }
    }
    // 5: rules
    if (d.cls(i) == C::Rule && d.act(i) == A::None) d.act(i) = A::HorizontalRule;
    // 6: lists
    if (d.item(i) && d.act(i) == A::None) {
      int count = 0;
      int end = n;
      const bool variant_a = i == 0 || d.blank(i - 1);
      for (int j = i + 1; j < n; ++j) {
        if (d.item(j)) ++count;
        const bool ends = variant_a
                              ? d.blank(j) && (d.cls(j + 1) == C::Text || d.cls(j + 1) == C::Short)
                              : d.blank(j);
        if (ends) {
          end = j;
          break;
        }
      }
      if (count > 1) {
        d.act(i) = A::ListOpen;
        if (d.act(end) == A::None) d.act(end) = A::ListClose;
        for (int j = i + 1; j < end; ++j) {
          if (d.item(j) && d.act(j) == A::None) d.act(j) = A::ListItem;
        }
      }
    }
    // 7: preformatted blocks
    if (d.cls(i) == C::Preformatted && d.act(i) == A::None) {
      int start = 0;
      for (int j = i; j >= 1; --j) {
        const A a = d.act(j);
        if (d.blank(j) && (a == A::None || a == A::Skip || a == A::Paragraph || a == A::PreOpen ||
                           a == A::PreClose)) {
          start = j;
          break;
        }
      }
      int end = n;
      for (int j = i; j < n; ++j) {
        const A a = d.act(j);
        if (d.blank(j) && (a == A::None || a == A::Skip || a == A::Paragraph || a == A::PreClose)) {
          end = j;
          break;
        }
      }
      d.act(start) = d.act(start) == A::PreClose ? A::PreContinue : A::PreOpen;
      d.act(end) = A::PreClose;
    }
  }
}

}  // namespace plain

struct StructureCase {
  const char* name;
  const char* classes;
  const char* actions;
  int depth;
};

void PrintTo(const StructureCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr StructureCase StructureCases[] = {
    {"EmptyDocument", "", ".", 0},
    // Title, body text, a short heading, a list after a blank line, a block, a rule.
    {"WorkedReport", "sbtbbsb---btbppbr", "Tx.xPhxLiic.O..EH.", 0},
    {"CentredTitleAndTwoNumberedItemsMakeNoList", "pb11bt", "Kx..P..", 0},
    // Line 1's block falls back to line 0 (the title); the blank line joins the second block.
    {"TitleBecomesPreOpenAndBlocksJoin", "ppbpp", "O.J..E", 0},
    {"ListAfterTextEndsAtFirstBlank", "t---bt", "TLiic..", 0},
    {"ListAfterBlankRunsAcrossBlanks", "tb-b-b-bt", "TxLPiPic..", 0},
    {"TwoListsSplitByABlank", "t---b---bt", "TLiicLiic..", 0},
    {"TwoItemsAfterAListMakeNoList", "t---b--bt", "TLiic..P..", 0},
    {"ListReachingTheEndClosesOnVirtualLine", "tb---", "TxLiic", 1},
    {"BlockAfterTextStartsAtBlankBeforeText", "tbtpp", "TO...E", 0},
    // The list's end line already holds the block's PreClose: the list stays open.
    {"ListEndingOnBlockCloseStaysOpen", "sbp---bt", "TO.LiiE..", 1},
    {"FirstShortAfterBlanksIsTitleNotHeading", "bbbsbbsb", "xxPTxPhx.", 0},
    {"ShortHeadingNeedsNoBlankAfter", "tbtbbst", "Tx.xPh..", 0},
    {"TextHeadingNeedsBlankAfter", "tbtbbtt", "Tx.xP...", 0},
    {"TextHeadingBetweenBlanks", "tbtbbtbt", "Tx.xPhx..", 0},
    {"ShortAfterOneBlankIsNoHeading", "tbtbs", "Tx.P..", 0},
    {"NoHeadingsOnLinesZeroToThree", "tbbsb", "TxP.x.", 0},
    {"TextHeadingBeforeTheVirtualLine", "tbbsbbt", "TxP.xPhx", 0},
    {"LonePreformattedLineIsCentredAndOpensNoBlock", "tbpb", "TxCx.", 0},
    {"RuleAtStartFallsBackAsBlockStart", "rpp", "OT.E", 0},
    {"RuleInsideListKeepsRule", "t-r--bt", "TLHiic..", 0},
    {"TwoBlocksSeparatedByOneBlankBecomeOne", "tbppbppbt", "TO..J..E..", 0},
    {"BlankRunsSkipUntilTheLastBeforeText", "tbbbtt", "TxxP...", 0},
};

class AssignActions : public ::testing::TestWithParam<StructureCase> {};

TEST_P(AssignActions, GivesExpectedActionsAndDepth) {
  const StructureCase& c = GetParam();
  const auto classes = classes_from(c.classes);
  const int n = static_cast<int>(classes.size());
  auto tables = tables_from(classes);
  assign_actions(*tables);
  EXPECT_EQ(action_codes(*tables, n), c.actions);
  EXPECT_EQ(tables->actions[static_cast<std::size_t>(n) + 1], LineAction::Heading)
      << "an entry beyond the virtual line was written";
  std::string diagnostics;
  const OpenBlocks open = check_list_nesting(*tables, diagnostics);
  EXPECT_EQ(open.list_depth, c.depth);
  // A block still open at the end is closed by the virtual line.
  EXPECT_EQ(open.preformatted, std::string_view(c.actions).back() == code_of(LineAction::PreClose));
  EXPECT_EQ(diagnostics, "");
}

INSTANTIATE_TEST_SUITE_P(Documents, AssignActions, ::testing::ValuesIn(StructureCases),
                         [](const ::testing::TestParamInfo<StructureCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(AssignActions, OracleAgreesOnTheTableCases) {
  for (const StructureCase& c : StructureCases) {
    SCOPED_TRACE(c.name);
    const auto classes = classes_from(c.classes);
    const int n = static_cast<int>(classes.size());
    auto tables = tables_from(classes);
    plain::assign_actions(*tables, n);
    EXPECT_EQ(action_codes(*tables, n), c.actions);
  }
}

// Documents made of runs of one class, weighted towards the classes that lists and blocks are
// made of, so that lists, blocks, joins and their interplay come up often.
std::vector<LineClass> random_classes(std::mt19937& random) {
  constexpr LineClass Weighted[] = {
      LineClass::Blank,        LineClass::Blank,        LineClass::Blank,
      LineClass::Blank,        LineClass::Bullet,       LineClass::Bullet,
      LineClass::Numbered,     LineClass::Preformatted, LineClass::Preformatted,
      LineClass::Preformatted, LineClass::Text,         LineClass::Short,
      LineClass::Short,        LineClass::Rule,
  };
  std::uniform_int_distribution<int> length(0, 200);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(Weighted) - 1);
  std::uniform_int_distribution<int> run(1, 4);
  std::uniform_int_distribution<int> coin(0, 1);
  const int n = length(random);
  const bool in_runs = coin(random) == 1;
  std::vector<LineClass> classes;
  while (static_cast<int>(classes.size()) < n) {
    const LineClass c = Weighted[pick(random)];
    const int repeat = in_runs ? run(random) : 1;
    for (int k = 0; k < repeat && static_cast<int>(classes.size()) < n; ++k) classes.push_back(c);
  }
  return classes;
}

std::string class_codes(const std::vector<LineClass>& classes) {
  std::string codes;
  for (LineClass c : classes) codes.push_back(ClassCodes[static_cast<std::size_t>(c)]);
  return codes;
}

TEST(AssignActions, MatchesPlainScansOnRandomDocuments) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 4000; ++round) {
    const auto classes = random_classes(random);
    const int n = static_cast<int>(classes.size());
    auto fast = tables_from(classes);
    auto slow = tables_from(classes);
    assign_actions(*fast);
    plain::assign_actions(*slow, n);
    const std::string fast_codes = action_codes(*fast, n);
    ASSERT_EQ(fast_codes, action_codes(*slow, n)) << "classes " << class_codes(classes);
    // The lists the pass makes always nest: no internal error is ever reported.
    std::string diagnostics;
    check_list_nesting(*fast, diagnostics);
    ASSERT_EQ(diagnostics, "") << "classes " << class_codes(classes) << "\nactions " << fast_codes;
  }
}

TEST(AssignActions, LongestDocumentsOfOneClass) {
  struct Case {
    LineClass line_class;
    std::string_view first;
    char middle;
    std::string_view last;
  };
  // One block from line 0 to the virtual line; one list over the whole document; all blank.
  const Case cases[] = {
      {LineClass::Preformatted, "O.", '.', ".E"},
      {LineClass::Bullet, "TL", 'i', "ic"},
      {LineClass::Blank, "xx", 'x', "x."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.line_class));
    auto tables = tables_from(std::vector<LineClass>(MaxLines, c.line_class));
    assign_actions(*tables);
    const std::string codes = action_codes(*tables, MaxLines);
    std::string expected(c.first);
    expected.append(MaxLines + 1 - c.first.size() - c.last.size(), c.middle);
    expected.append(c.last);
    EXPECT_EQ(codes, expected);
  }
}

struct NestingCase {
  const char* name;
  const char* actions;  // entries 0..n-1; the virtual line is not looked at
  const char* diagnostics;
  int depth;
};

TEST(CheckListNesting, ReportsBreachesWithTheirLineNumbers) {
  const NestingCase cases[] = {
      {"Balanced", "LiicLic", "", 0},
      {"OpenAtTheEnd", "Lii", "", 1},
      {"StrayCloserRepeatsWhileBelowZero", "TcPP",
       "\n Internal error : EXTRA </DL> in string 1"
       "\n Internal error : EXTRA </DL> in string 2"
       "\n Internal error : EXTRA </DL> in string 3",
       -1},
      {"ItemOutsideAList", "TiLic.i",
       "\n Internal error : <DT> in string 1\n Internal error : <DT> in string 6", 0},
  };
  for (const NestingCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto tables = std::make_unique<LineTables>();
    const std::string_view codes = c.actions;
    for (std::size_t k = 0; k < codes.size(); ++k) tables->actions[k] = action_of(codes[k]);
    tables->actions[codes.size()] = LineAction::ListClose;  // the virtual line is not counted
    std::string diagnostics = "kept:";
    tables->line_count = static_cast<int>(codes.size());
    EXPECT_EQ(check_list_nesting(*tables, diagnostics).list_depth, c.depth);
    EXPECT_EQ(diagnostics, std::string("kept:") + c.diagnostics);
  }
}

}  // namespace
}  // namespace lumivert
