// The lines of a document for the modern page's structure pass: one look at each line's start for
// its quote markers and indentation, and one quick pass over its text for hand layout.
#include "modern/text_lines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "common/ascii.h"
#include "common/byte_scan.h"

namespace lumivert {
namespace {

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

// Two bytes as one lane of a PairBlock: a run of three spaces or more always holds two spaces
// that fill a lane.
constexpr std::uint16_t TwoSpaces = 0x2020;

// The first position of text[k, end) near which a tab, a lead byte E2 or a run of three spaces
// may lie (at most one byte early); end when there is none. Sixteen bytes are tested at a time,
// and the blocks may read on past end, as far as the text goes.
std::size_t next_notable(std::string_view text, std::size_t k, std::size_t end) {
  const char* p = text.data();
  for (; k < end && k + BlockSize <= text.size(); k += BlockSize) {
    const auto bytes = load_block<ByteBlock>(p + k);
    const auto pairs = load_block<PairBlock>(p + k);
    const ByteBlock marks = (bytes == '\t') | (bytes == static_cast<unsigned char>(0xE2)) |
                            std::bit_cast<ByteBlock>(pairs == TwoSpaces);
    if (any_marked(marks)) return std::min(k + first_marked(marks), end);
  }
  for (; k < end; ++k) {
    const char c = p[k];
    if (c == '\t' || static_cast<unsigned char>(c) == 0xE2) return k;
    if (c == ' ' && k + 2 < end && p[k + 1] == ' ' && p[k + 2] == ' ') return k;
  }
  return end;
}

// Whether a line's text, text[start, end) from its first byte that is no white space to its
// last, is laid out by hand.
bool is_laid_out(std::string_view text, std::size_t start, std::size_t end) {
  const char first = text[start];
  if ((first == '+' || first == '|') && is_ascii_table_line(text.substr(start, end - start))) {
    return true;
  }
  int gaps = 0;
  std::size_t k = start;
  while ((k = next_notable(text, k, end)) < end) {
    const char c = text[k];
    if (c == '\t') return true;
    if (c != ' ') {
      if (is_box_drawing(text.substr(0, end), k)) return true;
      ++k;
      continue;
    }
    // The pair found may be the last two spaces of a run, or lie just after one.
    while (k > start && text[k - 1] == ' ') --k;
    std::size_t run = k;
    while (run < end && text[run] == ' ') ++run;
    if (run == k) {
      ++k;
      continue;
    }
    // Three spaces found at the very end of the text are no gap: the trailing blanks are cut.
    if (run - k >= LayoutRun || (run - k >= ColumnGap && ++gaps == 2)) return true;
    k = run;
  }
  return false;
}

// --- A line's first characters ---

constexpr std::uint8_t LeadLetter = 8;  // a letter, which may begin "a." or "iv)"
constexpr std::uint8_t LeadRoman = 16;  // a letter of a roman numeral

constexpr std::array<std::uint8_t, 256> make_leads() {
  std::array<std::uint8_t, 256> leads{};
  for (const char c : std::string_view("`~")) leads[static_cast<unsigned char>(c)] |= LeadFence;
  for (const char c : std::string_view("-=*_")) leads[static_cast<unsigned char>(c)] |= LeadRule;
  // The lead bytes of "•" (E2 80 A2) and "·" (C2 B7) too.
  for (const char c : std::string_view("-*+o([0123456789\xE2\xC2")) {
    leads[static_cast<unsigned char>(c)] |= LeadMarker;
  }
  for (std::size_t c = 0; c < 26; ++c) {
    leads['a' + c] |= LeadLetter;
    leads['A' + c] |= LeadLetter;
  }
  for (const char c : std::string_view("ivxlcdmIVXLCDM")) {
    leads[static_cast<unsigned char>(c)] |= LeadRoman;
  }
  return leads;
}
constexpr std::array<std::uint8_t, 256> Leads = make_leads();

constexpr bool is_roman_letter(char c) {
  return (Leads[static_cast<unsigned char>(c)] & LeadRoman) != 0;
}

// What text, a line's text, may begin. A letter begins a list marker only when "." or ")"
// follows it, or follows the letters of a roman numeral of one case ("iv.", "XII)").
std::uint8_t lead_of(std::string_view text) {
  const std::uint8_t lead = Leads[static_cast<unsigned char>(text.front())];
  constexpr std::uint8_t Kept = LeadFence | LeadRule | LeadMarker;
  if ((lead & LeadLetter) == 0 || text.size() < 2) return lead & Kept;
  const char c = text.front();
  std::size_t k = 1;
  if ((lead & LeadRoman) != 0) {
    const std::size_t end = std::min<std::size_t>(text.size(), 5);
    while (k < end && is_roman_letter(text[k]) && is_lower(text[k]) == is_lower(c)) ++k;
  }
  const bool marker = k < text.size() && (text[k] == '.' || text[k] == ')');
  return marker ? static_cast<std::uint8_t>(lead | LeadMarker) & Kept : lead & Kept;
}

TextLine read_line(std::string_view text, std::size_t start, std::size_t end,
                   bool quote_may_start) {
  const std::string_view line = text.substr(start, end - start);
  TextLine out{};
  out.start = static_cast<std::uint32_t>(start);
  out.end = static_cast<std::uint32_t>(end);
  std::size_t body = 0;
  if (quote_may_start && !line.empty() && (line[0] == '>' || line[0] == ' ')) {
    body = read_quote_markers(line, out.quote);
  }
  std::size_t k = body;
  // Indentation by spaces is measured eight bytes at a time.
  constexpr std::uint64_t EightSpaces = 0x2020202020202020;
  for (; k + sizeof EightSpaces <= line.size(); k += sizeof EightSpaces) {
    const auto word = load_block<std::uint64_t>(line.data() + k);
    if (word != EightSpaces) {
      k += first_nonzero_byte(word ^ EightSpaces);
      break;
    }
  }
  std::uint64_t column = k - body;
  for (; k < line.size() && is_blank_byte(line[k]); ++k) {
    column = line[k] == '\t' ? (column / 8 + 1) * 8 : column + 1;
  }
  out.indent = static_cast<std::uint32_t>(std::min<std::uint64_t>(column, MaxIndent));
  out.text = static_cast<std::uint32_t>(start + k);
  out.last = out.text;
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
  out.last = static_cast<std::uint32_t>(start + last);
  out.laid_out = is_laid_out(text, start + k, start + last);
  out.colon = line[last - 1] == ':';
  out.lead = lead_of(line.substr(k, last - k));
  return out;
}

// The length of the closing fence line is, or 0: three or more backticks or tildes and nothing
// else.
std::size_t closing_fence_length(std::string_view text, const TextLine& line, char fence) {
  if (line.kind != LineKind::Text || line.quote != 0) return 0;
  const std::string_view rest = text.substr(line.text, line.last - line.text);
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

// The number of lines of text: its line feeds, and one more for a last line without one. The
// line feeds are counted sixteen at a time, each lane of a block counting its own.
std::size_t count_lines(std::string_view text) {
  std::size_t count = 0;
  std::size_t k = 0;
  while (k + 4 * BlockSize <= text.size()) {
    ByteBlock lanes{};
    // A lane counts at most 252 before it is added up.
    const std::size_t stop = std::min(text.size(), k + 252 * BlockSize);
    for (; k + 4 * BlockSize <= stop; k += 4 * BlockSize) {
      const char* p = text.data() + k;
      lanes -= (load_block<ByteBlock>(p) == '\n') + (load_block<ByteBlock>(p + BlockSize) == '\n') +
               (load_block<ByteBlock>(p + 2 * BlockSize) == '\n') +
               (load_block<ByteBlock>(p + 3 * BlockSize) == '\n');
    }
    for (const unsigned char lane : std::bit_cast<std::array<unsigned char, BlockSize>>(lanes)) {
      count += lane;
    }
  }
  for (; k < text.size(); ++k) count += text[k] == '\n' ? 1U : 0U;
  return count + (!text.empty() && text.back() != '\n' ? 1U : 0U);
}

}  // namespace

std::uint32_t body_of(std::string_view doc, const TextLine& line) {
  // A line without quote markers is all body; any other is read again.
  if (line.quote == 0) return line.start;
  std::uint16_t depth = 0;
  const std::size_t body = read_quote_markers(doc.substr(line.start, line.end - line.start), depth);
  return line.start + static_cast<std::uint32_t>(body);
}

bool scan_text_lines(std::string_view text, std::size_t from, std::vector<TextLine>& lines) {
  lines.clear();
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
  lines.reserve(count_lines(text.substr(from)));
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
