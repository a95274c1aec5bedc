// Phrases that read as headings.
#include "modern/phrases.h"

#include <array>
#include <cstddef>

#include "common/ascii.h"
#include "modern/line_marks.h"
#include "modern/list_markers.h"

namespace lumivert {
namespace {

constexpr std::array<std::string_view, 6> SectionWords = {"Appendix", "Chapter", "Section",
                                                          "Part",     "Version", "Release"};

}  // namespace

// Text that an underline may turn into a heading: no bullet before it, not laid out by hand, at
// most one gap of two spaces ("1.  Introduction"), no rule itself.
bool may_be_underlined(std::string_view doc, const TextLine& line) {
  if (line.kind != LineKind::Text || line.laid_out || is_rule(doc, line)) return false;
  const std::string_view text = text_of(doc, line);
  if (read_marker(doc, line).kind == MarkerKind::Bullet) return false;
  int gaps = 0;
  for (std::size_t k = 1; k < text.size(); ++k) {
    if (text[k] == ' ' && text[k - 1] == ' ' && (k < 2 || text[k - 2] != ' ')) ++gaps;
  }
  return gaps <= 1;
}

// "Definitions.", "Protecting Users' Legal Rights From Anti-Circumvention Law.": a short phrase
// whose first letter and whose words of five letters or more begin in upper case.
bool is_title_case(std::string_view text) {
  std::size_t words = 0;
  std::size_t k = 0;
  while (k < text.size()) {
    while (k < text.size() && text[k] == ' ') ++k;
    const std::size_t start = k;
    std::size_t letters = 0;
    while (k < text.size() && text[k] != ' ') letters += is_letter(text[k++]) ? 1U : 0U;
    if (start == k) break;
    ++words;
    const bool capital = is_upper(text[start]);
    if ((words == 1 || letters >= 5) && !capital && is_letter(text[start])) return false;
  }
  return words <= 12;
}

// "NO WARRANTY", "TERMS AND CONDITIONS": no lower-case letter, at least two capitals, and
// letters make up at least half of it.
bool is_all_caps(std::string_view text) {
  std::size_t capitals = 0;
  std::size_t letters = 0;
  std::size_t visible = 0;
  for (const char c : text) {
    if (is_lower(c)) return false;
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 || c == ' ') continue;
    ++visible;
    capitals += is_upper(c) ? 1U : 0U;
    letters += is_upper(c) || is_high(c) ? 1U : 0U;
  }
  return capitals >= 2 && letters * 2 >= visible && width_of(text) <= 72;
}

// "                            Preamble": a short phrase placed about the middle of a line of 72
// to 80 columns, that begins with a capital or a digit and reads as no code and no sentence.
bool is_centered(const TextLine& line, std::string_view text) {
  const std::size_t width = width_of(text);
  const std::size_t middle = line.indent + width / 2;
  if (line.indent < 8 || width > 60 || middle < 28 || middle > 48) return false;
  if (!is_upper(text.front()) && !is_digit(text.front())) return false;
  if (std::string_view(".,;:").find(text.back()) != std::string_view::npos) return false;
  return text.find_first_of("<>{}[]=;$|\\") == std::string_view::npos;
}

// "Appendix A", "Chapter 3: Boats", "Version 4.4.1 (31 Oct 2022)": a word that names a part,
// then its number or letter.
bool is_section_name(std::string_view text) {
  for (const std::string_view word : SectionWords) {
    if (!text.starts_with(word) || text.size() <= word.size() + 1 || text[word.size()] != ' ') {
      continue;
    }
    const std::string_view rest = text.substr(word.size() + 1);
    std::size_t k = 0;
    while (k < rest.size() && (is_digit(rest[k]) || is_upper(rest[k]) || rest[k] == '.')) ++k;
    if (k == 0 || (!is_digit(rest.front()) && k > 4)) return false;
    return k == rest.size() || rest[k] == ' ' || rest[k] == ':';
  }
  return false;
}

}  // namespace lumivert
