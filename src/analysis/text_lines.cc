// The lines of a document for the modern page's structure pass: one look at each line's start for
// its quote markers and indentation, and one quick pass over its text for hand layout.
#include "analysis/text_lines.h"

#include <algorithm>
#include <limits>

#include "analysis/byte_scan.h"

namespace lumivert {
namespace {

constexpr bool is_blank_byte(char c) {
  return c == ' ' || c == '\t';
}

// Indentation deeper than this counts as this much, so that adding a few columns never overflows.
constexpr std::uint32_t MaxIndent = std::uint32_t{1} << 30;

// Seven spaces in a row mean the author laid the line out by hand, as on the classic page; so do
// two runs of three, as between the columns of a table.
constexpr std::size_t LayoutRun = 7;
constexpr std::size_t ColumnGap = 3;

// The quote markers that begin line, after at most three spaces: ">" repeated, each with one space
// after it that goes with it ("> > text", ">>text"). Returns where the body begins, or 0.
std::size_t read_quote_markers(std::string_view line, std::uint16_t& depth) {
  depth = 0;
  std::size_t k = 0;
  while (k < line.size() && k < 3 && line[k] == ' ') ++k;
  std::size_t body = 0;
  while (k < line.size() && line[k] == '>') {
    if (depth < std::numeric_limits<std::uint16_t>::max()) ++depth;
    ++k;
    if (k < line.size() && line[k] == ' ') ++k;
    body = k;
  }
  return body;
}

// "+-----+----+" and "| name | size |": the border and the rows of a table drawn in ASCII.
bool is_ascii_table_line(std::string_view text) {
  if (text.size() >= 2 && text.front() == '|' && text.back() == '|') return true;
  if (text.front() != '+') return false;
  bool dashes = false;
  for (const char c : text) {
    if (c == '-' || c == '=') {
      dashes = true;
    } else if (c != '+' && c != '|' && c != ':' && c != ' ') {
      return false;
    }
  }
  return dashes;
}

// U+2500 to U+257F (lines and corners) and U+2580 to U+259F (blocks) begin with E2 94, E2 95 or
// E2 96 80..9F.
bool is_box_drawing(std::string_view text, std::size_t k) {
  if (k + 2 >= text.size()) return false;
  const auto second = static_cast<unsigned char>(text[k + 1]);
  const auto third = static_cast<unsigned char>(text[k + 2]);
  return second == 0x94 || second == 0x95 || (second == 0x96 && third <= 0x9F);
}

// The first position at or after k that holds a tab, a lead byte E2 or the first of three
// spaces; text.size() when there is none. Sixteen positions are tested at a time.
std::size_t next_notable(std::string_view text, std::size_t k) {
  const char* p = text.data();
  for (; k + BlockSize + 2 <= text.size(); k += BlockSize) {
    const auto a = load_block<ByteBlock>(p + k);
    const auto b = load_block<ByteBlock>(p + k + 1);
    const auto c = load_block<ByteBlock>(p + k + 2);
    const ByteBlock marks = ((a == ' ') & (b == ' ') & (c == ' ')) | (a == '\t') |
                            (a == static_cast<unsigned char>(0xE2));
    if (any_marked(marks)) return k + first_marked(marks);
  }
  for (; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '\t' || static_cast<unsigned char>(c) == 0xE2) return k;
    if (c == ' ' && k + 2 < text.size() && text[k + 1] == ' ' && text[k + 2] == ' ') return k;
  }
  return text.size();
}

// text runs from a line's first byte that is no white space to its last.
bool is_laid_out(std::string_view text) {
  if ((text.front() == '+' || text.front() == '|') && is_ascii_table_line(text)) return true;
  int gaps = 0;
  std::size_t k = 0;
  while ((k = next_notable(text, k)) < text.size()) {
    const char c = text[k];
    if (c == '\t') return true;
    if (c != ' ') {
      if (is_box_drawing(text, k)) return true;
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end < text.size() && text[end] == ' ') ++end;
    if (end - k >= LayoutRun || (end - k >= ColumnGap && ++gaps == 2)) return true;
    k = end;
  }
  return false;
}

TextLine read_line(std::string_view text, std::size_t start, std::size_t end,
                   bool quote_may_start) {
  const std::string_view line = text.substr(start, end - start);
  TextLine out{};
  out.start = static_cast<std::uint32_t>(start);
  out.end = static_cast<std::uint32_t>(end);
  std::size_t body = 0;
  if (quote_may_start) body = read_quote_markers(line, out.quote);
  out.body = static_cast<std::uint32_t>(start + body);
  std::uint64_t column = 0;
  std::size_t k = body;
  for (; k < line.size() && is_blank_byte(line[k]); ++k) {
    column = line[k] == '\t' ? (column / 8 + 1) * 8 : column + 1;
  }
  out.indent = static_cast<std::uint32_t>(std::min<std::uint64_t>(column, MaxIndent));
  out.text = static_cast<std::uint32_t>(start + k);
  if (line == "\f") {
    out.kind = LineKind::PageBreak;
    return out;
  }
  if (k == line.size()) {
    out.kind = LineKind::Blank;
    return out;
  }
  out.kind = LineKind::Text;
  std::size_t last = line.size();
  while (is_blank_byte(line[last - 1])) --last;
  out.laid_out = is_laid_out(line.substr(k, last - k));
  out.colon = line[last - 1] == ':';
  return out;
}

// The length of the closing fence line is, or 0: three or more backticks or tildes and nothing
// else.
std::size_t closing_fence_length(std::string_view text, const TextLine& line, char fence) {
  if (line.kind != LineKind::Text || line.quote != 0) return 0;
  const std::string_view rest = text.substr(line.text, trimmed_end(text, line) - line.text);
  if (rest.size() < 3 || rest.find_first_not_of(fence) != std::string_view::npos) return 0;
  return rest.size();
}

// Walks back from the end, so that each line learns the longest closing fence at or after it
// before the next page break.
void mark_closing_fences(std::string_view text, std::vector<TextLine>& lines) {
  std::size_t backticks = 0;
  std::size_t tildes = 0;
  for (std::size_t i = lines.size(); i-- > 0;) {
    TextLine& line = lines[i];
    if (line.kind == LineKind::PageBreak) {
      backticks = 0;
      tildes = 0;
    } else if (line.kind == LineKind::Text) {
      const char first = text[line.text];
      if (first == '`') backticks = std::max(backticks, closing_fence_length(text, line, '`'));
      if (first == '~') tildes = std::max(tildes, closing_fence_length(text, line, '~'));
    }
    line.backtick_close = static_cast<std::uint8_t>(std::min<std::size_t>(backticks, 255));
    line.tilde_close = static_cast<std::uint8_t>(std::min<std::size_t>(tildes, 255));
  }
}

}  // namespace

std::uint32_t trimmed_end(std::string_view text, const TextLine& line) {
  std::uint32_t end = line.end;
  while (end > line.text && is_blank_byte(text[end - 1])) --end;
  return end;
}

bool scan_text_lines(std::string_view text, std::size_t from, std::vector<TextLine>& lines) {
  lines.clear();
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
  bool quote_may_start = true;
  std::size_t start = from;
  while (start < text.size()) {
    const std::size_t end = find_byte(text, start, '\n');
    const TextLine& line = lines.emplace_back(read_line(text, start, end, quote_may_start));
    quote_may_start = line.kind != LineKind::Text || line.quote > 0 || line.colon;
    start = end + 1;
  }
  mark_closing_fences(text, lines);
  return true;
}

}  // namespace lumivert
