// List markers: bullets, numbers in digits, letters or roman numerals, and bracketed labels.
#include "modern/list_markers.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "common/ascii.h"

namespace lumivert {
namespace {

constexpr std::uint32_t next_column(std::uint32_t column, char c) {
  return c == '\t' ? (column / 8 + 1) * 8 : column + 1;
}

// --- Roman numerals ---

constexpr std::uint32_t roman_digit(char c) {
  switch (c) {
    case 'i': return 1;
    case 'v': return 5;
    case 'x': return 10;
    case 'l': return 50;
    case 'c': return 100;
    case 'd': return 500;
    case 'm': return 1000;
    default: return 0;
  }
}

// Writes value (1 to 3999) as a lower-case roman numeral.
std::string_view write_roman(std::uint32_t value, std::array<char, 16>& out) {
  constexpr std::array<std::uint32_t, 13> Values = {1000, 900, 500, 400, 100, 90, 50,
                                                    40,   10,  9,   5,   4,   1};
  constexpr std::array<std::string_view, 13> Letters = {"m",  "cm", "d",  "cd", "c",  "xc", "l",
                                                        "xl", "x",  "ix", "v",  "iv", "i"};
  std::size_t size = 0;
  for (std::size_t k = 0; k < Values.size(); ++k) {
    for (; value >= Values[k] && size + 2 <= out.size(); value -= Values[k]) {
      for (const char c : Letters[k]) out[size++] = c;
    }
  }
  return {out.data(), size};
}

// The value of a roman numeral of one case written the usual way ("iv", not "iiii"), or 0.
std::uint32_t roman_value(std::string_view token) {
  if (token.empty() || token.size() > 4) return 0;
  const bool lower = is_lower(token.front());
  std::uint32_t total = 0;
  std::uint32_t largest = 0;
  for (std::size_t k = token.size(); k-- > 0;) {
    if (is_lower(token[k]) != lower) return 0;
    const std::uint32_t digit = roman_digit(lower_ascii(token[k]));
    if (digit == 0) return 0;
    if (digit < largest) {
      total -= std::min(total, digit);
    } else {
      total += digit;
      largest = digit;
    }
  }
  std::array<char, 16> written;
  const std::string_view canonical = write_roman(total, written);
  if (canonical.size() != token.size()) return 0;
  for (std::size_t k = 0; k < token.size(); ++k) {
    if (lower_ascii(token[k]) != canonical[k]) return 0;
  }
  return total;
}

// --- Markers ---

// "-", "*", "+", "o", "•" and "·".
std::size_t bullet_length(std::string_view s) {
  if (s.front() == '-' || s.front() == '*' || s.front() == '+' || s.front() == 'o') return 1;
  if (s.starts_with("\u2022")) return 3;
  if (s.starts_with("\u00B7")) return 2;
  return 0;
}

// "12." "3)" "(4)" "b." "(c)" "iv." "(IX)": up to three digits, one letter or up to four roman
// letters, after "(" and before ")", or before "." or ")". A list number has at most three
// digits: "1998." at the start of a line is a year.
std::size_t number_length(std::string_view s, Marker& m) {
  const bool paren = s.front() == '(';
  std::size_t k = paren ? 1 : 0;
  const std::size_t start = k;
  while (k < s.size() && k - start < 4 && (is_digit(s[k]) || is_letter(s[k]))) ++k;
  const std::string_view token = s.substr(start, k - start);
  if (token.empty() || k >= s.size()) return 0;
  if (paren ? s[k] != ')' : s[k] != '.' && s[k] != ')') return 0;
  m.style = paren ? '(' : s[k];
  if (std::all_of(token.begin(), token.end(), is_digit)) {
    if (token.size() > 3) return 0;
    m.type = '1';
    for (const char c : token) m.value = m.value * 10 + static_cast<std::uint32_t>(c - '0');
  } else if (token.size() == 1) {
    m.type = is_lower(token[0]) ? 'a' : 'A';
    m.value = static_cast<std::uint32_t>(lower_ascii(token[0]) - 'a' + 1);
    m.roman = roman_value(token);
  } else {
    m.roman = roman_value(token);
    if (m.roman == 0) return 0;
    m.type = is_lower(token[0]) ? 'i' : 'I';
    m.value = m.roman;
  }
  return k + 1;
}

// "[1]", "[note]": a short label in brackets.
std::size_t term_length(std::string_view s) {
  if (s.front() != '[') return 0;
  const std::size_t close = s.find(']');
  if (close == std::string_view::npos || close < 2 || close > 24) return 0;
  if (s.substr(1, close - 1).find('[') != std::string_view::npos) return 0;
  return close + 1;
}

Marker parse_marker(const TextLine& line, std::string_view s) {
  Marker m;
  std::size_t length = bullet_length(s);
  if (length > 0) {
    // "* * *" and "- -" are too short for rules, and no items either.
    if (s.find_first_not_of("-=*_ \t") == std::string_view::npos) return {};
    m.kind = MarkerKind::Bullet;
    m.style = s.front();  // a list goes on with the same bullet only
  } else if ((length = number_length(s, m)) > 0) {
    m.kind = MarkerKind::Number;
  } else if ((length = term_length(s)) > 0) {
    m.kind = MarkerKind::Term;
    m.label_end = line.text + static_cast<std::uint32_t>(length);
  } else {
    return {};
  }
  // The line's text ends in a character that is no white space, so text follows the blanks.
  if (length >= s.size() || !is_blank_byte(s[length])) return {};
  auto column = static_cast<std::uint32_t>(line.indent + width_of(s.substr(0, length)));
  std::size_t k = length;
  for (; is_blank_byte(s[k]); ++k) column = next_column(column, s[k]);
  m.text = line.text + static_cast<std::uint32_t>(k);
  m.content = column;
  return m;
}

// A list may only begin where the next item is found within this many lines.
constexpr std::size_t SiblingLookahead = 100;

// The marker of the item that follows the one on line i in the same list, past its continuation
// lines and blank lines; kind None when the list ends first.
Marker next_sibling_marker(std::string_view doc, const std::vector<TextLine>& lines,
                           std::size_t i) {
  const TextLine& first = lines[i];
  const std::size_t stop = std::min(lines.size(), i + 1 + SiblingLookahead);
  bool after_text = true;
  for (std::size_t k = i + 1; k < stop; ++k) {
    const TextLine& line = lines[k];
    if (line.kind == LineKind::PageBreak) break;
    if (line.kind == LineKind::Blank) {
      after_text = false;
      continue;
    }
    if (line.quote != first.quote) break;
    if (line.indent > first.indent + 1) {
      after_text = true;
      continue;
    }
    const Marker m = read_marker(doc, line);
    if (m.kind != MarkerKind::None) {
      if (line.indent + 1 >= first.indent) return m;
      break;
    }
    if (!after_text) break;
  }
  return {};
}

}  // namespace

Marker read_marker(std::string_view doc, const TextLine& line) {
  if ((line.lead & LeadMarker) == 0) return {};
  return parse_marker(line, text_of(doc, line));
}

// How a list that begins with marker m on line i is numbered, or nothing when m begins no list
// here. One letter or roman numeral alone ("A. Smith", "Q. Why?") is no list: the next item must
// follow with the next letter or numeral.
std::optional<Numbering> list_numbering(std::string_view doc, const std::vector<TextLine>& lines,
                                        std::size_t i, const Marker& m) {
  switch (m.kind) {
    case MarkerKind::None: return {};
    case MarkerKind::Bullet: return Numbering{'*', 0};
    case MarkerKind::Term:
      if (next_sibling_marker(doc, lines, i).kind == MarkerKind::Term) return Numbering{'[', 0};
      return {};
    case MarkerKind::Number: break;
  }
  if (m.type == '1') return Numbering{'1', m.value};
  const Marker next = next_sibling_marker(doc, lines, i);
  if (next.kind != MarkerKind::Number || next.style != m.style ||
      is_lower_numbering(next.type) != is_lower_numbering(m.type)) {
    return {};
  }
  const bool lower = is_lower_numbering(m.type);
  const bool starts_roman = m.type == 'i' || m.type == 'I' || m.roman == 1;
  if (starts_roman && m.roman != 0 && next.roman == m.roman + 1) {
    return Numbering{lower ? 'i' : 'I', m.roman};
  }
  if ((m.type == 'a' || m.type == 'A') && next.type == m.type && next.value == m.value + 1) {
    return Numbering{m.type, m.value};
  }
  return {};
}

// Whether the item that follows the numbered one on line i has the next number.
bool has_next_number(std::string_view doc, const std::vector<TextLine>& lines, std::size_t i,
                     const Marker& m) {
  const Marker next = next_sibling_marker(doc, lines, i);
  if (next.kind != MarkerKind::Number || next.style != m.style) return false;
  return next.value == m.value + 1 || (m.roman != 0 && next.roman == m.roman + 1);
}

}  // namespace lumivert
