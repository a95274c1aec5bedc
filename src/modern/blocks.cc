// The modern page's structure pass: one walk over the lines that keeps the open quotes, lists and
// text block, and decides each line from its own shape and a look at its neighbours. Every block
// written is consumed there and then, and a look ahead goes no further than the block it decides
// or a bounded number of lines, so the pass stays linear in the document.
#include "modern/blocks.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "common/ascii.h"
#include "modern/line_marks.h"
#include "modern/list_markers.h"
#include "modern/mail_header.h"
#include "modern/manual_page.h"
#include "modern/phrases.h"
#include "modern/title_line.h"

namespace lumivert {
namespace {

// --- Characters ---

constexpr std::uint32_t next_column(std::uint32_t column, char c) {
  return c == '\t' ? (column / 8 + 1) * 8 : column + 1;
}

bool ends_with_full_stop(std::string_view text) {
  return text.back() == '.';
}

// --- The walk ---

struct OpenList {
  char type;               // '*', '[', or a numbering
  char style;              // a numbered list's '.', ')' or '(', a bullet list's bullet
  std::uint32_t marker;    // the column of its markers
  std::uint32_t content;   // the column of its open item's text
  std::uint32_t next = 0;  // the number the next item is expected to have
};

enum class Leaf : std::uint8_t {
  None,
  ItemText,   // the text that follows an item's marker
  Paragraph,  // a paragraph, at the top or inside an item or quote
};

struct Walk {
  std::string_view doc;
  const std::vector<TextLine>& lines;
  std::vector<Block>& out;
  bool mail = false;
  bool outline = false;  // "** " lines make "*" lines headings, as in GNU NEWS files
  std::vector<OpenList> lists{};
  std::uint16_t quote = 0;  // open quotes
  Leaf leaf = Leaf::None;
  bool paragraph_alone = true;  // the open paragraph has a single line so far
  std::uint32_t paragraph_indent = 0;
  // The indentation of the text around, which code must pass by four columns: that of the last
  // paragraph's later lines, where the first line's own indentation is the paragraph's.
  std::uint32_t text_indent = 0;
  std::size_t blank_run = 1;  // blank lines just before the current one; the start counts as one
  std::size_t first_line = 0;
  bool title_open = true;  // the first line with text may still be the title
  bool has_title = false;
  bool signature = false;
  std::array<char, 4> underlines{};  // underline characters in the order met
  // The entries of the document's table of contents, sorted, and its first line and the line
  // after it.
  std::vector<std::string_view> contents{};
  std::size_t contents_start = 0;
  std::size_t contents_end = 0;
  std::size_t underline_count = 0;
  // The last run of text lines looked at for hand layout, and where its table begins (npos for
  // none); and where the table begins that ends the open paragraph.
  std::size_t run_start = 0;
  std::size_t run_end = 0;
  std::size_t run_table = 0;
  std::size_t table_from = std::string_view::npos;
  // A manual page: its running header and footer, which are no content (npos for none); the
  // indentation of its section's text, where terms stand; and whether the next block is the
  // synopsis.
  bool manual = false;
  std::size_t manual_header = std::string_view::npos;
  std::size_t manual_footer = std::string_view::npos;
  std::uint32_t section_base = 0;
  bool synopsis = false;
  std::size_t heading_end = std::string_view::npos;  // the last line of the last heading written

  bool at_top() const { return quote == 0 && !signature; }
};

void emit(Walk& w, BlockMark mark, std::uint32_t begin = 0, std::uint32_t end = 0,
          std::uint32_t number = 0, std::uint8_t level = 0, char type = 0) {
  w.out.push_back(Block{begin, end, number, mark, level, type});
}

void emit_text(Walk& w, const TextLine& line, std::uint32_t from) {
  emit(w, BlockMark::Line, from, line.last);
}

void close_leaf(Walk& w) {
  if (w.leaf == Leaf::Paragraph) {
    emit(w, BlockMark::ParagraphEnd);
    if (w.lists.empty() && w.quote == 0 && w.paragraph_alone) {
      w.text_indent = std::min(w.text_indent, w.paragraph_indent);
    }
  }
  w.leaf = Leaf::None;
}

// Closes the text block and every list past the first keep.
void close_lists(Walk& w, std::size_t keep) {
  close_leaf(w);
  while (w.lists.size() > keep) {
    emit(w, BlockMark::ItemEnd);
    emit(w, BlockMark::ListEnd);
    w.lists.pop_back();
  }
}

void set_quote(Walk& w, std::uint16_t depth) {
  close_lists(w, 0);
  for (; w.quote > depth; --w.quote) emit(w, BlockMark::QuoteEnd);
  for (; w.quote < depth; ++w.quote) emit(w, BlockMark::Quote);
}

void open_paragraph(Walk& w, const TextLine& line, std::size_t table) {
  w.table_from = table;
  emit(w, BlockMark::Paragraph);
  emit_text(w, line, line.text);
  w.leaf = Leaf::Paragraph;
  w.paragraph_alone = true;
  w.paragraph_indent = line.indent;
}

// A heading from line i on, its text from from; the lines after the first are whole.
void write_heading(Walk& w, int level, std::size_t i, std::uint32_t from, std::size_t lines = 1) {
  close_lists(w, 0);
  const auto depth = static_cast<std::uint8_t>(std::min(level, 6));
  emit(w, BlockMark::Heading, 0, 0, 0, depth);
  emit_text(w, w.lines[i], from);
  for (std::size_t k = 1; k < lines; ++k) emit_text(w, w.lines[i + k], w.lines[i + k].text);
  emit(w, BlockMark::HeadingEnd, 0, 0, 0, depth);
  w.heading_end = i + lines - 1;
}

// The heading level of an underline character: the first one met is <h2>, the next new one <h3>.
int underline_level(Walk& w, char c) {
  const auto known = w.underlines.begin() + static_cast<std::ptrdiff_t>(w.underline_count);
  const auto found = std::find(w.underlines.begin(), known, c);
  if (found == known) w.underlines[w.underline_count++] = c;
  return 2 + static_cast<int>(found - w.underlines.begin());
}

// The previous and the next line with text, across blank lines but no page break; npos for none.
std::size_t previous_text_line(const Walk& w, std::size_t i) {
  while (i-- > w.first_line) {
    if (w.lines[i].kind == LineKind::Text) return i;
    if (w.lines[i].kind == LineKind::PageBreak) break;
  }
  return std::string_view::npos;
}

std::size_t next_text_line(const Walk& w, std::size_t i) {
  while (++i < w.lines.size()) {
    if (w.lines[i].kind == LineKind::Text) return i;
    if (w.lines[i].kind == LineKind::PageBreak) break;
  }
  return std::string_view::npos;
}

// Whether line i+1 underlines line i: of a similar length, under text that may be a heading.
bool is_underlined(const Walk& w, std::size_t i, char* c = nullptr) {
  if (i + 1 >= w.lines.size()) return false;
  const TextLine& line = w.lines[i];
  const TextLine& under = w.lines[i + 1];
  std::size_t length = 0;
  const char mark = underline_char(w.doc, under, length);
  if (mark == 0 || line.quote != 0 || under.quote != 0 || !may_be_underlined(w.doc, line)) {
    return false;
  }
  const std::string_view text = text_of(w.doc, line);
  const std::size_t width = width_of(text);
  if (length * 2 + 3 < width || length > width * 2 + 3) return false;
  // "Don't feel bad: almost everyone gets it wrong at first." over a rule is a sentence.
  if (ends_with_full_stop(text) && !is_title_case(text)) return false;
  if (c != nullptr) *c = mark;
  return true;
}

// --- Numbers next to each other ---

// The number an item with marker m has as the next item of list, if it may be one.
std::optional<std::uint32_t> sibling_number(const OpenList& list, const Marker& m) {
  if (list.type == '*') {
    const bool same = m.kind == MarkerKind::Bullet && m.style == list.style;
    return same ? std::optional<std::uint32_t>(0) : std::nullopt;
  }
  if (list.type == '[')
    return m.kind == MarkerKind::Term ? std::optional<std::uint32_t>(0) : std::nullopt;
  if (m.kind != MarkerKind::Number || m.style != list.style) return {};
  if (list.type == '1') return m.type == '1' ? std::optional<std::uint32_t>(m.value) : std::nullopt;
  const bool same_case = is_lower_numbering(list.type) == is_lower_numbering(m.type);
  if (!same_case || m.type == '1') return {};
  if (list.type == 'a' || list.type == 'A') {
    return m.type == list.type ? std::optional<std::uint32_t>(m.value) : std::nullopt;
  }
  return m.roman != 0 ? std::optional<std::uint32_t>(m.roman) : std::nullopt;
}

// Whether the numbered line i, which may stand as a heading, is rather an item of a list: the
// item before or after it has the number next to its own, or the next line with text is indented
// to its text and so continues it.
bool is_list_number(const Walk& w, std::size_t i, const Marker& m) {
  const std::uint32_t own = m.type == '1' || m.roman == 0 ? m.value : m.roman;
  const auto neighbour = [&](std::size_t k, std::uint32_t expected) {
    if (k == std::string_view::npos) return false;
    const TextLine& line = w.lines[k];
    const Marker other = read_marker(w.doc, line);
    if (other.kind != MarkerKind::Number || other.style != m.style) return false;
    if (line.indent + 1 < w.lines[i].indent || line.indent > w.lines[i].indent + 1) return false;
    const std::uint32_t value = m.type == '1' || m.roman == 0 ? other.value : other.roman;
    return value == expected;
  };
  const std::size_t next = next_text_line(w, i);
  if (next != std::string_view::npos && w.lines[next].indent >= m.content) return true;
  return neighbour(next, own + 1) || (own > 0 && neighbour(previous_text_line(w, i), own - 1));
}

// --- Headings ---

// "1. Introduction" alone on line i over text set in, with "1.1 Scope" at the margin below: a
// chapter whose first section follows within a bounded number of lines, and so a heading a level
// above its sections rather than the first item of a list.
bool heads_sections(const Walk& w, std::size_t i, const Marker& m) {
  constexpr std::size_t MaxChapterLead = 60;  // lines before its first section
  if (m.type != '1' || i + 1 >= w.lines.size() || w.lines[i + 1].kind == LineKind::Text) {
    return false;
  }
  const std::string_view own = text_of(w.doc, w.lines[i]);
  const std::string_view number = own.substr(0, own.find('.') + 1);  // "1."
  const std::size_t stop = std::min(w.lines.size(), i + MaxChapterLead);
  for (std::size_t k = i + 1; k < stop; ++k) {
    const TextLine& line = w.lines[k];
    if (line.kind == LineKind::PageBreak) return false;
    if (line.kind != LineKind::Text || line.indent > w.lines[i].indent) continue;
    const std::string_view text = text_of(w.doc, line);
    // "1.1 Scope", "1.1. Scope"; any other line at the margin ends the chapter's lead.
    return text.size() > number.size() + 2 && text.starts_with(number) &&
           text[number.size()] == '1' &&
           (text[number.size() + 1] == ' ' || text[number.size() + 1] == '.');
  }
  return false;
}

// The level of a numbered section heading on line i: "1. Introduction" and "IV. Results" <h2>,
// "2.3 Scope" <h3>, "2.3.1 Terms" <h4>; "Appendix A" <h2>. Not when it is an item of a list,
// nor a sentence (ending with a full stop, unless its words are capitalized as a title's).
std::optional<int> numbered_level(const Walk& w, std::size_t i, const Marker& m) {
  const std::string_view text = text_of(w.doc, w.lines[i]);
  if (!is_digit(text.front()) && !is_upper(text.front())) return {};
  if (width_of(text) > 72) return {};
  if (ends_with_full_stop(text)) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos || !is_title_case(text.substr(space + 1))) return {};
  }
  if (is_section_name(text)) return 2;
  std::size_t k = 0;
  int depth = 0;
  bool dotted = false;
  if (is_digit(text.front())) {
    for (;;) {
      const std::size_t start = k;
      while (k < text.size() && is_digit(text[k])) ++k;
      if (k - start > 3) return {};
      ++depth;
      if (k == text.size() || text[k] != '.') break;
      ++k;
      dotted = true;
      if (k == text.size() || !is_digit(text[k])) break;
    }
    // "3 eggs" is no heading: a single number needs its full stop.
    if (depth == 1 && !dotted) return {};
    if (k == text.size() || !is_blank_byte(text[k])) return {};
    while (is_blank_byte(text[k])) ++k;
  } else if (m.kind == MarkerKind::Number && m.style == '.' && m.roman != 0 &&
             is_upper(text.front())) {
    k = m.text - w.lines[i].text;
    depth = 1;
  } else {
    return {};
  }
  if (!is_letter(text[k]) && !is_high(text[k])) return {};
  // Only "1." and "IV." are also list numbers; "2.3" is not, nor a chapter over its sections.
  if (m.kind == MarkerKind::Number && m.style == '.' && !heads_sections(w, i, m) &&
      is_list_number(w, i, m)) {
    return {};
  }
  return depth + 1;
}

struct HeadingPlace {
  int level;
  std::uint32_t from;        // where its text begins
  std::size_t lines = 1;     // lines in capitals may stack
  bool owns_indent = false;  // the text below it is indented as a whole, and is no code
};

// "GNU GENERAL PUBLIC LICENSE" over "TERMS AND CONDITIONS": how many lines in capitals, up to
// three, follow from line i and end before a blank line; 0 for none.
std::size_t capital_lines(const Walk& w, std::size_t i) {
  // Most lines show a lower-case letter at once.
  const std::string_view first = text_of(w.doc, w.lines[i]);
  if (is_lower(first[0]) || (first.size() > 1 && is_lower(first[1]))) return 0;
  std::size_t count = 0;
  for (; count < 3 && i + count < w.lines.size(); ++count) {
    const TextLine& line = w.lines[i + count];
    if (line.kind != LineKind::Text || line.quote != 0 || line.laid_out ||
        !is_all_caps(text_of(w.doc, line)) || read_marker(w.doc, line).kind != MarkerKind::None) {
      break;
    }
  }
  const std::size_t end = i + count;
  return end == w.lines.size() || w.lines[end].kind != LineKind::Text ? count : 0;
}

// "## Getting Started": a Markdown heading, one to six "#" and a space before its text, at the
// left margin; the level is the number of "#", from <h2> on. 0 for none.
int hash_level(std::string_view text, const TextLine& line) {
  if (line.indent > 1 || text.front() != '#') return 0;
  const std::size_t hashes = text.find_first_not_of('#');
  // A line of "#" alone (npos) has more than six too.
  if (hashes > 6 || !is_blank_byte(text[hashes])) return 0;
  return std::max(static_cast<int>(hashes), 2);
}

// Where the text of a Markdown heading begins after its marks; 0 when it has none.
std::size_t hash_text(std::string_view text) {
  const std::size_t from = text.find_first_not_of(" \t", text.find_first_not_of('#'));
  return from == std::string_view::npos ? 0 : from;
}

// "xz-utils (5.4.1-0.2) unstable; urgency=medium": the first line of an entry of a Debian
// package's change log, at the left margin.
bool is_changelog_entry(std::string_view text, const TextLine& line) {
  if (line.indent != 0) return false;
  const std::size_t open = text.find(" (");
  if (open == 0 || open == std::string_view::npos ||
      text.substr(0, open).find(' ') != std::string_view::npos) {
    return false;
  }
  const std::size_t close = text.find(") ", open);
  const std::size_t semicolon = text.find("; urgency=", open);
  return close != std::string_view::npos && semicolon != std::string_view::npos &&
         close < semicolon;
}

// The length of the date a GNU change log's entry begins with: "2022-02-04" or, as date(1)
// writes it, "Wed Nov 27 11:54:17 GMT 2013"; 0 for none.
std::size_t changelog_date_length(std::string_view text) {
  const auto digits = [&](std::size_t at, std::size_t count) {
    if (at + count > text.size()) return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at),
                       text.begin() + static_cast<std::ptrdiff_t>(at + count), is_digit);
  };
  if (digits(0, 4) && text.size() > 10 && text[4] == '-' && digits(5, 2) && text[7] == '-' &&
      digits(8, 2)) {
    return 10;
  }
  // "Wed Nov 27 11:54:17 ", "Mon Dec  9 00:49:22 ", then the zone perhaps and the year.
  if (text.size() < 24 || !is_upper(text[0]) || !is_upper(text[4]) || text[3] != ' ' ||
      text[7] != ' ' || !digits(11, 2) || text[13] != ':' || !digits(14, 2) || text[16] != ':' ||
      !digits(17, 2) || text[19] != ' ') {
    return 0;
  }
  std::size_t k = 20;
  while (k < text.size() && is_upper(text[k])) ++k;
  if (k > 20 && k < text.size() && text[k] == ' ') ++k;
  return digits(k, 4) ? k + 4 : 0;
}

// "2022-04-27  Sebastian Huber  <sebastian.huber@embedded-brains.de>", "Mon Jul  8 03:00:20 BST
// 2013  Colin Watson  <cjwatson@debian.org>": the line of a GNU change log that heads an entry,
// at the left margin, the date then two spaces and a name. Returns how many lines it takes:
// further authors may stand below, aligned with the first; 0 for none.
std::size_t changelog_author_lines(const Walk& w, std::size_t i) {
  constexpr std::size_t MaxAuthors = 4;
  const TextLine& line = w.lines[i];
  if (line.indent != 0 || (!is_digit(w.doc[line.text]) && !is_upper(w.doc[line.text]))) return 0;
  const std::string_view text = text_of(w.doc, line);
  const std::size_t date = changelog_date_length(text);
  if (date == 0 || text.size() < date + 3 || text.substr(date, 2) != "  " ||
      !(is_letter(text[date + 2]) || is_high(text[date + 2]))) {
    return 0;
  }
  std::size_t count = 1;
  while (count < MaxAuthors && i + count < w.lines.size()) {
    const TextLine& next = w.lines[i + count];
    const std::string_view more = text_of(w.doc, next);
    if (next.kind != LineKind::Text || next.indent < date || more.back() != '>' ||
        more.find('@') == std::string_view::npos || more.find("  <") == std::string_view::npos) {
      break;
    }
    ++count;
  }
  return count;
}

// Whether line i, after the table of contents, is one of its entries.
bool is_listed(const Walk& w, std::size_t i) {
  return i >= w.contents_end &&
         std::binary_search(w.contents.begin(), w.contents.end(), text_of(w.doc, w.lines[i]));
}

// "User-visible changes in version 2.5:", "Noteworthy changes in release 3.8 (2021-08-01)": a
// short line, no sentence, that names a version or release by its number.
bool is_release_heading(std::string_view text) {
  if (width_of(text) > 72 || ends_with_full_stop(text)) return false;
  // "version 1.34 (2023-05-01)": a NEWS file's newest entry, worded as the older ones.
  if (!is_upper(text.front())) {
    return (text.starts_with("version ") || text.starts_with("release ")) && text.size() > 8 &&
           is_digit(text[8]);
  }
  // "Major changes in 4.4 (2022-10-31)", "Changes in Wget 1.19.5": changes in a release named by
  // its number, whatever comes before the number.
  for (const std::string_view lead : {"changes in ", "Changes in ", "changes between "}) {
    const std::size_t at = text.find(lead);
    if (at != std::string_view::npos && (at == 0 || text[at - 1] == ' ') &&
        text.find_first_of("0123456789", at) != std::string_view::npos) {
      return true;
    }
  }
  for (const std::string_view word : {"version ", "release ", "Version ", "Release "}) {
    for (std::size_t at = text.find(word); at != std::string_view::npos;
         at = text.find(word, at + 1)) {
      const std::size_t next = at + word.size();
      const bool own_word = at == 0 || text[at - 1] == ' ';
      if (own_word && next < text.size() && is_digit(text[next])) return true;
    }
  }
  return false;
}

// "Why does ps get signal 17?", "Q:  Why is liblzma named liblzma ...\n    Shouldn't it be
// libxz?": a question of up to three lines at the left margin, standing between blank lines,
// whose answer follows indented or after "A:". 0 for none.
std::size_t question_lines(const Walk& w, std::size_t i) {
  const TextLine& first = w.lines[i];
  if (first.indent != 0 || first.laid_out) return 0;
  std::size_t count = 0;
  while (count < 3 && i + count < w.lines.size() && w.lines[i + count].kind == LineKind::Text &&
         w.lines[i + count].quote == first.quote) {
    ++count;
  }
  const std::size_t end = i + count;
  if (end < w.lines.size() && w.lines[end].kind == LineKind::Text) return 0;
  if (text_of(w.doc, w.lines[end - 1]).back() != '?') return 0;
  for (std::size_t k = i + 1; k < end; ++k) {
    if (w.lines[k].indent == 0) return 0;  // a paragraph that ends with a question
  }
  const std::size_t answer = next_text_line(w, end - 1);
  if (answer == std::string_view::npos) return 0;
  const std::string_view said = text_of(w.doc, w.lines[answer]);
  const bool labelled = said.starts_with("A:") && text_of(w.doc, first).starts_with("Q:");
  return labelled || w.lines[answer].indent > 0 ? count : 0;
}

// Whether the "*" line i of an outline heads a part of it: a single line that is no sentence,
// over indented text or a line of more stars.
bool heads_outline_part(const Walk& w, std::size_t i, std::size_t stars, bool after) {
  if (!after || ends_with_full_stop(text_of(w.doc, w.lines[i]))) return false;
  // "* Changes in Wget 1.19.5" over its "* Fix ..." entries.
  const std::string_view own = text_of(w.doc, w.lines[i]);
  if (stars == 1 && is_release_heading(own.substr(own.find_first_not_of("* \t")))) return true;
  const std::size_t next = next_text_line(w, i);
  if (next == std::string_view::npos) return false;
  const TextLine& below = w.lines[next];
  const std::string_view text = text_of(w.doc, below);
  if (below.indent != 0) return true;
  if (text.front() != '*') return false;
  const std::size_t its_stars = text.find_first_not_of('*');
  return its_stars == std::string_view::npos || !is_blank_byte(text[its_stars]) ||
         its_stars > stars;
}

// Whether the lines from line i stand further right than the text before and after them: an
// example set off from the text rather than a heading.
bool is_set_off(const Walk& w, std::size_t i, std::size_t lines) {
  const std::uint32_t indent = w.lines[i].indent;
  const std::size_t before = previous_text_line(w, i);
  const std::size_t after = next_text_line(w, i + lines - 1);
  return before != std::string_view::npos && after != std::string_view::npos &&
         indent > w.lines[before].indent && indent > w.lines[after].indent;
}

// "PRE(sys_time)", "  {", "import foo;", "$ f=/proc/cmdline; cp $f k", "diff -a <(printf '\r')": a
// line that shows the marks of code or of a command rather than of a sentence.
bool is_code_like(std::string_view text) {
  if (std::string_view("{}#$").find(text.front()) != std::string_view::npos) return true;
  if (std::string_view(";{}").find(text.back()) != std::string_view::npos) return true;
  for (const std::string_view mark : {"();", "<(", " | ", "&&", "->", "==", " = ", "::", "/*"}) {
    if (text.find(mark) != std::string_view::npos) return true;
  }
  // "PRE_MEM_READ( ... )": a call, its name right before its parenthesis.
  const std::size_t open = text.find('(');
  return text.back() == ')' && open != std::string_view::npos && open > 0 &&
         (is_letter(text[open - 1]) || is_digit(text[open - 1]) || text[open - 1] == '_') &&
         !text.ends_with(".)");
}

// Whether the lines from line i to the next blank line read as wrapped prose rather than code:
// words mostly, five a line or more on the whole, and no line marked as code.
bool reads_as_prose(const Walk& w, std::size_t i) {
  constexpr std::size_t MaxLines = 100;
  std::size_t texts = 0;
  std::size_t words = 0;
  std::size_t prose = 0;
  std::size_t bytes = 0;
  for (std::size_t k = i; k < w.lines.size() && k < i + MaxLines; ++k) {
    const TextLine& line = w.lines[k];
    if (line.kind != LineKind::Text || line.quote != w.lines[i].quote ||
        line.indent != w.lines[i].indent) {
      break;
    }
    const std::string_view text = text_of(w.doc, line);
    if (line.laid_out || is_code_like(text)) return false;
    ++texts;
    ++words;
    bytes += text.size();
    for (const char c : text) {
      words += c == ' ' ? 1U : 0U;
      prose += is_letter(c) || is_high(c) || c == ' ' ||
                       std::string_view(",.'\"?!()-:;/").find(c) != std::string_view::npos
                   ? 1U
                   : 0U;
    }
  }
  return texts > 0 && words >= 5 * texts && prose * 20 >= bytes * 19;
}

// "  Has your bug report been filed already?" over "   You should check to see if": a line
// alone left of the section text below it, as web pages dumped to text and READMEs indented
// section by section set their titles. The text below reads as prose, or is such a title itself
// (a chapter's title over its first section's); the text above, if any, stands further right
// too or is a heading. No sentence, nothing introduced.
bool is_outdented_title(const Walk& w, std::size_t i) {
  constexpr int MaxTitles = 3;  // titles stacked over one text
  std::size_t k = i;
  for (int titles = 0;; ++titles) {
    const TextLine& line = w.lines[k];
    const std::string_view text = text_of(w.doc, line);
    // "--with-builtin-regex    use mawk's own engine" is a term beside its description.
    if (titles == MaxTitles || line.laid_out || width_of(text) > 72 ||
        (!is_upper(text.front()) && !is_digit(text.front())) ||
        text.find("   ") != std::string_view::npos ||
        std::string_view(".,;:").find(text.back()) != std::string_view::npos ||
        (k + 1 < w.lines.size() && w.lines[k + 1].kind == LineKind::Text)) {
      return false;
    }
    const std::size_t next = next_text_line(w, k);
    if (next == std::string_view::npos || w.lines[next].indent <= line.indent ||
        w.lines[next].quote != line.quote) {
      return false;
    }
    const bool paragraph = next + 1 < w.lines.size() && w.lines[next + 1].kind == LineKind::Text;
    if (paragraph || titles + 1 == MaxTitles) {
      if (!reads_as_prose(w, next)) return false;
      break;
    }
    if (reads_as_prose(w, next) && text_of(w.doc, w.lines[next]).back() == '.') break;
    k = next;
  }
  const std::size_t before = previous_text_line(w, i);
  return before == std::string_view::npos || before == w.heading_end ||
         w.lines[before].indent > w.lines[i].indent;
}

// "Definitions", "Building the Tools": a short line in title case alone between blank lines, over
// a paragraph of several lines of prose or a list at its indentation or further in, with a single
// blank line before it as well as two. No sentence, question or exclamation, no address.
bool is_bare_title(const Walk& w, std::size_t i) {
  constexpr std::size_t MaxTitleWidth = 50;
  const TextLine& line = w.lines[i];
  const std::string_view text = text_of(w.doc, line);
  if (width_of(text) > MaxTitleWidth || !is_title_case(text) ||
      std::string_view(".,;:!?").find(text.back()) != std::string_view::npos ||
      text.find_first_of("@<>") != std::string_view::npos ||
      text.find("://") != std::string_view::npos) {
    return false;
  }
  const std::size_t next = next_text_line(w, i);
  if (next == std::string_view::npos || w.lines[next].indent < line.indent ||
      w.lines[next].quote != line.quote) {
    return false;
  }
  // "Thomas Moor" over "Harbour Master" / "Old Pier" is a name over its address.
  const bool paragraph = next + 1 < w.lines.size() && w.lines[next + 1].kind == LineKind::Text;
  return (paragraph && reads_as_prose(w, next)) ||
         read_marker(w.doc, w.lines[next]).kind != MarkerKind::None;
}

// The heading line i is, when it stands where a heading stands: between blank lines (a "*"
// line of an outline and a short line after two blank lines need only those before).
std::optional<HeadingPlace> lone_heading(const Walk& w, std::size_t i, const Marker& m) {
  const TextLine& line = w.lines[i];
  const std::string_view text = text_of(w.doc, line);
  // The entries of a table of contents are no headings themselves.
  if (w.blank_run == 0 || (i >= w.contents_start && i < w.contents_end)) return {};
  const bool after = i + 1 == w.lines.size() || w.lines[i + 1].kind != LineKind::Text;
  if (w.outline && line.indent == 0 && text.front() == '*') {
    // "* * *" is no heading of an outline.
    const std::size_t stars = text.find_first_not_of('*');
    const bool words = text.find_first_not_of("-=*_ \t") != std::string_view::npos;
    if (stars != std::string_view::npos && is_blank_byte(text[stars]) && words &&
        heads_outline_part(w, i, stars, after)) {
      const std::size_t from = text.find_first_not_of(" \t", stars);
      return HeadingPlace{static_cast<int>(std::min<std::size_t>(stars, 5)) + 1,
                          line.text + static_cast<std::uint32_t>(from)};
    }
  }
  if (const int level = hash_level(text, line); level > 0 && after) {
    if (const std::size_t from = hash_text(text); from != 0) {
      return HeadingPlace{level, line.text + static_cast<std::uint32_t>(from)};
    }
  }
  if (const std::size_t lines = changelog_author_lines(w, i); lines > 0) {
    return HeadingPlace{2, line.text, lines, true};
  }
  if (line.laid_out) return {};
  // "1.1. How do you pronounce it?" right over its answer, as FAQs number their questions.
  if (after || (text.back() == '?' && m.kind == MarkerKind::None)) {
    if (const auto level = numbered_level(w, i, m); level && (after || *level > 2)) {
      return HeadingPlace{*level, line.text};
    }
  }
  if (after) {
    if (is_changelog_entry(text, line) || is_release_heading(text) || is_listed(w, i)) {
      return HeadingPlace{2, line.text};
    }
  }
  if (const std::size_t lines = question_lines(w, i); lines > 0 && m.kind == MarkerKind::None) {
    return HeadingPlace{2, line.text, lines};
  }
  // "CPPFLAGS=-DPNG_NO_FLOATING_ARITHMETIC", "int knob(void);", "depth = 3": a command or a
  // definition between blank lines is no heading, in capitals or centred as it may be.
  if (is_code_like(text) || text.find('=') != std::string_view::npos) return {};
  if (after) {
    if (m.kind != MarkerKind::None) return {};
    if (is_centered(line, text)) return HeadingPlace{2, line.text};
  }
  if (const std::size_t lines = capital_lines(w, i); lines > 0) {
    if (!is_set_off(w, i, lines) || is_centered(line, text)) {
      return HeadingPlace{2, line.text, lines};
    }
  }
  if (after && m.kind == MarkerKind::None && is_outdented_title(w, i)) {
    return HeadingPlace{2, line.text, 1, true};
  }
  if (after && m.kind == MarkerKind::None && i >= w.first_line + 2 && is_bare_title(w, i)) {
    return HeadingPlace{2, line.text};
  }
  // The classic page's heading: from the fifth line on, a line after two blank lines that
  // stands alone or is short, and introduces nothing ("Authors:" over a list, a term over its
  // indented description) and runs on to nothing ("Hi all," over a letter).
  if (m.kind != MarkerKind::None || w.blank_run < 2 || i < w.first_line + 4 || line.indent >= 7 ||
      ends_with_full_stop(text) || line.colon || text.back() == ',') {
    return {};
  }
  if (after) return HeadingPlace{2, line.text};
  if (width_of(text) <= 28 && w.lines[i + 1].indent <= line.indent) {
    return HeadingPlace{2, line.text};
  }
  return {};
}

// --- Blocks of several lines ---

void emit_code_line(Walk& w, const TextLine& line, std::uint32_t from, std::uint32_t remove) {
  std::uint32_t column = 0;
  std::uint32_t k = from;
  std::uint8_t pad = 0;
  while (column < remove && k < line.end) {
    const char c = w.doc[k];
    if (c == ' ') {
      ++column;
    } else if (c == '\t') {
      const std::uint32_t next = next_column(column, c);
      if (next > remove) pad = static_cast<std::uint8_t>(next - remove);
      column = std::min(next, remove);
    } else {
      break;
    }
    ++k;
  }
  emit(w, BlockMark::Line, k, line.end, 0, pad);
}

// Whether line i, indented past the text around, begins code rather than indented prose: not
// a lone address ("    http://www.apache.org/licenses/LICENSE-2.0"), and not wrapped sentences
// (a FAQ's answers or a history indented as a whole): lines of words, most of them long or of
// five words or more, the last one ending a sentence.
bool is_code_block(const Walk& w, std::size_t i, std::uint32_t threshold) {
  std::size_t texts = 0;
  std::size_t long_lines = 0;
  std::size_t prose = 0;  // bytes of letters, spaces and the punctuation of prose
  std::size_t words = 0;
  std::size_t bytes = 0;
  std::string_view last;
  for (std::size_t k = i; k < w.lines.size(); ++k) {
    const TextLine& line = w.lines[k];
    if (line.kind != LineKind::Text || line.quote != w.quote || line.indent < threshold) break;
    const std::string_view text = text_of(w.doc, line);
    ++texts;
    long_lines += width_of(text) >= 45 ? 1U : 0U;
    bytes += text.size();
    for (const char c : text) {
      const bool of_prose = is_letter(c) || is_high(c) || c == ' ' ||
                            std::string_view(",.'\"?!()-").find(c) != std::string_view::npos;
      prose += of_prose ? 1U : 0U;
      words += c == ' ' ? 1U : 0U;
    }
    ++words;
    last = text;
  }
  if (texts == 1 && last.find(' ') == std::string_view::npos &&
      (last.starts_with("http://") || last.starts_with("https://") || last.starts_with("ftp://"))) {
    return false;
  }
  const bool sentence = last.back() == '.' || last.back() == '?' || last.back() == '!';
  const bool wordy = long_lines * 2 > texts || words >= 5 * texts;
  return !(sentence && wordy && prose * 20 >= bytes * 19);
}

// Whether line i, set in by two columns or more past the text around (threshold) but less than
// code's four, begins code: lines that read as no prose (is_code_block) and are marked as code in
// half their lines or more, or end no sentence and are introduced by a line that ends with ":" or
// "e.g.,", or are short and stand between blank lines inside a sentence that goes on below them
// ("the Python statement" / "  import foo" / "should import the module"). A paragraph whose
// first line alone is set in goes on right below it, and is none.
bool is_set_in_code(const Walk& w, std::size_t i, std::uint32_t threshold) {
  constexpr std::size_t MaxInlineLines = 3;
  const std::size_t before = previous_text_line(w, i);
  if (before == std::string_view::npos) return false;
  const std::string_view lead = text_of(w.doc, w.lines[before]);
  const bool introduced = w.lines[before].colon || lead.ends_with("e.g.,");
  std::size_t texts = 0;
  std::size_t marked = 0;
  std::size_t k = i;
  for (; k < w.lines.size() && w.lines[k].kind == LineKind::Text && w.lines[k].quote == w.quote &&
         w.lines[k].indent >= threshold;
       ++k) {
    ++texts;
    marked += is_code_like(text_of(w.doc, w.lines[k])) ? 1U : 0U;
  }
  if (texts == 0 || !is_code_block(w, i, threshold)) return false;
  if (marked * 2 >= texts) return true;
  const bool glued = k < w.lines.size() && w.lines[k].kind == LineKind::Text;
  const char last = text_of(w.doc, w.lines[k - 1]).back();
  const bool sentence = last == '.' || last == '?' || last == '!';
  if (glued || sentence) return false;
  if (introduced) return true;
  const char end = lead.back();
  const std::size_t after = next_text_line(w, k - 1);
  return texts <= MaxInlineLines && end != '.' && end != '?' && end != '!' && end != ':' &&
         after != std::string_view::npos && is_lower(w.doc[w.lines[after].text]) &&
         w.lines[after].indent < threshold;
}

// Indented code from line i: its lines indented to threshold or more and the blank lines between
// them, less their common indentation. When most of its lines are laid out by hand it is a
// table rather, kept as it stands.
std::size_t write_code(Walk& w, std::size_t i, std::uint32_t threshold) {
  close_leaf(w);
  std::size_t end = i + 1;
  std::uint32_t common = w.lines[i].indent;
  std::size_t texts = 0;
  std::size_t laid_out = 0;
  for (std::size_t k = i; k < w.lines.size(); ++k) {
    const TextLine& line = w.lines[k];
    if (line.kind == LineKind::PageBreak || line.quote != w.quote) break;
    if (line.kind == LineKind::Blank) continue;
    if (line.indent < threshold) break;
    common = std::min(common, line.indent);
    ++texts;
    laid_out += line.laid_out ? 1 : 0;
    end = k + 1;
  }
  const bool table = laid_out * 2 >= texts;
  emit(w, table ? BlockMark::Preformatted : BlockMark::Code);
  for (std::size_t k = i; k < end; ++k) {
    const TextLine& line = w.lines[k];
    if (table) {
      emit(w, BlockMark::Line, body_of(w.doc, line), line.end);
    } else if (line.kind == LineKind::Blank) {
      emit(w, BlockMark::Line, line.end, line.end);
    } else {
      emit_code_line(w, line, body_of(w.doc, line), common);
    }
  }
  emit(w, table ? BlockMark::PreformattedEnd : BlockMark::CodeEnd);
  return end;
}

// Fenced code: the lines up to the closing fence as they stand, less the fence's indentation.
std::size_t write_fence(Walk& w, std::size_t i, const Fence& fence) {
  close_leaf(w);
  emit(w, BlockMark::Code, fence.language, fence.language_end);
  std::size_t k = i + 1;
  for (; k < w.lines.size() && !closes_fence(w.doc, w.lines[k], fence); ++k) {
    const TextLine& line = w.lines[k];
    emit_code_line(w, line, line.start, line.quote == 0 ? fence.indent : 0);
  }
  emit(w, BlockMark::CodeEnd);
  return std::min(k + 1, w.lines.size());
}

// Where the table begins in the run of text lines from line i: its first line laid out by hand,
// or the head over a rule between two lines that underlines neither; npos for none. The lines
// before it are text ("The columns:" above a table).
std::size_t table_start(Walk& w, std::size_t i) {
  if (i < w.run_start || i >= w.run_end) {
    const std::uint16_t quote = w.lines[i].quote;
    w.run_start = i;
    w.run_table = std::string_view::npos;
    std::size_t k = i;
    for (; k < w.lines.size() && w.lines[k].kind == LineKind::Text && w.lines[k].quote == quote;
         ++k) {
      if (w.run_table != std::string_view::npos) continue;
      const TextLine& line = w.lines[k];
      const bool between = k > i && k + 1 < w.lines.size() && w.lines[k + 1].kind == LineKind::Text;
      const bool rule = between && (line.lead & LeadRule) != 0 && is_rule(w.doc, line);
      if (line.laid_out) w.run_table = k;
      if (rule && !is_underlined(w, k - 1)) w.run_table = k - 1;
    }
    w.run_end = k;
  }
  return w.run_table;
}

// The run of text lines from line i, as it stands.
std::size_t write_preformatted(Walk& w, std::size_t i) {
  close_leaf(w);
  emit(w, BlockMark::Preformatted);
  std::size_t k = i;
  for (; k < w.lines.size() && w.lines[k].kind == LineKind::Text &&
         w.lines[k].quote == w.lines[i].quote;
       ++k) {
    emit(w, BlockMark::Line, body_of(w.doc, w.lines[k]), w.lines[k].end);
  }
  emit(w, BlockMark::PreformattedEnd);
  return k;
}

// "    README              This file" / "    INSTALL             Installation instructions":
// an aligned table set in a little inside the text, its rows in groups split by blank lines.
// The end of the groups from line i on, each set in at least as far as line i and laid out by
// hand in half its lines at that column or more; i when the first group is not.
std::size_t aligned_table_end(const Walk& w, std::size_t i) {
  const std::uint32_t indent = w.lines[i].indent;
  std::size_t end = i;
  std::size_t k = i;
  while (k < w.lines.size()) {
    std::size_t texts = 0;
    std::size_t laid_out = 0;
    std::size_t g = k;
    for (; g < w.lines.size() && w.lines[g].kind == LineKind::Text && w.lines[g].quote == w.quote &&
           w.lines[g].indent >= indent;
         ++g) {
      // Lines further in go on with a row's last column.
      if (w.lines[g].indent > indent) continue;
      ++texts;
      laid_out += w.lines[g].laid_out ? 1U : 0U;
    }
    // A group begins at the table's column and stands alone between blank lines.
    if (texts == 0 || laid_out * 2 < texts || w.lines[k].indent != indent ||
        (g < w.lines.size() && w.lines[g].kind == LineKind::Text)) {
      break;
    }
    end = g;
    k = g;
    while (k < w.lines.size() && w.lines[k].kind == LineKind::Blank) ++k;
  }
  return end;
}

// The aligned table from line i to end, as it stands, blank lines between its groups kept.
std::size_t write_aligned_table(Walk& w, std::size_t i, std::size_t end) {
  close_leaf(w);
  emit(w, BlockMark::Preformatted);
  for (std::size_t k = i; k < end; ++k) {
    emit(w, BlockMark::Line, body_of(w.doc, w.lines[k]), w.lines[k].end);
  }
  emit(w, BlockMark::PreformattedEnd);
  return end;
}

// --- Lists ---

void open_list(Walk& w, std::size_t i, const Marker& m, const Numbering& numbering) {
  const TextLine& line = w.lines[i];
  emit(w, BlockMark::List, 0, 0, numbering.start, 0, numbering.type);
  w.lists.push_back(OpenList{numbering.type, m.style, line.indent, m.content, numbering.start + 1});
  const std::uint32_t label = m.kind == MarkerKind::Term ? line.text : 0;
  emit(w, BlockMark::Item, label, m.label_end, numbering.start);
  if (m.text < line.last) emit_text(w, line, m.text);  // a term may stand alone on its line
  w.leaf = Leaf::ItemText;
}

// Where an item at column goes: nested in the open item of lists[depth-1], or beside it; depth
// 0 when it stands left of every open list.
struct Place {
  std::size_t depth;
  bool nested;
};

Place find_place(const Walk& w, std::uint32_t column) {
  for (std::size_t k = w.lists.size(); k > 0; --k) {
    const OpenList& list = w.lists[k - 1];
    if (column >= list.marker + 2) return {k, true};
    if (column + 1 >= list.marker) return {k, false};
  }
  return {0, false};
}

// Writes line i, which begins with marker m, as an item of the open lists or of a list of its
// own. False when it is none: the line is then text, and nothing has been written or closed.
bool place_item(Walk& w, std::size_t i, const Marker& m) {
  const Place place = find_place(w, w.lines[i].indent);
  if (place.depth > 0 && !place.nested) {
    OpenList& list = w.lists[place.depth - 1];
    if (const auto number = sibling_number(list, m)) {
      close_lists(w, place.depth);
      emit(w, BlockMark::ItemEnd);
      const std::uint32_t label = m.kind == MarkerKind::Term ? w.lines[i].text : 0;
      emit(w, BlockMark::Item, label, m.label_end, *number);
      list.next = *number + 1;
      list.content = m.content;
      if (m.text < w.lines[i].last) emit_text(w, w.lines[i], m.text);
      w.leaf = Leaf::ItemText;
      return true;
    }
  }
  const auto numbering = list_numbering(w.doc, w.lines, i, m);
  if (!numbering) return false;
  close_lists(w, place.depth == 0 ? 0 : place.nested ? place.depth : place.depth - 1);
  open_list(w, i, m, *numbering);
  return true;
}

// --- Lines ---

// Whether line i is a separator of ornaments ("※※※※", "═════", "####") standing for a rule: not
// the border of a table laid out by hand next to it.
bool is_separator(const Walk& w, std::size_t i) {
  if (!is_ornament_line(w.doc, w.lines[i])) return false;
  const auto in_table = [&](std::size_t k) {
    return k < w.lines.size() && w.lines[k].kind == LineKind::Text && w.lines[k].laid_out &&
           !is_ornament_line(w.doc, w.lines[k]);
  };
  return !in_table(i + 1) && (i == 0 || !in_table(i - 1));
}

std::size_t write_rule(Walk& w, std::size_t i) {
  close_leaf(w);
  emit(w, BlockMark::Rule);
  return i + 1;
}

// A line after a blank line or a block, inside the open item it is indented past.
std::size_t start_in_item(Walk& w, std::size_t i) {
  const TextLine& line = w.lines[i];
  if (const auto fence = opening_fence(w.doc, w.lines, i)) return write_fence(w, i, *fence);
  if (is_rule(w.doc, line) || is_separator(w, i)) return write_rule(w, i);
  const std::uint32_t content = w.lists.back().content;
  if (w.quote == 0 && w.blank_run > 0 && line.indent >= content + 4 &&
      is_code_block(w, i, content + 4)) {
    return write_code(w, i, content + 4);
  }
  if (w.quote == 0 && w.blank_run > 0 && line.indent >= content + 2 &&
      is_set_in_code(w, i, content + 2)) {
    return write_code(w, i, content + 2);
  }
  const std::size_t table = table_start(w, i);
  if (table == i) return write_preformatted(w, i);
  open_paragraph(w, line, table);
  return i + 1;
}

// Whether line i is the overline of an underlined line: the same characters above it. A line
// between two equal rules is a heading however short it is, as in banners of dashes across the
// page.
bool is_overlined(const Walk& w, std::size_t i, char& c) {
  const TextLine& line = w.lines[i];
  std::size_t length = 0;
  const char mark = underline_char(w.doc, line, length);
  if (mark == 0 || line.quote != 0 || i + 2 >= w.lines.size()) return false;
  const TextLine& middle = w.lines[i + 1];
  const TextLine& under = w.lines[i + 2];
  const std::string_view rule = text_of(w.doc, line);
  if (middle.quote == 0 && under.quote == 0 && may_be_underlined(w.doc, middle) &&
      text_of(w.doc, under) == rule && width_of(text_of(w.doc, middle)) <= rule.size()) {
    c = mark;
    return true;
  }
  if (!is_underlined(w, i + 1, &c)) return false;
  return rule.find_first_not_of(c) == std::string_view::npos;
}

// "*****" / "* Release notes *" / "*****": a title inside a frame of "*" or "=" lines, the
// frame's character at both ends of its line. Where the title's text begins and ends; nothing
// when lines i to i + 2 are no such frame.
struct BoxedTitle {
  std::uint32_t begin;
  std::uint32_t end;
};
std::optional<BoxedTitle> boxed_title(const Walk& w, std::size_t i) {
  if (i + 2 >= w.lines.size()) return {};
  const TextLine& top = w.lines[i];
  const TextLine& middle = w.lines[i + 1];
  const TextLine& bottom = w.lines[i + 2];
  if (top.kind != LineKind::Text || middle.kind != LineKind::Text ||
      bottom.kind != LineKind::Text || top.quote != 0 || middle.quote != 0 ||
      !is_rule(w.doc, top) || text_of(w.doc, top) != text_of(w.doc, bottom)) {
    return {};
  }
  const std::string_view frame = text_of(w.doc, top);
  const char c = frame.front();
  const std::string_view text = text_of(w.doc, middle);
  if ((c != '*' && c != '=') || frame.find_first_not_of(c) != std::string_view::npos ||
      text.size() < 3 || text.front() != c || text.back() != c) {
    return {};
  }
  const std::size_t from = text.find_first_not_of(" \t", 1);
  const std::size_t to = text.find_last_not_of(" \t", text.size() - 2);
  if (from == std::string_view::npos || from >= text.size() - 1 || to < from) return {};
  const std::string_view inner = text.substr(from, to + 1 - from);
  if (std::none_of(inner.begin(), inner.end(), [](char k) { return is_letter(k) || is_high(k); })) {
    return {};
  }
  return BoxedTitle{middle.text + static_cast<std::uint32_t>(from),
                    middle.text + static_cast<std::uint32_t>(to + 1)};
}

// Writes the boxed title on lines i to i + 2: the page's title when it is the first text.
std::size_t write_boxed_title(Walk& w, std::size_t i, const BoxedTitle& box) {
  close_lists(w, 0);
  const std::uint8_t level = w.title_open ? 1 : 2;
  emit(w, BlockMark::Heading, 0, 0, 0, level);
  emit(w, BlockMark::Line, box.begin, box.end);
  emit(w, BlockMark::HeadingEnd, 0, 0, 0, level);
  w.heading_end = i + 1;
  if (w.title_open) w.has_title = true;
  w.title_open = false;
  return i + 3;
}

void write_title(Walk& w, std::size_t i) {
  write_heading(w, 1, i, w.lines[i].text);
  w.has_title = true;
  w.title_open = false;
}

// The first line with text is the title when it stands apart: alone, above a line indented
// otherwise (a title above its subtitle), in capitals, underlined, or short over a sentence. A rule
// before it may be its overline; any other rule leaves the title to the line after it.
std::optional<std::size_t> take_title(Walk& w, std::size_t i) {
  const TextLine& line = w.lines[i];
  if (opening_fence(w.doc, w.lines, i) || read_marker(w.doc, line).kind != MarkerKind::None) {
    w.title_open = false;
    return {};
  }
  if (const auto box = boxed_title(w, i)) return write_boxed_title(w, i, *box);
  char c = 0;
  if (is_overlined(w, i, c)) {
    write_title(w, i + 1);
    return i + 3;
  }
  if (is_rule(w.doc, line) || is_separator(w, i)) return {};
  w.title_open = false;
  if (is_underlined(w, i)) {
    write_title(w, i);
    return i + 2;
  }
  const std::string_view text = text_of(w.doc, line);
  if (hash_level(text, line) > 0) {
    if (const std::size_t from = hash_text(text); from != 0) {
      write_heading(w, 1, i, line.text + static_cast<std::uint32_t>(from));
      w.has_title = true;
      return i + 1;
    }
  }
  // A change log's first entry is one of many; a long sentence is a note ahead of the text.
  if (is_changelog_entry(text, line) || changelog_author_lines(w, i) > 0) return {};
  if (width_of(text) > 72 && !is_title_case(text)) return {};
  const bool alone = i + 1 == w.lines.size() || w.lines[i + 1].kind != LineKind::Text;
  const bool apart = !alone && w.lines[i + 1].indent != line.indent;
  // "Ferry notes" right over "The boats leave at 7": a short line that ends no sentence and that
  // the next line does not go on with.
  const auto heads = [&] {
    const TextLine& next = w.lines[i + 1];
    const char first = w.doc[next.text];
    return width_of(text) <= 60 &&
           std::string_view(".,;:").find(text.back()) == std::string_view::npos &&
           next.quote == line.quote && !is_lower(first);
  };
  if (!alone && !apart && !is_all_caps(text) && !heads()) return {};
  write_title(w, i);
  return i + 1;
}

// After the heading that ends on line i, reads the text below it from its own indentation on:
// "\t* NEWS: Record release date." under a change log's entry is text, not code.
void take_body_indent(Walk& w, std::size_t i) {
  const std::size_t next = next_text_line(w, i);
  if (next != std::string_view::npos && w.lines[next].quote == 0) {
    w.text_indent = w.lines[next].indent;
  }
}

// After the heading that ends on line i, a section whose text is indented as a whole ("Options:"
// over "--------" over "\tThe configure script has these options:"): its text is read from
// that indentation on, so that code inside it is what stands further right, and the section is
// no code itself. Only when its first paragraph reads as prose.
void take_section_indent(Walk& w, std::size_t i) {
  const std::size_t next = next_text_line(w, i);
  if (next != std::string_view::npos && w.lines[next].quote == 0 && w.lines[next].indent > 0 &&
      reads_as_prose(w, next)) {
    w.text_indent = w.lines[next].indent;
  }
}

// --- Manual pages ---

// A section heading of a manual page, which needs no blank line after it: its text is read from
// the indentation of its first line, and a synopsis follows kept as written.
std::size_t write_manual_section(Walk& w, std::size_t i, int level) {
  write_heading(w, level, i, w.lines[i].text);
  const std::size_t next = next_text_line(w, i);
  if (next != std::string_view::npos && w.lines[next].indent > w.lines[i].indent) {
    w.section_base = w.lines[next].indent;
    w.text_indent = w.section_base;
  }
  w.synopsis = level == 2 && is_synopsis_name(text_of(w.doc, w.lines[i]));
  return i + 1;
}

// The term of a manual page on line i as a list marker; kind None when there is none.
Marker manual_term(const Walk& w, std::size_t i) {
  const ManualTerm term = read_manual_term(w.doc, w.lines, i, w.section_base);
  if (!term.found) return {};
  Marker m;
  m.kind = MarkerKind::Term;
  m.text = term.text;
  m.content = term.content;
  m.label_end = term.label_end;
  return m;
}

// A block of a manual page that begins at line i: the synopsis, or a term that begins or goes
// on with a definition list. Nothing when it is neither.
std::optional<std::size_t> start_manual_block(Walk& w, std::size_t i) {
  if (w.synopsis) {
    w.synopsis = false;
    close_lists(w, 0);
    return write_code(w, i, std::min(w.lines[i].indent, w.section_base));
  }
  const Marker m = manual_term(w, i);
  if (m.kind == MarkerKind::None) return {};
  if (!place_item(w, i, m)) {
    close_lists(w, 0);
    open_list(w, i, m, Numbering{'[', 0});
  }
  return i + 1;
}

// --- Terms over their descriptions ---

// The widest an indented term may be: a DocBook command with its arguments,
// "tags bugnumber [ + | - | = ] tag [ tag ... ] [ + | - | = tag ... ] ]", fits.
constexpr std::size_t MaxIndentedTermWidth = 72;
// The widest a term may be when its description goes on in lower case, as a sentence would.
constexpr std::size_t MaxHangingWidth = 50;

// A term on a line of its own right over its description indented further, outside manual
// pages: the entries of a variable list as DocBook renders it ("   reassign bugnumber package"
// over "          Records that bug #bugnumber is a bug"), a list of exit codes ("0" over
// "    Success."), a licence's numbered definitions ("1.1. \"Contributor\"" over "    means
// each individual"). The term is no sentence and introduces nothing (no ".", ",", ";" or ":"
// at its end); the description is text, not an item of its own; a numbered term quotes the word
// it defines, where "1. Introduction" over its text set in is a numbered paragraph. As a list
// marker; kind None when line i is none.
Marker indented_term(const Walk& w, std::size_t i, const Marker& m) {
  const TextLine& line = w.lines[i];
  if (i + 1 >= w.lines.size() || line.laid_out) return {};
  const TextLine& next = w.lines[i + 1];
  if (next.kind != LineKind::Text || next.quote != line.quote || next.indent < line.indent + 2 ||
      next.laid_out) {
    return {};
  }
  const std::string_view text = text_of(w.doc, line);
  if (width_of(text) > MaxIndentedTermWidth ||
      std::string_view(".,;:?").find(text.back()) != std::string_view::npos) {
    return {};
  }
  // "A:  7-Zip and LZMA SDK are the original projects. LZMA SDK is roughly" over "    a subset
  // of": a long line that the next goes on with is a paragraph's, hanging.
  if (width_of(text) > MaxHangingWidth && is_lower(w.doc[next.text])) return {};
  if (m.kind == MarkerKind::Bullet || m.kind == MarkerKind::Term || is_all_caps(text)) return {};
  if (m.kind == MarkerKind::Number && next.indent >= m.content) return {};
  // "1.1. \"Contributor\"": after a number, the word defined is quoted.
  const std::size_t number = text.find_first_not_of("0123456789.");
  if (number > 0 && number != std::string_view::npos && text[number] == ' ' &&
      text[number - 1] == '.' && text[number + 1] != '"') {
    return {};
  }
  if (read_marker(w.doc, next).kind != MarkerKind::None) return {};
  Marker term;
  term.kind = MarkerKind::Term;
  term.text = line.last;
  term.content = next.indent;
  term.label_end = line.last;
  return term;
}

// Whether another indented term follows the description of term on line i, at the same
// indentation: a list of them begins there. Looks no further than a bounded number of lines.
bool has_next_indented_term(const Walk& w, std::size_t i, const Marker& term) {
  constexpr std::size_t MaxDescriptionLines = 400;
  const std::uint32_t indent = w.lines[i].indent;
  const std::size_t stop = std::min(w.lines.size(), i + MaxDescriptionLines);
  for (std::size_t k = i + 1; k < stop; ++k) {
    const TextLine& line = w.lines[k];
    if (line.kind == LineKind::PageBreak || line.quote != w.lines[i].quote) return false;
    if (line.kind == LineKind::Blank || line.indent >= term.content) continue;
    if (line.indent != indent) return false;
    return indented_term(w, k, read_marker(w.doc, line)).kind != MarkerKind::None;
  }
  return false;
}

// Writes line i as the next term of an open list of indented terms, at its terms' column, when
// it is one; false when it is none and nothing has been written.
bool next_indented_term(Walk& w, std::size_t i, const Marker& m) {
  if (w.manual || !w.at_top() || w.lists.empty()) return false;
  const Place place = find_place(w, w.lines[i].indent);
  if (place.depth == 0 || place.nested) return false;
  const OpenList& list = w.lists[place.depth - 1];
  if (list.type != '[' || list.marker != w.lines[i].indent) return false;
  const Marker term = indented_term(w, i, m);
  return term.kind != MarkerKind::None && place_item(w, i, term);
}

// A line that begins a block outside every list: after a blank line, a block, or at the start.
std::size_t start_block(Walk& w, std::size_t i) {
  const TextLine& line = w.lines[i];
  if (w.title_open) {
    if (!w.at_top()) {
      w.title_open = false;
    } else if (const auto next = take_title(w, i)) {
      return *next;
    }
  }
  if (w.manual && w.at_top()) {
    if (const auto next = start_manual_block(w, i)) return *next;
  }
  const std::uint8_t lead = line.lead;
  if ((lead & LeadFence) != 0) {
    if (const auto fence = opening_fence(w.doc, w.lines, i)) return write_fence(w, i, *fence);
  }
  if ((lead & LeadRule) != 0 && w.at_top()) {
    if (const auto box = boxed_title(w, i)) return write_boxed_title(w, i, *box);
  }
  char c = 0;
  if (w.at_top() && is_underlined(w, i, &c)) {
    write_heading(w, underline_level(w, c), i, line.text);
    take_section_indent(w, i + 1);
    return i + 2;
  }
  if (w.at_top() && is_overlined(w, i, c)) {
    write_heading(w, underline_level(w, c), i + 1, w.lines[i + 1].text);
    take_section_indent(w, i + 2);
    return i + 3;
  }
  if (((lead & LeadRule) != 0 && is_rule(w.doc, line)) || is_separator(w, i)) {
    return write_rule(w, i);
  }
  const Marker m = (lead & LeadMarker) != 0 ? read_marker(w.doc, line) : Marker{};
  if (w.at_top() && !w.manual) {
    if (const auto heading = lone_heading(w, i, m)) {
      write_heading(w, heading->level, i, heading->from, heading->lines);
      if (heading->owns_indent) {
        take_body_indent(w, i + heading->lines - 1);
      } else {
        take_section_indent(w, i + heading->lines - 1);
      }
      return i + heading->lines;
    }
  }
  if (w.at_top() && !w.manual) {
    if (const Marker term = indented_term(w, i, m);
        term.kind != MarkerKind::None && has_next_indented_term(w, i, term)) {
      open_list(w, i, term, Numbering{'[', 0});
      return i + 1;
    }
  }
  if (m.kind != MarkerKind::None) {
    if (const auto numbering = list_numbering(w.doc, w.lines, i, m)) {
      open_list(w, i, m, *numbering);
      return i + 1;
    }
  }
  if (w.quote == 0 && w.blank_run > 0 && line.indent >= w.text_indent + 4 &&
      is_code_block(w, i, w.text_indent + 4)) {
    return write_code(w, i, w.text_indent + 4);
  }
  if (w.quote == 0 && w.blank_run > 0 && line.indent >= w.text_indent + 2 &&
      is_set_in_code(w, i, w.text_indent + 2)) {
    return write_code(w, i, w.text_indent + 2);
  }
  if (line.laid_out && line.indent > 0 && w.blank_run > 0) {
    if (const std::size_t end = aligned_table_end(w, i); end > i) {
      return write_aligned_table(w, i, end);
    }
  }
  const std::size_t table = table_start(w, i);
  if (table == i) return write_preformatted(w, i);
  open_paragraph(w, line, table);
  return i + 1;
}

// Whether line i, after a blank line, goes on with the open item of list: indented about as far
// as its text. A paragraph whose first line alone is indented so, as GNU texts indent every
// paragraph, does not.
bool continues_item(const Walk& w, std::size_t i, const OpenList& list) {
  if (w.lines[i].indent + 1 < list.content) return false;
  if (i + 1 == w.lines.size()) return true;
  const TextLine& next = w.lines[i + 1];
  return next.kind != LineKind::Text || next.quote != w.lines[i].quote || next.indent > list.marker;
}

// A line after a blank line or a block while lists are open: an item, text inside an item, or
// the end of the lists. A numbered line at the lists' left may be a heading instead.
std::size_t start_in_lists(Walk& w, std::size_t i) {
  const TextLine& line = w.lines[i];
  const Marker m = read_marker(w.doc, line);
  // The next number of an open list goes on with it. Any other heading ends the lists; of the
  // numbered ones, those at their left only.
  const Place place = find_place(w, line.indent);
  const bool next_number =
      m.kind == MarkerKind::Number && place.depth > 0 && !place.nested &&
      sibling_number(w.lists[place.depth - 1], m) == std::optional(w.lists[place.depth - 1].next);
  const bool leftmost = line.indent <= w.lists.front().marker + 1;
  if (w.manual && w.at_top() && line.indent <= w.section_base) {
    if (const auto next = start_manual_block(w, i)) return *next;
  }
  if (next_indented_term(w, i, m)) return i + 1;
  // "2. License Grants and Conditions" over its underline after a list of terms.
  if (((leftmost || m.kind == MarkerKind::None) && !next_number && w.at_top() && !w.manual &&
       lone_heading(w, i, m)) ||
      (leftmost && w.at_top() && is_underlined(w, i))) {
    close_lists(w, 0);
    return start_block(w, i);
  }
  if (m.kind != MarkerKind::None && place_item(w, i, m)) return i + 1;
  std::size_t keep = w.lists.size();
  while (keep > 0 && !continues_item(w, i, w.lists[keep - 1])) --keep;
  close_lists(w, keep);
  return keep == 0 ? start_block(w, i) : start_in_item(w, i);
}

// Whether marker m on line i, right after a line of text, begins a list there rather than
// going on with the text. Bullets do; numbers only from the first ("1.", "a)", "i.") or after a
// line that ends with ":", and only when the next number follows ("(1) assert this, and (2)
// that" is a sentence, "7.  This requirement" a wrapped line); bracketed terms only after a line
// that ends with ":".
bool may_interrupt(const Walk& w, std::size_t i, const Marker& m) {
  const bool colon = w.lines[i - 1].colon;
  switch (m.kind) {
    case MarkerKind::None: return false;
    case MarkerKind::Bullet: return true;
    case MarkerKind::Term: return colon;
    case MarkerKind::Number: break;
  }
  return (colon || m.value == 1 || m.roman == 1) && has_next_number(w.doc, w.lines, i, m);
}

// A line right after a line of text: it goes on with that text unless it begins a block that
// may interrupt it.
std::size_t continue_text(Walk& w, std::size_t i) {
  const TextLine& line = w.lines[i];
  if (is_separator(w, i)) return write_rule(w, i);
  if (w.leaf == Leaf::Paragraph && i == w.table_from) return write_preformatted(w, i);
  const std::uint8_t lead = line.lead;
  if ((lead & LeadFence) != 0) {
    if (const auto fence = opening_fence(w.doc, w.lines, i)) {
      close_leaf(w);
      return write_fence(w, i, *fence);
    }
  }
  if (((lead & LeadRule) != 0 && is_rule(w.doc, line)) || is_separator(w, i)) {
    return write_rule(w, i);
  }
  const Marker m = (lead & LeadMarker) != 0 ? read_marker(w.doc, line) : Marker{};
  if (next_indented_term(w, i, m)) return i + 1;
  if (m.kind != MarkerKind::None) {
    const Place place = find_place(w, line.indent);
    const bool sibling =
        place.depth > 0 && !place.nested && sibling_number(w.lists[place.depth - 1], m).has_value();
    if ((sibling || may_interrupt(w, i, m)) && place_item(w, i, m)) return i + 1;
  }
  const std::uint32_t base = w.lists.empty() ? w.text_indent : w.lists.back().content;
  if (w.lines[i - 1].colon && w.quote == 0 && line.indent >= base + 4 &&
      is_code_block(w, i, base + 4)) {
    return write_code(w, i, base + 4);
  }
  // "would provoke a read, e.g.," over "    diff -a <(printf '\r')": set in by two, and marked.
  const std::string_view above = text_of(w.doc, w.lines[i - 1]);
  if (w.quote == 0 && (w.lines[i - 1].colon || above.ends_with("e.g.,")) &&
      line.indent >= base + 2 && line.indent >= w.lines[i - 1].indent + 2 &&
      is_code_like(text_of(w.doc, line)) && is_set_in_code(w, i, line.indent)) {
    return write_code(w, i, line.indent);
  }
  emit_text(w, line, line.text);
  if (w.leaf == Leaf::Paragraph) {
    w.paragraph_alone = false;
    if (w.lists.empty() && w.quote == 0) w.text_indent = line.indent;
  }
  return i + 1;
}

// Another message of a mail folder: what is open ends, and its header is written as the first's,
// its subject a heading below the page's.
std::size_t start_message(Walk& w, std::size_t i) {
  set_quote(w, 0);
  if (w.signature) emit(w, BlockMark::SignatureEnd);
  w.signature = false;
  std::string_view subject;
  const std::size_t body = write_mail_header(w.doc, w.lines, i, 2, w.out, subject);
  w.first_line = body;
  w.text_indent = 0;
  w.blank_run = 1;
  return body;
}

bool is_signature_line(const Walk& w, const TextLine& line) {
  return w.mail && line.quote == 0 && w.doc.substr(line.start, line.end - line.start) == "-- ";
}

std::size_t step(Walk& w, std::size_t i) {
  const TextLine& line = w.lines[i];
  if (line.kind == LineKind::PageBreak) {
    set_quote(w, 0);
    ++w.blank_run;
    return i + 1;
  }
  if (line.kind == LineKind::Blank) {
    close_leaf(w);
    ++w.blank_run;
    return i + 1;
  }
  std::size_t next = i + 1;
  if (!w.signature && is_signature_line(w, line)) {
    set_quote(w, 0);
    emit(w, BlockMark::Signature);
    w.signature = true;
  } else {
    if (line.quote != w.quote) set_quote(w, line.quote);
    if (w.manual && (i == w.manual_header || i == w.manual_footer)) {
      close_leaf(w);  // the running header and footer are no content
      ++w.blank_run;
      return i + 1;
    }
    const int manual_level = w.manual && w.at_top() ? manual_section_level(w.doc, line) : 0;
    if (manual_level > 0) {
      next = write_manual_section(w, i, manual_level);
    } else if (w.leaf != Leaf::None) {
      next = continue_text(w, i);
    } else if (!w.lists.empty()) {
      next = start_in_lists(w, i);
    } else {
      next = start_block(w, i);
    }
  }
  w.blank_run = 0;
  return next;
}

// Room for the blocks of most documents, so that the table is not moved as it grows: a Line for
// each line and half as many marks again, which paragraphs of one line between blank lines need
// (three blocks for two lines). Room that is never written to takes no memory.
std::size_t expected_blocks(const std::vector<TextLine>& lines) {
  return lines.size() + lines.size() / 2 + 16;
}

// Whether text names a table of contents: "Contents", "CONTENTS:", "Table of Contents".
bool names_contents(std::string_view text) {
  if (text.ends_with(':')) text.remove_suffix(1);
  return equals_ignoring_case(text, "contents") || equals_ignoring_case(text, "table of contents");
}

// The table of contents among the first lines from line from on: the lines after a line that
// names it, across blank lines, up to the one that repeats its first entry, where the text
// begins. Sets w.contents and w.contents_end; none when the first entry never comes again within
// a bounded number of lines.
void find_contents(Walk& w, std::size_t from) {
  constexpr std::size_t SearchLines = 500;  // where a table of contents may begin
  constexpr std::size_t MaxEntries = 1000;
  const std::size_t stop = std::min(w.lines.size(), from + SearchLines);
  for (std::size_t i = from; i < stop; ++i) {
    const TextLine& line = w.lines[i];
    if (line.kind != LineKind::Text || !names_contents(text_of(w.doc, line))) continue;
    const std::size_t first = next_text_line(w, i);
    if (first == std::string_view::npos) return;
    const std::string_view head = text_of(w.doc, w.lines[first]);
    const std::size_t end = std::min(w.lines.size(), first + MaxEntries);
    for (std::size_t k = first + 1; k < end; ++k) {
      if (w.lines[k].kind == LineKind::PageBreak) break;
      if (w.lines[k].kind != LineKind::Text || text_of(w.doc, w.lines[k]) != head) continue;
      for (std::size_t e = first; e < k; ++e) {
        if (w.lines[e].kind == LineKind::Text) w.contents.push_back(text_of(w.doc, w.lines[e]));
      }
      std::sort(w.contents.begin(), w.contents.end());
      w.contents_start = first;
      w.contents_end = k;
      return;
    }
    return;
  }
}

bool has_outline(std::string_view doc, const std::vector<TextLine>& lines, std::size_t from) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    const TextLine& line = lines[i];
    if (line.kind != LineKind::Text || line.indent != 0 || line.quote != 0) continue;
    const std::string_view text = text_of(doc, line);
    const std::size_t stars = text.find_first_not_of('*');
    if (stars >= 2 && stars != std::string_view::npos && is_blank_byte(text[stars])) return true;
  }
  return false;
}

// The title of a manual page: the first line of its NAME section ("ls - list directory
// contents"), else its name and section from the running header ("LS(1)").
std::string_view manual_page_title(std::string_view doc, const std::vector<TextLine>& lines,
                                   const ManualPage& page) {
  if (!page.name.empty()) return page.name;
  const std::string_view head = text_of(doc, lines[page.header]);
  return head.substr(0, head.find_first_of(" \t"));
}

// When the document is a manual page, reads it as one: its header and footer are left out, its
// title comes from its NAME section, and the tabs "col -b" puts between words lay out nothing.
void read_as_manual_page(Walk& w, std::string_view doc, DocumentBlocks& out, std::size_t from) {
  const ManualPage page = find_manual_page(doc, out.lines, from);
  if (!page.found) return;
  w.manual = true;
  w.manual_header = page.header;
  w.manual_footer = page.footer;
  w.title_open = false;
  out.title_line = manual_page_title(doc, out.lines, page);
  for (TextLine& line : out.lines) {
    if (line.laid_out && text_of(doc, line).find('\t') != std::string_view::npos) {
      line.laid_out = false;
    }
  }
}

}  // namespace

bool find_blocks(std::string_view text, bool mail, DocumentBlocks& out) {
  out.blocks.clear();
  out.title_line = {};
  out.title_addition = {};
  out.has_title = false;
  if (!scan_text_lines(text, 0, out.lines)) return false;
  out.blocks.reserve(expected_blocks(out.lines));
  Walk w{.doc = text, .lines = out.lines, .out = out.blocks, .mail = mail};
  std::size_t i = 0;
  if (mail && !out.lines.empty()) {
    w.title_open = false;
    i = write_mail_header(text, out.lines, 0, 1, out.blocks, out.title_line);
    w.has_title = !out.title_line.empty();
  }
  if (!mail) read_as_manual_page(w, text, out, i);
  TitleChoice title;
  if (out.title_line.empty() && !w.manual) {
    title = choose_title(text, out.lines, i);
    out.title_line = title.text;
    out.title_addition = title.addition;
    w.title_open = w.title_open && title.heads;
    write_preamble(text, out.lines, i, title.body, out.blocks);
    i = title.body;
  }
  w.first_line = i;
  w.outline = has_outline(text, out.lines, i);
  find_contents(w, i);
  // A mail folder's messages one after another, each walked up to the next one's "From " line.
  for (std::size_t end = mail ? next_message(text, out.lines, i) : out.lines.size();;) {
    while (i < end) i = step(w, i);
    if (i == out.lines.size()) break;
    if (i == end) i = start_message(w, i);
    end = next_message(text, out.lines, i);
  }
  set_quote(w, 0);
  if (w.signature) emit(w, BlockMark::SignatureEnd);
  finish_title(text, title, out);
  out.has_title = w.has_title;
  return true;
}

}  // namespace lumivert
