// What the modern page must hold, checked on a page and the text of its document: markup whose
// tags nest, and "nothing lost" — every character of the document in the page's text, in order,
// white space aside, less only the markers the page turns into structure: a rule or underline
// line, a separator of ornaments and a fence line (with the language it names) may vanish whole,
// and quote markers and then a list item's marker may vanish from the start of a line. Nothing may
// be added. Used by fuzz_html5 and by a unit test that feeds it hand-made pairs.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumivert::fuzzing {
namespace nothing_lost_detail {

constexpr bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

constexpr bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool is_ascii_alnum(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9');
}

constexpr bool is_tag_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Elements that have no end tag.
constexpr std::array<std::string_view, 5> VoidElements = {"hr", "img", "br", "meta", "link"};

constexpr bool is_void(std::string_view name) {
  return std::find(VoidElements.begin(), VoidElements.end(), name) != VoidElements.end();
}

// The entities the page may write in text, and the characters they stand for.
struct EntityRow {
  std::string_view name;
  char character;
};
constexpr std::array<EntityRow, 4> Entities = {{
    {"&amp;", '&'},
    {"&lt;", '<'},
    {"&gt;", '>'},
    {"&quot;", '"'},
}};

// The end of the tag that starts at page[at] ('<'), past its '>', or npos. Quoted attribute
// values may hold '>'.
inline std::size_t tag_end(std::string_view page, std::size_t at) {
  char quote = '\0';
  for (std::size_t i = at + 1; i < page.size(); ++i) {
    const char c = page[i];
    if (quote != '\0') {
      if (c == quote) quote = '\0';
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// --- The document's text as the page may show it ---

// A piece of the document's text, white space removed; an optional one may be missing from the
// page as a whole.
struct Piece {
  std::string text;
  bool optional = false;
  std::size_t document_at = 0;  // where it begins in the document
};

// "----", "= = =", "*-*-*", "___", "~~~~", "^^^": only rule and underline characters, spaces
// and tabs.
inline bool is_rule_line(std::string_view line) {
  bool any = false;
  for (const char c : line) {
    if (c == '-' || c == '=' || c == '*' || c == '_' || c == '+' || c == '~' || c == '^') {
      any = true;
    } else if (c != ' ' && c != '\t') {
      return false;
    }
  }
  return any;
}

constexpr bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// "####", "※※※", "× × ×": one mark again and again, spaces between, as the page takes for a rule:
// "#" four times or more, or a character of UTF-8 other than ASCII three times or more.
inline bool is_ornament_line(std::string_view line) {
  while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
  if (line.empty()) return false;
  const auto lead = static_cast<unsigned char>(line.front());
  if (lead != '#' && lead < 0xC0) return false;
  std::size_t size = 1;
  while (lead >= 0xC0 && size < line.size() &&
         (static_cast<unsigned char>(line[size]) & 0xC0) == 0x80) {
    ++size;
  }
  const std::string_view mark = line.substr(0, size);
  std::size_t count = 0;
  for (std::size_t k = 0; k < line.size();) {
    if (line[k] == ' ') {
      ++k;
    } else if (line.substr(k, size) == mark) {
      ++count;
      k += size;
    } else {
      return false;
    }
  }
  return count >= (lead == '#' ? 4U : 3U);
}

// The bullets, followed by a space or a tab: "-", "*", "+", "o", "•" (U+2022) and "·" (U+00B7).
inline std::size_t bullet_run_length(std::string_view rest) {
  std::size_t i = 0;
  for (;;) {
    if (i < rest.size() && std::string_view("-*+o").find(rest[i]) != std::string_view::npos) {
      ++i;
    } else if (rest.substr(i).starts_with("\u2022")) {
      i += std::string_view("\u2022").size();
    } else if (rest.substr(i).starts_with("\u00B7")) {
      i += std::string_view("\u00B7").size();
    } else {
      break;
    }
  }
  return i > 0 && i < rest.size() && is_blank(rest[i]) ? i : 0;
}

// "1. ", "12) ", "(a) ", "viii. ", "3] ": an optional "(", one to four letters or digits, then
// ".", ")" or "]" and a space or a tab.
inline std::size_t number_length(std::string_view rest) {
  std::size_t i = rest.starts_with("(") ? 1 : 0;
  const std::size_t digits = i;
  while (i < rest.size() && i - digits < 4 && is_ascii_alnum(rest[i])) ++i;
  if (i == digits || i + 1 >= rest.size()) return 0;
  if (rest[i] != '.' && rest[i] != ')' && rest[i] != ']') return 0;
  return is_blank(rest[i + 1]) ? i + 1 : 0;
}

// "[1] ", "[x]", "[note] ": a bracketed word, then a space, a tab or the line's end.
inline std::size_t bracket_length(std::string_view rest) {
  if (!rest.starts_with("[")) return 0;
  const std::size_t close = rest.find(']');
  if (close == std::string_view::npos) return 0;
  const std::size_t end = close + 1;
  return end == rest.size() || is_blank(rest[end]) ? end : 0;
}

// "# ", "### ": the marks of a Markdown heading, one to six "#" and a space or a tab.
inline std::size_t hash_run_length(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size() && i < 7 && rest[i] == '#') ++i;
  return i > 0 && i < 7 && i < rest.size() && is_blank(rest[i]) ? i : 0;
}

// The length of the list or heading marker rest begins with (rest follows the line's
// indentation), or 0.
inline std::size_t marker_length(std::string_view rest) {
  if (const std::size_t n = bullet_run_length(rest)) return n;
  if (const std::size_t n = number_length(rest)) return n;
  if (const std::size_t n = hash_run_length(rest)) return n;
  return bracket_length(rest);
}

// "> ", ">>", "> > ": the quote markers a line begins with, after at most three spaces, with the
// white space between and after them.
inline std::size_t quote_length(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && i < 3 && line[i] == ' ') ++i;
  if (i == line.size() || line[i] != '>') return 0;
  while (i < line.size() && (line[i] == '>' || is_blank(line[i]))) ++i;
  return i;
}

// "```", "~~~ python": a fence of three or more backticks or tildes, and what follows it.
inline bool is_fence_line(std::string_view rest) {
  return rest.starts_with("```") || rest.starts_with("~~~");
}

inline void add_piece(std::vector<Piece>& pieces, std::string_view text, bool optional,
                      std::size_t document_at) {
  std::string kept;
  for (const char c : text) {
    if (!is_white(c)) kept.push_back(c);
  }
  if (kept.empty()) return;
  if (!optional && !pieces.empty() && !pieces.back().optional) {
    pieces.back().text.append(kept);
    return;
  }
  pieces.push_back(Piece{std::move(kept), optional, document_at});
}

inline std::vector<Piece> document_pieces(std::string_view document,
                                          const std::vector<std::size_t>& spare_lines) {
  std::vector<Piece> pieces;
  std::size_t start = 0;
  for (std::size_t number = 0; start < document.size(); ++number) {
    std::size_t end = document.find('\n', start);
    if (end == std::string_view::npos) end = document.size();
    std::string_view line = document.substr(start, end - start);
    if (std::find(spare_lines.begin(), spare_lines.end(), number) != spare_lines.end()) {
      add_piece(pieces, line, true, start);
      start = end + 1;
      continue;
    }
    const std::size_t quote = quote_length(line);
    // Each marker on its own: the page may take ">\t> x" for one quote over the text "> x".
    for (std::size_t k = 0; k < quote; ++k) {
      if (line[k] == '>') add_piece(pieces, line.substr(k, 1), true, start + k);
    }
    line.remove_prefix(quote);
    const std::size_t at = start + quote;
    std::size_t indent = 0;
    while (indent < line.size() && is_blank(line[indent])) ++indent;
    if (is_fence_line(line.substr(indent)) || is_ornament_line(line.substr(indent))) {
      add_piece(pieces, line, true, at);
    } else if (is_rule_line(line)) {
      // A rule may vanish whole, or be a list item ("* -+-"), whose marker alone vanishes.
      const std::size_t marker = marker_length(line.substr(indent));
      add_piece(pieces, line.substr(0, indent + marker), true, at);
      add_piece(pieces, line.substr(indent + marker), true, at + indent + marker);
    } else {
      const std::size_t marker = marker_length(line.substr(indent));
      add_piece(pieces, line.substr(indent, marker), true, at + indent);
      add_piece(pieces, line.substr(indent + marker), false, at + indent + marker);
    }
    start = end + 1;
  }
  return pieces;
}

// Appends text to out with control characters and DEL as \xNN.
inline void append_visible(std::string_view text, std::string& out) {
  constexpr std::string_view Hex = "0123456789ABCDEF";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out.append("\\x");
      out.push_back(Hex[byte >> 4]);
      out.push_back(Hex[byte & 15]);
    } else {
      out.push_back(c);
    }
  }
}

// Up to 20 bytes of text either side of at, with "|" at at, for a message.
inline std::string excerpt(std::string_view text, std::size_t at) {
  const std::size_t from = at > 20 ? at - 20 : 0;
  std::string out = "\"";
  append_visible(text.substr(from, at - from), out);
  out.push_back('|');
  append_visible(text.substr(at, 20), out);
  out.push_back('"');
  return out;
}

// Where the page's text and a piece that matches at none of ends part ways, at the end where
// they agree longest.
inline std::string describe_loss(std::string_view page_text, const std::vector<std::size_t>& ends,
                                 const Piece& piece) {
  std::size_t best_end = ends.front();
  std::size_t best_same = 0;
  for (const std::size_t at : ends) {
    std::size_t same = 0;
    while (same < piece.text.size() && at + same < page_text.size() &&
           piece.text[same] == page_text[at + same]) {
      ++same;
    }
    if (same >= best_same) {
      best_same = same;
      best_end = at;
    }
  }
  return "from document byte " + std::to_string(piece.document_at) + " on, the document has " +
         excerpt(piece.text, best_same) + " where the page has " +
         excerpt(page_text, best_end + best_same) + " (white space removed)";
}

}  // namespace nothing_lost_detail

// Reads the page's markup: every "<" begins a tag with a lower-case name (or a comment or the
// document type), the tags nest and every element but a void one (hr, img, br, meta, link) is
// closed; text holds no ">" and no "&" other than &amp; &lt; &gt; &quot;. Appends the page's
// text to text, entities decoded and white space removed. Returns what is broken, or "".
inline std::string read_page_markup(std::string_view page, std::string& text) {
  using namespace nothing_lost_detail;
  std::vector<std::string_view> open;
  std::size_t i = 0;
  while (i < page.size()) {
    const char c = page[i];
    if (c == '<') {
      if (page.substr(i).starts_with("<!--")) {
        const std::size_t end = page.find("-->", i + 4);
        if (end == std::string_view::npos) return "a comment is not closed at " + excerpt(page, i);
        i = end + 3;
        continue;
      }
      const std::size_t end = tag_end(page, i);
      if (end == std::string_view::npos) return "a tag is not closed at " + excerpt(page, i);
      if (page.substr(i).starts_with("<!DOCTYPE ") || page.substr(i).starts_with("<!doctype ")) {
        i = end;
        continue;
      }
      const bool closing = page[i + 1] == '/';
      const std::size_t name_start = i + (closing ? 2 : 1);
      std::size_t name_end = name_start;
      while (name_end < end && is_tag_name_char(page[name_end])) ++name_end;
      const std::string_view name = page.substr(name_start, name_end - name_start);
      if (name.empty() || !is_ascii_letter(name.front()) ||
          (page[name_end] != '>' && page[name_end] != '/' && !is_white(page[name_end]))) {
        return "a '<' begins no lower-case tag at " + excerpt(page, i);
      }
      if (closing) {
        if (open.empty() || open.back() != name) {
          return "</" + std::string(name) + "> closes " +
                 (open.empty() ? std::string("nothing") : "<" + std::string(open.back()) + ">") +
                 " at " + excerpt(page, i);
        }
        open.pop_back();
      } else if (!is_void(name)) {
        open.push_back(name);
      }
      i = end;
    } else if (c == '&') {
      const auto row = std::find_if(Entities.begin(), Entities.end(), [&](const EntityRow& e) {
        return page.substr(i).starts_with(e.name);
      });
      if (row == Entities.end()) return "an '&' begins no entity at " + excerpt(page, i);
      text.push_back(row->character);
      i += row->name.size();
    } else if (c == '>') {
      return "a '>' stands outside a tag at " + excerpt(page, i);
    } else {
      if (!is_white(c)) text.push_back(c);
      ++i;
    }
  }
  if (!open.empty()) return "<" + std::string(open.back()) + "> is never closed";
  return "";
}

// Compares page_text (from read_page_markup) with document (the document's text, decoded): every
// piece of the document's text, white space removed, must follow in order, with nothing in
// between or after, except that a rule line or a list marker may be missing, and so may the lines
// numbered (from 0) in spare_lines. Returns what is lost or added, or "".
inline std::string find_loss(std::string_view page_text, std::string_view document,
                             const std::vector<std::size_t>& spare_lines = {}) {
  using namespace nothing_lost_detail;
  // Every place in the page text the pieces so far can end at: an optional piece forks.
  std::vector<std::size_t> ends = {0};
  std::vector<std::size_t> next;
  for (const Piece& piece : document_pieces(document, spare_lines)) {
    next.clear();
    for (const std::size_t at : ends) {
      if (piece.optional) next.push_back(at);
      if (page_text.substr(at).starts_with(piece.text)) next.push_back(at + piece.text.size());
    }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    if (next.empty()) return describe_loss(page_text, ends, piece);
    std::swap(ends, next);
  }
  if (ends.back() != page_text.size()) {
    return "the page adds " + excerpt(page_text, ends.back()) + " after the document's text";
  }
  return "";
}

}  // namespace lumivert::fuzzing
