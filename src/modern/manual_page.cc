// Manual pages as "man" prints them through "col -b".
#include "modern/manual_page.h"

#include <algorithm>

#include "common/ascii.h"

namespace lumivert {
namespace {

constexpr std::uint32_t next_column(std::uint32_t column, char c) {
  return c == '\t' ? (column / 8 + 1) * 8 : column + 1;
}

// "LS(1)", "printf(3)", "git-log(1)", "PASSWD(5)": a name, then its section in parentheses.
bool is_page_reference(std::string_view token) {
  const std::size_t open = token.find('(');
  if (open == 0 || open == std::string_view::npos || token.back() != ')') return false;
  const std::string_view section = token.substr(open + 1, token.size() - open - 2);
  if (section.empty() || section.size() > 8 || !is_digit(section.front())) return false;
  return std::all_of(section.begin(), section.end(),
                     [](char c) { return is_letter(c) || is_digit(c); });
}

std::string_view first_token(std::string_view text) {
  return text.substr(0, std::min(text.size(), text.find_first_of(" \t")));
}

std::string_view last_token(std::string_view text) {
  const std::size_t blank = text.find_last_of(" \t");
  return blank == std::string_view::npos ? text : text.substr(blank + 1);
}

// Lines that a header and footer may be looked for in, and that the NAME section may be.
constexpr std::size_t NameLookahead = 12;

// The widest a term may be: "--dereference-command-line-symlink-to-dir" fits.
constexpr std::size_t MaxTermWidth = 50;

// How far past the section's text a description stands when the term shares its line.
constexpr std::uint32_t DescriptionStep = 7;

struct Gap {
  std::uint32_t term_end = 0;  // byte where the first gap begins
  std::uint32_t word = 0;      // byte of the first word after it; 0 when the line has no gap
  std::uint32_t column = 0;    // the column of that word
  std::uint32_t spaces = 0;    // how many columns the gap spans
};

// The first run of white space inside the text of line.
Gap first_gap(std::string_view doc, const TextLine& line) {
  Gap gap;
  std::uint32_t column = line.indent;
  std::uint32_t k = line.text;
  while (k < line.last && !is_blank_byte(doc[k])) column = next_column(column, doc[k++]);
  if (k == line.last) return gap;
  gap.term_end = k;
  const std::uint32_t start = column;
  while (k < line.last && is_blank_byte(doc[k])) column = next_column(column, doc[k++]);
  gap.word = k;
  gap.column = column;
  gap.spaces = column - start;
  return gap;
}

}  // namespace

ManualPage find_manual_page(std::string_view doc, const std::vector<TextLine>& lines,
                            std::size_t from) {
  ManualPage page;
  std::size_t i = from;
  while (i < lines.size() && lines[i].kind != LineKind::Text) ++i;
  if (i == lines.size() || lines[i].indent != 0 || lines[i].quote != 0) return page;
  const std::string_view head = text_of(doc, lines[i]);
  const std::string_view name = first_token(head);
  if (name.size() == head.size() || !is_page_reference(name) || last_token(head) != name) {
    return page;
  }
  page.found = true;
  page.header = i;
  page.footer = std::string_view::npos;
  std::size_t last = lines.size();
  while (last > i + 1 && lines[last - 1].kind != LineKind::Text) --last;
  if (last > i + 1 && lines[last - 1].indent == 0 &&
      last_token(text_of(doc, lines[last - 1])) == name) {
    page.footer = last - 1;
  }
  // "NAME" over "       ls - list directory contents".
  const std::size_t stop = std::min(lines.size(), i + NameLookahead);
  for (std::size_t k = i + 1; k + 1 < stop; ++k) {
    if (lines[k].kind != LineKind::Text || text_of(doc, lines[k]) != "NAME") continue;
    for (std::size_t n = k + 1; n < stop; ++n) {
      if (lines[n].kind != LineKind::Text) continue;
      if (lines[n].indent > 0) page.name = text_of(doc, lines[n]);
      break;
    }
    break;
  }
  return page;
}

ManualTerm read_manual_term(std::string_view doc, const std::vector<TextLine>& lines, std::size_t i,
                            std::uint32_t base) {
  ManualTerm term;
  const TextLine& line = lines[i];
  if (line.indent != base) return term;
  const std::string_view text = text_of(doc, line);
  const Gap gap = first_gap(doc, line);
  const auto whole_term = [&](std::uint32_t content) {
    if (width_of(text) > MaxTermWidth ||
        std::string_view(".,:;").find(text.back()) != std::string_view::npos) {
      return term;
    }
    return ManualTerm{true, line.last, line.last, content};
  };
  const auto shared_line = [&](std::uint32_t content) {
    return ManualTerm{true, gap.term_end, gap.word, content};
  };
  // A line left of the term is the next section's heading, which ends it.
  const bool below = i + 1 < lines.size() && lines[i + 1].kind == LineKind::Text &&
                     lines[i + 1].quote == line.quote && lines[i + 1].indent >= base;
  if (below) {
    const TextLine& next = lines[i + 1];
    if (next.indent < base + 2) return term;  // a paragraph goes on
    // Hanging: "-c     with -lt: sort by" over "\t      file status", or "-a, --all" over "\t do".
    if (gap.word != 0 && gap.column == next.indent) return shared_line(next.indent);
    return whole_term(next.indent);
  }
  // "-C     list entries by columns" alone, its description where descriptions stand; a gap of
  // two spaces ("Using  color  to") is justified prose unless the term is an option.
  const std::uint32_t standard = base + DescriptionStep;
  if (gap.word != 0 && gap.column == standard && (gap.spaces >= 3 || text.front() == '-')) {
    return shared_line(standard);
  }
  // "-n, --quiet, --silent", a blank line, then its description further right.
  std::size_t k = i + 1;
  while (k < lines.size() && lines[k].kind == LineKind::Blank) ++k;
  if (k > i + 1 && k < lines.size() && lines[k].kind == LineKind::Text &&
      lines[k].indent >= base + 2) {
    return whole_term(lines[k].indent);
  }
  return term;
}

int manual_section_level(std::string_view doc, const TextLine& line) {
  if (line.kind != LineKind::Text || line.quote != 0) return 0;
  const std::string_view text = text_of(doc, line);
  if (line.indent == 0) return width_of(text) <= 72 ? 2 : 0;
  if (line.indent <= 4 && width_of(text) <= 60 && text.front() != '-' && !text.ends_with('.'))
    return 3;
  return 0;
}

bool is_synopsis_name(std::string_view text) {
  return text == "SYNOPSIS" || text == "SYNTAX";
}

}  // namespace lumivert
