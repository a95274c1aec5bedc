// The structure pass: from the pattern of line classes it picks the title line, headings,
// centred lines, rules, paragraph breaks, lists and preformatted blocks, then checks that the
// lists it made nest properly.
#include "classic/structure.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumivert {
namespace {

constexpr std::string_view ExtraListCloseMessage = "\n Internal error : EXTRA </DL> in string ";
constexpr std::string_view StrayItemMessage = "\n Internal error : <DT> in string ";

// A list needs its first item and at least this many more items before its end.
constexpr int ListMinFollowingItems = 2;

constexpr std::size_t at(int line) {
  return static_cast<std::size_t>(line);
}

constexpr bool is_item(LineClass c) {
  return c == LineClass::Bullet || c == LineClass::Numbered;
}

constexpr bool is_text_or_short(LineClass c) {
  return c == LineClass::Text || c == LineClass::Short;
}

// A blank line may open a block (or join two) unless a list already ends on it or it already
// joins two blocks.
constexpr bool may_start_block(LineAction a) {
  return a == LineAction::None || a == LineAction::Skip || a == LineAction::Paragraph ||
         a == LineAction::PreOpen || a == LineAction::PreClose;
}

// A blank line may end a block unless a list ends on it or a block starts on it.
constexpr bool may_end_block(LineAction a) {
  return a == LineAction::None || a == LineAction::Skip || a == LineAction::Paragraph ||
         a == LineAction::PreClose;
}

// Positions looked up ahead of time, so that each list and each block is found without a scan:
// a document of thousands of preformatted lines, each of which looks for its block's ends,
// stays linear. Entries run from 0 to n (the virtual line).
struct Lookups {
  // The first blank line at or after k, or n.
  std::array<std::int16_t, MaxLines + 1> next_blank;
  // The first blank line at or after k that a text or short line follows, or n.
  std::array<std::int16_t, MaxLines + 1> next_blank_before_text;
  // The number of list items before k.
  std::array<std::int16_t, MaxLines + 1> items_before;
  // The blank lines already passed that may still start a block, nearest last. Only a block
  // start changes a line behind the current one, so a line leaves this stack only when it
  // becomes the join of two blocks, and it is then the nearest one.
  std::array<std::int16_t, MaxLines> block_starts;
  int block_start_count = 0;
};

struct Pass {
  LineTables& tables;
  int n;
  Lookups& lookups;
  bool title_done = false;

  // Every position outside the document counts as blank: before line 0, and the virtual line.
  LineClass line_class(int k) const {
    return k < 0 || k >= n ? LineClass::Blank : tables.classes[at(k)];
  }
  LineAction& action(int k) { return tables.actions[at(k)]; }
  bool is_blank(int k) const { return line_class(k) == LineClass::Blank; }
};

void prepare_lookups(const Pass& pass, Lookups& lookups) {
  const int n = pass.n;
  lookups.next_blank[at(n)] = static_cast<std::int16_t>(n);
  lookups.next_blank_before_text[at(n)] = static_cast<std::int16_t>(n);
  for (int k = n - 1; k >= 0; --k) {
    const bool blank = pass.is_blank(k);
    lookups.next_blank[at(k)] =
        blank ? static_cast<std::int16_t>(k) : lookups.next_blank[at(k + 1)];
    lookups.next_blank_before_text[at(k)] = blank && is_text_or_short(pass.line_class(k + 1))
                                                ? static_cast<std::int16_t>(k)
                                                : lookups.next_blank_before_text[at(k + 1)];
  }
  int items = 0;
  for (int k = 0; k <= n; ++k) {
    lookups.items_before[at(k)] = static_cast<std::int16_t>(items);
    if (is_item(pass.line_class(k))) ++items;
  }
  lookups.block_start_count = 0;
}

// A blank line that begins a run of blank lines is dropped; the last one before other text
// becomes a paragraph break.
void mark_blank_line(Pass& pass, int i) {
  if (!pass.is_blank(i) || pass.action(i) != LineAction::None) return;
  pass.action(i) = pass.is_blank(i + 1) ? LineAction::Skip : LineAction::Paragraph;
}

// The first line with text is the title; a blank line after it is dropped.
void mark_title(Pass& pass, int i) {
  if (pass.title_done || pass.line_class(i) < LineClass::Text) return;
  pass.title_done = true;
  pass.action(i) = LineAction::Title;
  if (pass.is_blank(i + 1)) pass.action(i + 1) = LineAction::Skip;
}

// From the fifth line on: a text line alone between two blank lines before and one after it, or
// a short line after two blank lines, is a heading; a blank line after it is dropped.
void mark_heading(Pass& pass, int i) {
  if (i < 4) return;
  const bool two_blanks_before = pass.is_blank(i - 1) && pass.is_blank(i - 2);
  if (pass.line_class(i) == LineClass::Text && pass.is_blank(i + 1) && two_blanks_before &&
      pass.action(i) == LineAction::None) {
    pass.action(i) = LineAction::Heading;
    pass.action(i + 1) = LineAction::Skip;
  }
  if (pass.line_class(i) == LineClass::Short && two_blanks_before &&
      pass.action(i) == LineAction::None) {
    pass.action(i) = LineAction::Heading;
    if (pass.is_blank(i + 1)) pass.action(i + 1) = LineAction::Skip;
  }
}

// An indented line standing alone between blank lines is centred.
void mark_lone_preformatted(Pass& pass, int i) {
  if (pass.line_class(i) != LineClass::Preformatted || !pass.is_blank(i + 1) ||
      !pass.is_blank(i - 1)) {
    return;
  }
  if (pass.action(i) == LineAction::Title) {
    pass.action(i) = LineAction::CenteredTitle;
  } else if (pass.action(i) == LineAction::None) {
    pass.action(i) = LineAction::Centered;
  }
}

void mark_rule(Pass& pass, int i) {
  if (pass.line_class(i) == LineClass::Rule && pass.action(i) == LineAction::None) {
    pass.action(i) = LineAction::HorizontalRule;
  }
}

// A list opens on an item with at least two more items before its end. A list that follows a
// blank line runs across blank lines and other lines until a blank line before a text or short
// line; a list that follows another line ends at its first blank line. All items inside become
// list items, so lists never overlap: the ranges of the lists are disjoint and marking them is
// linear overall. An end line that already has an action gets no list closer; the list then
// stays open to the end of the page.
void mark_list(Pass& pass, int i) {
  if (!is_item(pass.line_class(i)) || pass.action(i) != LineAction::None) return;
  const Lookups& lookups = pass.lookups;
  const bool after_blank = i == 0 || pass.is_blank(i - 1);
  const int end =
      after_blank ? lookups.next_blank_before_text[at(i + 1)] : lookups.next_blank[at(i + 1)];
  const int items = lookups.items_before[at(end)] - lookups.items_before[at(i + 1)];
  if (items < ListMinFollowingItems) return;
  pass.action(i) = LineAction::ListOpen;
  if (pass.action(end) == LineAction::None) pass.action(end) = LineAction::ListClose;
  for (int j = i + 1; j < end; ++j) {
    if (is_item(pass.line_class(j)) && pass.action(j) == LineAction::None) {
      pass.action(j) = LineAction::ListItem;
    }
  }
}

// A preformatted line without an action of its own lies in a block that runs from the nearest
// blank line before it that may start one (line 0 when there is none) to the nearest blank
// line after it that may end one (the virtual line when there is none). A start that is the end
// of the block before joins the two blocks.
//
// The lines behind i change only here, at a block's start, so the nearest possible start is the
// top of a stack. Ahead of i, blocks have set nothing but ends, and a list closer is the only
// action that keeps a blank line from ending a block; lists never overlap, so at most the
// closer of the one list that reaches past i lies ahead, and one step past it finds the end.
void mark_block(Pass& pass, int i) {
  if (pass.line_class(i) != LineClass::Preformatted || pass.action(i) != LineAction::None) return;
  Lookups& lookups = pass.lookups;
  const bool has_start = lookups.block_start_count > 0;
  const int start = has_start ? lookups.block_starts[at(lookups.block_start_count - 1)] : 0;
  int end = lookups.next_blank[at(i + 1)];
  if (end < pass.n && !may_end_block(pass.action(end))) end = lookups.next_blank[at(end + 1)];
  assert(end == pass.n || may_end_block(pass.action(end)));

  if (pass.action(start) == LineAction::PreClose) {
    pass.action(start) = LineAction::PreContinue;
    if (has_start) --lookups.block_start_count;
  } else {
    pass.action(start) = LineAction::PreOpen;
  }
  pass.action(end) = LineAction::PreClose;
}

// Once its own step is over, a blank line behind the current one may start a block.
void remember_block_start(Pass& pass, int i) {
  if (i == 0 || !pass.is_blank(i) || !may_start_block(pass.action(i))) return;
  Lookups& lookups = pass.lookups;
  lookups.block_starts[at(lookups.block_start_count++)] = static_cast<std::int16_t>(i);
}

void append_line_number(std::string& out, int line) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, line);
  out.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

}  // namespace

void assign_actions(LineTables& tables) {
  const int line_count = tables.line_count;
  assert(line_count >= 0 && line_count <= MaxLines);
  for (int k = 0; k <= line_count; ++k) tables.actions[at(k)] = LineAction::None;
  Lookups lookups;
  Pass pass{tables, line_count, lookups};
  prepare_lookups(pass, lookups);
  // Each rule sees what the rules before it left, on this line and on the lines ahead.
  for (int i = 0; i < line_count; ++i) {
    mark_blank_line(pass, i);
    mark_title(pass, i);
    mark_heading(pass, i);
    mark_lone_preformatted(pass, i);
    mark_rule(pass, i);
    mark_list(pass, i);
    mark_block(pass, i);
    remember_block_start(pass, i);
  }
}

OpenBlocks check_list_nesting(const LineTables& tables, std::string& diagnostics) {
  const int line_count = tables.line_count;
  int depth = 0;
  for (int i = 0; i < line_count; ++i) {
    const LineAction action = tables.actions[at(i)];
    if (action == LineAction::ListOpen) ++depth;
    if (action == LineAction::ListClose) --depth;
    // The depth is not corrected, so one stray closer is reported on every line after it.
    if (depth < 0) {
      diagnostics.append(ExtraListCloseMessage);
      append_line_number(diagnostics, i);
    }
    if (depth == 0 && action == LineAction::ListItem) {
      diagnostics.append(StrayItemMessage);
      append_line_number(diagnostics, i);
    }
  }
  return {depth, tables.actions[at(line_count)] == LineAction::PreClose};
}

}  // namespace lumivert
