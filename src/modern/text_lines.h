// The lines of a document as the modern page's structure pass sees them: where each lies, how it
// is quoted and indented, and whether its author laid it out by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lumivert {

enum class LineKind : std::uint8_t {
  Blank,      // nothing but white space after its quote markers
  PageBreak,  // a form feed, which the decoder leaves alone on its line
  Text,
};

// What the first character of a line's text may begin. Most lines begin with a word, and so
// with none of these.
constexpr std::uint8_t LeadFence = 1;   // "`", "~"
constexpr std::uint8_t LeadRule = 2;    // "-", "=", "*", "_"
constexpr std::uint8_t LeadMarker = 4;  // a bullet, a digit, "(", "[", or letters before "." or ")"

// One line. Positions are byte offsets into the document, which therefore holds less than 4 GiB.
// A document of many short lines has as many of these: they are kept small.
struct TextLine {
  std::uint32_t start;  // its first byte
  std::uint32_t end;    // where it ends, before its line feed
  // Its first byte after the quote markers that is no white space (end if it is blank), and the
  // end of its last such byte (text if blank).
  std::uint32_t text;
  std::uint32_t last;
  // The columns of white space before text; a tab counts to the next multiple of 8.
  std::uint32_t indent;
  std::uint16_t quote;  // how many quote markers (">") begin it
  LineKind kind;
  // Laid out by hand: an inner run of seven spaces, two runs of three, a tab after its text, box
  // drawing, or an ASCII table's border or row.
  bool laid_out;
  bool colon;         // its text ends with ":"
  std::uint8_t lead;  // what its text may begin
  // The longest closing fence of backticks and of tildes from this line to the next page break
  // (255 for any longer), so that an opening fence knows at once whether one closes it.
  std::uint8_t backtick_close;
  std::uint8_t tilde_close;
};

// Where the body of a line begins: its first byte after the quote markers.
std::uint32_t body_of(std::string_view doc, const TextLine& line);

// The text of a line, from its first byte that is no white space to its last.
inline std::string_view text_of(std::string_view doc, const TextLine& line) {
  return doc.substr(line.text, line.last - line.text);
}

// The number of characters of UTF-8 text: its bytes less the continuation bytes.
inline std::size_t width_of(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1U : 0U;
  return width;
}

// Splits text (clean UTF-8 from decode_to_utf8) from byte from on into lines, replacing lines.
// A ">" begins a quote only after a blank line, a quote, a line that ends with ":" or at the
// start: elsewhere it continues a sentence. Refuses (false) a text of 4 GiB or more.
bool scan_text_lines(std::string_view text, std::size_t from, std::vector<TextLine>& lines);

}  // namespace lumivert
