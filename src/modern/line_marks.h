// The marks a line may be made of: rules, underlines and the fences around code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "modern/text_lines.h"

namespace lumivert {

// A rule: four or more of "-", "=", "*" and "_", and nothing else but spaces.
bool is_rule(std::string_view doc, const TextLine& line);

// A separator of ornaments: one mark that is no letter or digit, "#" or a character outside
// ASCII ("※※※※", "═════", "• • • •", "####"), repeated three times or more with nothing else but
// spaces.
bool is_ornament_line(std::string_view doc, const TextLine& line);

// An underline's character: three or more of one of "=", "-", "~" and "^", nothing else; 0 when
// the line is none. length receives how many.
char underline_char(std::string_view doc, const TextLine& line, std::size_t& length);

struct Fence {
  char c = 0;  // '`' or '~'
  std::size_t length = 0;
  std::uint32_t indent = 0;
  std::uint32_t language = 0;  // where the first word after the fence begins
  std::uint32_t language_end = 0;
};

// The opening fence on lines[i]: three or more backticks or tildes, then perhaps the language of
// the code, with a closing fence before the next page break; nothing when there is none.
std::optional<Fence> opening_fence(std::string_view doc, const std::vector<TextLine>& lines,
                                   std::size_t i);

// Whether line closes fence: as many of its characters or more, and nothing else.
bool closes_fence(std::string_view doc, const TextLine& line, const Fence& fence);

}  // namespace lumivert
