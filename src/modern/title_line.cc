// Where a document's title lies among its first lines.
#include "modern/title_line.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/ascii.h"
#include "modern/line_marks.h"

namespace lumivert {
namespace {

constexpr std::size_t None = std::string_view::npos;

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank_byte(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank_byte(text.back())) text.remove_suffix(1);
  return text;
}

// The first line with text from line k on, across blank lines but no page break; None for none.
std::size_t text_line_from(const std::vector<TextLine>& lines, std::size_t k) {
  for (; k < lines.size(); ++k) {
    if (lines[k].kind == LineKind::Text) return k;
    if (lines[k].kind == LineKind::PageBreak) break;
  }
  return None;
}

// --- Fields ---

// The name of the field "Name: value" that text is: letters, digits and hyphens from a letter
// on, then a colon that ends the text or comes before white space; empty for none.
std::string_view field_name(std::string_view text) {
  if (text.empty() || !is_letter(text.front())) return {};
  std::size_t k = 1;
  while (k < text.size() && (is_letter(text[k]) || is_digit(text[k]) || text[k] == '-')) ++k;
  if (k == text.size() || text[k] != ':') return {};
  if (k + 1 < text.size() && !is_blank_byte(text[k + 1])) return {};
  return text.substr(0, k);
}

std::string_view field_value(std::string_view text, std::string_view name) {
  return trim(text.substr(name.size() + 1));
}

// The lines of a header of fields that begins on line first, at the left margin: two fields or
// more, each perhaps folded onto indented lines, up to a blank line or the end; a mail's "From "
// line may come first. Returns the line after the header, or 0 when first begins none.
std::size_t header_end(std::string_view doc, const std::vector<TextLine>& lines,
                       std::size_t first) {
  if (lines[first].indent != 0 || lines[first].quote != 0) return 0;
  std::size_t k = first;
  if (text_of(doc, lines[k]).starts_with("From ")) ++k;
  std::size_t fields = 0;
  for (; k < lines.size() && lines[k].kind == LineKind::Text; ++k) {
    const TextLine& line = lines[k];
    if (line.quote != 0) return 0;
    if (line.indent > 0 && fields > 0) continue;  // a folded field goes on
    if (line.indent > 0 || field_name(text_of(doc, line)).empty()) return 0;
    ++fields;
  }
  return fields >= 2 ? k : 0;
}

// "Upstream-Name: libxml2", else "Source: https://curl.se/" ("curl.se"), in the first paragraph
// of a Debian copyright file from line first on.
std::string_view copyright_file_name(std::string_view doc, const std::vector<TextLine>& lines,
                                     std::size_t first) {
  std::string_view source;
  for (std::size_t k = first; k < lines.size() && lines[k].kind == LineKind::Text; ++k) {
    if (lines[k].indent != 0) continue;
    const std::string_view text = text_of(doc, lines[k]);
    const std::string_view name = field_name(text);
    if (equals_ignoring_case(name, "upstream-name")) {
      if (const std::string_view value = field_value(text, name); !value.empty()) return value;
    }
    if (equals_ignoring_case(name, "source") && source.empty()) {
      source = field_value(text, name);
    }
  }
  // The last part of an address: "ftp://ftp.gnu.org/gnu/coreutils" names coreutils.
  const std::size_t scheme = source.find("://");
  if (scheme == None || source.find_first_of(" \t") != None) return {};
  source.remove_prefix(scheme + 3);
  while (source.ends_with('/')) source.remove_suffix(1);
  if (source.ends_with(".git")) source.remove_suffix(4);
  const std::size_t slash = source.rfind('/');
  return slash == None ? source : source.substr(slash + 1);
}

// --- Lines that stand where a title stands ---

// Comment marks that may come before editor settings: "# ", ";; ", "// ", "/* ", "-- ", ".\" ".
constexpr std::string_view CommentMarks = "#;/*-.\\\"%! \t";

// Where an Emacs mode line begins in text ("-*- outline -*-", "-*- mode: text; coding: utf-8
// -*-"), or None.
std::size_t mode_line_start(std::string_view text) {
  const std::size_t open = text.find("-*-");
  if (open == None || text.find("-*-", open + 3) == None) return None;
  return open;
}

// Editor settings alone on their line: an Emacs mode line, or a vi, Vim or vile mode line
// ("vim: set ts=8 :", "-- vile:txtmode fc=78").
bool is_editor_line(std::string_view text) {
  const std::size_t mode = mode_line_start(text);
  const std::string_view before = text.substr(0, mode == None ? text.size() : mode);
  const std::size_t first = before.find_first_not_of(CommentMarks);
  if (mode != None) return first == None;
  if (first == None) return false;
  const std::string_view rest = text.substr(first);
  for (const std::string_view editor : {"vi:", "vim:", "vile:", "ex:"}) {
    if (starts_with_lower(rest, editor)) return true;
  }
  return false;
}

// A version-control keyword: "$Id: README,v 1.6 2019/01/29 tom Exp $", "$Id$".
bool is_keyword_line(std::string_view text) {
  const std::size_t dollar = text.find('$');
  if (dollar == None || text.substr(0, dollar).find_first_not_of(CommentMarks) != None) {
    return false;
  }
  std::size_t k = dollar + 1;
  while (k < text.size() && is_letter(text[k])) ++k;
  if (k == dollar + 1 || k == text.size() || (text[k] != ':' && text[k] != '$')) return false;
  const std::size_t end = text.find_last_not_of(CommentMarks);
  return end != None && end >= k && text[end] == '$';
}

// A reStructuredText substitution alone on its line, as a logo stands over a README: "|Logo|".
bool is_substitution(std::string_view text) {
  return text.size() >= 3 && text.front() == '|' && text.back() == '|' &&
         text.find('|', 1) == text.size() - 1 && !is_blank_byte(text[1]) &&
         !is_blank_byte(text[text.size() - 2]);
}

// "Copyright (C) 2003 ...", "Copyright 1989-2018 ...", "(c) 2004 ...", "© 2020 ...", and "All
// rights reserved.".
bool is_copyright_line(std::string_view text) {
  if (starts_with_lower(text, "all rights reserved")) return true;
  bool named = false;
  if (starts_with_lower(text, "copyright")) {
    text.remove_prefix(9);
    if (text.empty() || (!is_blank_byte(text.front()) && text.front() != ':')) return false;
    text = trim(text.substr(1));
    named = true;
  }
  for (const std::string_view sign : {"(c)", "\xC2\xA9"}) {
    if (!starts_with_lower(text, sign)) continue;
    if (named) return true;
    // "(c) 2004 ...", but not the item "(c) the third case".
    const std::string_view rest = trim(text.substr(sign.size()));
    return !rest.empty() && is_digit(rest.front());
  }
  // "Copyright 1989-2018 ...": a year after the word.
  return named && !text.empty() && is_digit(text.front());
}

bool is_passed_over(std::string_view text) {
  return is_editor_line(text) || is_keyword_line(text) || is_substitution(text) ||
         is_copyright_line(text);
}

// A line that may be a title: short, a phrase rather than a sentence or a clause running on,
// with a letter, and no field.
bool reads_as_title(std::string_view doc, const TextLine& line) {
  const std::string_view text = text_of(doc, line);
  // 72 characters are at most four times as many bytes.
  constexpr std::size_t MostBytes = std::size_t{4} * 72;
  if (line.quote != 0 || text.size() > MostBytes || is_rule(doc, line)) return false;
  std::size_t width = 0;
  bool letter = false;
  for (const char c : text) {
    width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1U : 0U;
    letter = letter || is_letter(c) || is_high(c);
  }
  return letter && width <= 72 && std::string_view(".,;:").find(text.back()) == None &&
         field_name(text).empty();
}

// Whether the line after line k leaves it standing as a title: none, a blank line, an underline,
// a line indented otherwise, or a short block of phrases ("mawk -- an implementation of awk"
// over "version 1.3.4"); not the rest of a paragraph.
bool stands_apart(std::string_view doc, const std::vector<TextLine>& lines, std::size_t k) {
  constexpr std::size_t MostLines = 3;
  const std::size_t next = k + 1;
  if (next == lines.size() || lines[next].kind != LineKind::Text) return true;
  std::size_t length = 0;
  if (underline_char(doc, lines[next], length) != 0 || is_rule(doc, lines[next]) ||
      lines[next].indent != lines[k].indent) {
    return true;
  }
  for (std::size_t n = next; n < next + MostLines; ++n) {
    if (n == lines.size() || lines[n].kind != LineKind::Text) return true;
    const char end = text_of(doc, lines[n]).back();
    if (std::string_view(".,;:").find(end) != None) return false;
  }
  return false;
}

// The line's text as a title: without an Emacs mode line at its end.
std::string_view title_text(std::string_view doc, const TextLine& line) {
  const std::string_view text = text_of(doc, line);
  const std::size_t mode = mode_line_start(text);
  return mode == None ? text : trim(text.substr(0, mode));
}

// "## Getting Started" without its marks, as the walk takes it; the line as it stands otherwise.
std::string_view plain_title(std::string_view doc, const TextLine& line) {
  const std::string_view own = text_of(doc, line);
  if (line.indent <= 1 && own.front() == '#') {
    const std::size_t hashes = own.find_first_not_of('#');
    if (hashes <= 6 && is_blank_byte(own[hashes])) {
      const std::size_t from = own.find_first_not_of(" \t", hashes);
      if (from != None) return own.substr(from);
    }
  }
  if (mode_line_start(own) != None) {
    if (const std::string_view text = title_text(doc, line); !text.empty()) return text;
  }
  return doc.substr(line.start, line.end - line.start);
}

// The title past lines that are passed over, the body beginning on line k: its first line with
// text, rules aside (they may stand over and under it), if it reads as a title.
TitleChoice title_after(std::string_view doc, const std::vector<TextLine>& lines, std::size_t k) {
  TitleChoice choice;
  choice.body = k;
  std::size_t next = k;
  while ((next = text_line_from(lines, next)) != None && is_rule(doc, lines[next])) ++next;
  if (next != None && reads_as_title(doc, lines[next]) && stands_apart(doc, lines, next)) {
    choice.text = title_text(doc, lines[next]);
    choice.heads = true;
    choice.mode_line = mode_line_start(text_of(doc, lines[next])) != None;
  } else {
    choice.from_heading = true;
  }
  return choice;
}

}  // namespace

TitleChoice choose_title(std::string_view doc, const std::vector<TextLine>& lines,
                         std::size_t from) {
  TitleChoice choice;
  choice.body = from;
  std::size_t first = from;
  while (first < lines.size() &&
         (lines[first].kind != LineKind::Text || is_rule(doc, lines[first]))) {
    ++first;
  }
  if (first == lines.size()) return choice;
  const TextLine& line = lines[first];
  const std::string_view text = text_of(doc, line);

  if (line.indent == 0 && line.quote == 0 && text.starts_with("Format:") &&
      text.find("://") != None) {
    choice.text = copyright_file_name(doc, lines, first);
    if (!choice.text.empty()) choice.addition = " copyright";
    return choice;
  }
  if (const std::size_t end = header_end(doc, lines, first); end != 0) {
    std::string_view value;
    for (std::size_t k = first; k < end && value.empty(); ++k) {
      const std::string_view field = text_of(doc, lines[k]);
      const std::string_view name = field_name(field);
      if (lines[k].indent == 0 &&
          (equals_ignoring_case(name, "title") || equals_ignoring_case(name, "subject"))) {
        value = field_value(field, name);
      }
    }
    choice = title_after(doc, lines, end);
    if (!value.empty()) {
      // The header names the title: the body's first line is one line as any other.
      choice.text = value;
      choice.heads = false;
      choice.from_heading = false;
    }
    return choice;
  }
  std::size_t k = first;
  for (; k < lines.size(); ++k) {
    if (lines[k].kind == LineKind::Blank) continue;
    if (lines[k].kind != LineKind::Text || lines[k].quote != 0 ||
        !is_passed_over(text_of(doc, lines[k]))) {
      break;
    }
  }
  if (k != first) return title_after(doc, lines, k);
  choice.text = plain_title(doc, line);
  choice.heads = true;
  choice.mode_line = mode_line_start(text) != None;
  return choice;
}

void write_preamble(std::string_view doc, const std::vector<TextLine>& lines, std::size_t from,
                    std::size_t end, std::vector<Block>& out) {
  bool open = false;
  for (std::size_t k = from; k < end; ++k) {
    const TextLine& line = lines[k];
    if (line.kind != LineKind::Text || is_rule(doc, line)) {
      if (open) out.push_back(Block{0, 0, 0, BlockMark::ParagraphEnd, 0, 0});
      if (line.kind == LineKind::Text) out.push_back(Block{0, 0, 0, BlockMark::Rule, 0, 0});
      open = false;
      continue;
    }
    if (!open) out.push_back(Block{0, 0, 0, BlockMark::Paragraph, 0, 0});
    open = true;
    out.push_back(Block{line.text, line.last, 0, BlockMark::Line, 0, 0});
  }
  if (open) out.push_back(Block{0, 0, 0, BlockMark::ParagraphEnd, 0, 0});
}

void finish_title(std::string_view doc, const TitleChoice& choice, DocumentBlocks& blocks) {
  if (!choice.from_heading && !choice.mode_line) return;
  std::vector<Block>& out = blocks.blocks;
  const auto heading = std::find_if(out.begin(), out.end(),
                                    [](const Block& b) { return b.mark == BlockMark::Heading; });
  if (heading == out.end() || heading + 1 == out.end() || heading[1].mark != BlockMark::Line) {
    if (choice.from_heading) blocks.title_line = {};
    return;
  }
  Block& line = heading[1];
  const std::string_view text = doc.substr(line.begin, line.end - line.begin);
  if (choice.from_heading) blocks.title_line = text;
  // Only the title's own line, alone in its heading.
  const std::size_t mode = mode_line_start(text);
  if (heading->level != 1 || mode == None || heading + 2 == out.end() ||
      heading[2].mark != BlockMark::HeadingEnd) {
    return;
  }
  const std::string_view kept = trim(text.substr(0, mode));
  if (kept.empty()) return;
  const auto mode_begin = static_cast<std::uint32_t>(line.begin + mode);
  const std::uint32_t mode_end = line.end;
  line.end = static_cast<std::uint32_t>(line.begin + kept.size());
  const std::array<Block, 3> paragraph = {Block{0, 0, 0, BlockMark::Paragraph, 0, 0},
                                          Block{mode_begin, mode_end, 0, BlockMark::Line, 0, 0},
                                          Block{0, 0, 0, BlockMark::ParagraphEnd, 0, 0}};
  out.insert(heading + 3, paragraph.begin(), paragraph.end());
}

}  // namespace lumivert
