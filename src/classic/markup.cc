// Line markup: the HTML form of one line for its action.
#include "classic/markup.h"

#include <array>
#include <cassert>

#include "classic/links.h"

namespace lumivert {
namespace {

enum class Form {
  Unchanged,  // the line as it came
  Prefix,     // prefix, then the whole line
  Wrapped,    // prefix, the line without its line end, suffix (which ends the line)
  Append,     // the whole line, then suffix
  Replaced,   // prefix alone, the line dropped
};

struct Markup {
  LineAction action;
  Form form;
  std::string_view prefix;  // or the replacement
  std::string_view suffix;
};

// The opening tags of the wrapped forms carry one space after them, the closing tags none:
// "Annual Report\n" as a title becomes "<H1> Annual Report</H1>\n".
constexpr std::array<Markup, 13> MarkupRows{{
    {LineAction::None, Form::Unchanged, {}, {}},
    {LineAction::Paragraph, Form::Prefix, "\n<P>", {}},
    {LineAction::Title, Form::Wrapped, "<H1> ", "</H1>\n"},
    {LineAction::Centered, Form::Wrapped, "<CENTER> ", "</CENTER>\n"},
    {LineAction::ListClose, Form::Append, {}, "</DL>\n"},
    {LineAction::ListItem, Form::Prefix, "\n<DT>\n", {}},
    {LineAction::PreContinue, Form::Unchanged, {}, {}},
    {LineAction::HorizontalRule, Form::Replaced, "<HR>\n", {}},
    {LineAction::PreOpen, Form::Prefix, "\n<PRE>\n", {}},
    {LineAction::PreClose, Form::Append, {}, "\n</PRE>\n"},
    {LineAction::CenteredTitle, Form::Wrapped, "<CENTER><H1> ", "</H1></CENTER>\n"},
    {LineAction::ListOpen, Form::Prefix, "\n<DL>\n<DT>\n", {}},
    {LineAction::Heading, Form::Wrapped, "<H2> ", "</H2>\n"},
}};

// The rows by action value, from None (-1) to Heading (15). Skip has no row: such lines are
// dropped before markup, and one that arrives stays unchanged.
constexpr int FirstAction = static_cast<int>(LineAction::None);
constexpr int LastAction = static_cast<int>(LineAction::Heading);
using MarkupTable = std::array<Markup, LastAction - FirstAction + 1>;

constexpr MarkupTable make_markup_table() {
  MarkupTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = {
        static_cast<LineAction>(static_cast<int>(i) + FirstAction), Form::Unchanged, {}, {}};
  }
  for (const Markup& markup : MarkupRows) {
    table[static_cast<std::size_t>(static_cast<int>(markup.action) - FirstAction)] = markup;
  }
  return table;
}
constexpr MarkupTable MarkupByAction = make_markup_table();

// Every row has its place in the table, and none adds a link mark: a line without one needs
// no link step after markup either.
constexpr bool markup_rows_fit() {
  for (const Markup& markup : MarkupRows) {
    const int value = static_cast<int>(markup.action);
    if (value < FirstAction || value > LastAction) return false;
    for (const std::string_view text : {markup.prefix, markup.suffix}) {
      if (text.find_first_of(LinkMarks) != std::string_view::npos) return false;
    }
  }
  return true;
}
static_assert(markup_rows_fit());

// The rows and markup_keeps_line agree; Skip, without a row, stays unchanged.
constexpr bool table_keeps_the_lines_it_should() {
  for (const Markup& markup : MarkupRows) {
    if ((markup.form == Form::Unchanged) != markup_keeps_line(markup.action)) return false;
  }
  return markup_keeps_line(LineAction::Skip);
}
static_assert(table_keeps_the_lines_it_should());

const Markup& markup_for(LineAction action) {
  const int value = static_cast<int>(action);
  assert(value >= FirstAction && value <= LastAction);
  return MarkupByAction[static_cast<std::size_t>(value - FirstAction)];
}

}  // namespace

void apply_markup(std::string_view line, LineAction action, std::string& out) {
  assert(action != LineAction::Skip);
  const Markup& markup = markup_for(action);
  switch (markup.form) {
    case Form::Unchanged: out.append(line); return;
    case Form::Prefix:
      out.append(markup.prefix);
      out.append(line);
      return;
    case Form::Wrapped:
      // The suffix brings the line end, so the result holds exactly one, also for a last line
      // that had none.
      out.append(markup.prefix);
      out.append(line.substr(0, line.find('\n')));
      out.append(markup.suffix);
      return;
    case Form::Append:
      out.append(line);
      out.append(markup.suffix);
      return;
    case Form::Replaced: out.append(markup.prefix); return;
  }
}

}  // namespace lumivert
