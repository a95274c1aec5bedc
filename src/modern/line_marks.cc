// The marks a line may be made of: rules, underlines and fences.
#include "modern/line_marks.h"

#include <algorithm>

#include "common/ascii.h"

namespace lumivert {
namespace {

constexpr bool is_rule_char(char c) {
  return c == '-' || c == '=' || c == '*' || c == '_';
}

constexpr bool is_underline_char(char c) {
  return c == '=' || c == '-' || c == '~' || c == '^';
}

// The first character of a line's text; a line feed for a line without text.
char first_char(std::string_view doc, const TextLine& line) {
  return line.kind == LineKind::Text ? doc[line.text] : '\n';
}

}  // namespace

// A rule: four or more of "-", "=", "*" and "_", and nothing else but spaces.
bool is_rule(std::string_view doc, const TextLine& line) {
  if (!is_rule_char(first_char(doc, line))) return false;
  const std::string_view text = text_of(doc, line);
  std::size_t marks = 0;
  for (const char c : text) {
    if (c == '-' || c == '=' || c == '*' || c == '_') {
      ++marks;
    } else if (!is_blank_byte(c)) {
      return false;
    }
  }
  return marks >= 4;
}

bool is_ornament_line(std::string_view doc, const TextLine& line) {
  if (line.kind != LineKind::Text) return false;
  const std::string_view text = text_of(doc, line);
  const auto lead = static_cast<unsigned char>(text.front());
  if (lead != '#' && lead < 0xC0) return false;
  // The mark: "#", or one character of UTF-8 (its lead byte and the continuation bytes after it).
  std::size_t size = 1;
  while (lead >= 0xC0 && size < text.size() &&
         (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) {
    ++size;
  }
  const std::string_view mark = text.substr(0, size);
  std::size_t count = 0;
  for (std::size_t k = 0; k < text.size();) {
    if (text[k] == ' ') {
      ++k;
    } else if (text.substr(k, size) == mark) {
      ++count;
      k += size;
    } else {
      return false;
    }
  }
  return count >= (lead == '#' ? 4U : 3U);
}

// An underline's character: three or more of one of "=", "-", "~" and "^", nothing else. 0 when
// the line is none; length receives how many.
char underline_char(std::string_view doc, const TextLine& line, std::size_t& length) {
  const char c = first_char(doc, line);
  if (!is_underline_char(c)) return 0;
  const std::string_view text = text_of(doc, line);
  if (text.size() < 3 || text.find_first_not_of(c) != std::string_view::npos) return 0;
  length = text.size();
  return c;
}

// An opening fence: three or more backticks or tildes, then perhaps the language of the code,
// with a closing fence before the next page break.
std::optional<Fence> opening_fence(std::string_view doc, const std::vector<TextLine>& lines,
                                   std::size_t i) {
  const TextLine& line = lines[i];
  const char c = first_char(doc, line);
  if ((c != '`' && c != '~') || line.quote != 0 || i + 1 == lines.size()) return {};
  const std::string_view text = text_of(doc, line);
  Fence fence{c, text.find_first_not_of(c), line.indent, 0, 0};
  if (fence.length == std::string_view::npos) fence.length = text.size();
  if (fence.length < 3) return {};
  const std::string_view info = text.substr(fence.length);
  if (c == '`' && info.find('`') != std::string_view::npos) return {};
  const std::size_t closing = c == '`' ? lines[i + 1].backtick_close : lines[i + 1].tilde_close;
  if (closing < std::min<std::size_t>(fence.length, 255)) return {};
  std::size_t k = 0;
  while (k < info.size() && is_blank_byte(info[k])) ++k;
  std::size_t end = k;
  while (end < info.size() && !is_blank_byte(info[end])) ++end;
  const auto at = static_cast<std::uint32_t>(info.data() - doc.data());
  fence.language = at + static_cast<std::uint32_t>(k);
  fence.language_end = at + static_cast<std::uint32_t>(end);
  return fence;
}

bool closes_fence(std::string_view doc, const TextLine& line, const Fence& fence) {
  if (line.kind != LineKind::Text || line.quote != 0) return false;
  const std::string_view text = text_of(doc, line);
  return text.size() >= fence.length && text.find_first_not_of(fence.c) == std::string_view::npos;
}

}  // namespace lumivert
