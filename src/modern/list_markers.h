// List markers: the bullet, number or bracketed label that may begin a line of a list item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "modern/text_lines.h"

namespace lumivert {

enum class MarkerKind : std::uint8_t { None, Bullet, Number, Term };

struct Marker {
  MarkerKind kind = MarkerKind::None;
  char type = 0;              // a number's: '1', 'a'/'A' for one letter, 'i'/'I' for roman letters
  char style = 0;             // a number's '.', ')', or '(' for "(1)"; a bullet's first byte
  std::uint32_t value = 0;    // as a number, or as a letter of the alphabet
  std::uint32_t roman = 0;    // as a roman numeral; 0 when the letters make none
  std::uint32_t text = 0;     // where the item's text begins
  std::uint32_t content = 0;  // the column it begins at
  std::uint32_t label_end = 0;  // a term's label ends here
};

// Whether a number's type counts in lower-case letters.
constexpr bool is_lower_numbering(char type) {
  return type == 'a' || type == 'i';
}

// The list marker a line begins with, followed by white space and text: "-", "*", "+", "o",
// "•", "·"; "12.", "3)", "(4)", "b.", "(c)", "iv."; "[1]". Kind None when there is none.
Marker read_marker(std::string_view doc, const TextLine& line);

// How a list is numbered: its type ('*' bullets, '[' terms, or '1', 'a', 'A', 'i', 'I') and the
// number of its first item.
struct Numbering {
  char type;
  std::uint32_t start;
};

// How a list that begins with marker m on lines[i] is numbered; nothing when m begins no list
// there. One letter or roman numeral alone ("A. Smith", "Q. Why?") is no list: the next item must
// follow with the next letter or numeral; a term needs another term after it.
std::optional<Numbering> list_numbering(std::string_view doc, const std::vector<TextLine>& lines,
                                        std::size_t i, const Marker& m);

// Whether the item after the numbered one on lines[i] (past continuation and blank lines, within
// a hundred lines) has the next number.
bool has_next_number(std::string_view doc, const std::vector<TextLine>& lines, std::size_t i,
                     const Marker& m);

}  // namespace lumivert
