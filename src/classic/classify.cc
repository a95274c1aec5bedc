// Line classification: one pass over a document gives every line a class from the characters it
// holds, captures the page title from the first text line and counts 8-bit characters to guess
// the language.
#include "classic/classify.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "classic/line_reader.h"
#include "common/byte_scan.h"
#include "common/mail_start.h"
#include "common/title.h"

namespace lumivert {
namespace {

// What a byte is to a line's class, looked up in a table of all byte values.
enum class ByteKind : std::uint8_t {
  Other,
  Layout,      // spaces and line-end characters leave a line's class alone
  Decoration,  // a line whose only visible characters are these is a horizontal rule
};

constexpr std::array<ByteKind, 256> make_byte_kinds() {
  std::array<ByteKind, 256> kinds{};
  for (const char c : std::string_view(" \r\n")) {
    kinds[static_cast<unsigned char>(c)] = ByteKind::Layout;
  }
  for (const char c : std::string_view("*+-=_")) {
    kinds[static_cast<unsigned char>(c)] = ByteKind::Decoration;
  }
  return kinds;
}
constexpr std::array<ByteKind, 256> ByteKinds = make_byte_kinds();

constexpr bool is_decoration(char c) {
  return ByteKinds[static_cast<unsigned char>(c)] == ByteKind::Decoration;
}

constexpr bool is_layout(char c) {
  return ByteKinds[static_cast<unsigned char>(c)] == ByteKind::Layout;
}

constexpr bool is_nonzero_digit(char c) {
  return c >= '1' && c <= '9';
}

// A text line this short, its line end included, is a short phrase (a heading candidate).
constexpr std::size_t ShortLineLimit = 29;

// Seven spaces in a row mean the author laid the line out by hand.
constexpr int PreformattedSpaceRun = 7;

// Language guess: a run of more than this many consecutive 8-bit bytes marks Cyrillic text...
constexpr int RussianRun = 5;
// ...unless the document has already shown more than this many scattered 8-bit bytes, which
// leaves the language open...
constexpr int UnsetTotal = 20;
// ...until there are so many that the text can only be Cyrillic.
constexpr int RussianTotal = 500;

// 8-bit byte counts of one pass. The run goes on across a line split at the length limit, since
// no line end separates the pieces.
struct HighByteCount {
  int total = 0;
  int run = 0;
};

// Counting stops once the text is taken for Cyrillic; the totals are still compared after every
// character, so a document full of scattered 8-bit bytes ends as Unset or Russian however its
// runs went.
void count_language(unsigned char byte, HighByteCount& count, Language& language) {
  if (language != Language::Russian) {
    if (byte > 0x7F) {
      ++count.total;
      ++count.run;
      if (count.run > RussianRun) language = Language::Russian;
    } else {
      count.run = 0;
    }
  }
  if (count.total > UnsetTotal) language = Language::Unset;
  if (count.total > RussianTotal) language = Language::Russian;
}

// What one scan of a line finds out about it.
struct LineShape {
  LineClass basic = LineClass::Blank;  // Blank, Rule or Text
  char first_significant = '\0';       // the first character that is no space or line end
  bool has_space_run = false;          // seven consecutive spaces somewhere
  bool tab_after_start = false;        // its first tab is not its first character
};

// A line is looked at closely for 8-bit bytes and for seven spaces in a row only when it holds
// a special group: four bytes that start at a multiple of four, counted from the start of the
// document, and hold a byte above 0x7F or are all spaces (seven spaces in a row always hold
// four such). Where the next special group and the next tab lie is looked up in the whole
// document, and again only once the lines have passed it: most lines hold neither.
struct Lookahead {
  std::string_view text;
  std::size_t tab = 0;
  std::size_t group = 0;  // the start of the next special group
};

constexpr std::uint32_t FourSpaces = 0x20202020;
constexpr std::uint32_t HighBits = 0x80808080;
constexpr std::size_t Group = sizeof FourSpaces;

constexpr bool is_special_group(std::uint32_t group) {
  return group == FourSpaces || (group & HighBits) != 0;
}

// The start of the first special group that ends after from, or text.size(); 64 bytes are
// tested at a time. A last group cut short by the end of the text is no group.
std::size_t find_special_group(std::string_view text, std::size_t from) {
  std::size_t k = from / Group * Group;
  for (; k + 4 * BlockSize <= text.size(); k += 4 * BlockSize) {
    const char* p = text.data() + k;
    const auto a = load_block<WordBlock>(p);
    const auto b = load_block<WordBlock>(p + BlockSize);
    const auto c = load_block<WordBlock>(p + 2 * BlockSize);
    const auto d = load_block<WordBlock>(p + 3 * BlockSize);
    if (any_marked((a == FourSpaces) | (b == FourSpaces) | (c == FourSpaces) | (d == FourSpaces) |
                   ((a | b | c | d) & HighBits))) {
      break;
    }
  }
  for (; k + Group <= text.size(); k += Group) {
    if (is_special_group(load_block<std::uint32_t>(text.data() + k))) return k;
  }
  return text.size();
}

// True when line holds a byte above 0x7F; eight bytes are tested at a time.
bool has_high_byte(std::string_view line) {
  constexpr std::uint64_t HighWordBits = 0x8080808080808080;
  std::uint64_t any = 0;
  std::size_t k = 0;
  for (; k + sizeof any <= line.size(); k += sizeof any)
    any |= load_block<std::uint64_t>(line.data() + k);
  for (; k < line.size(); ++k) any |= static_cast<unsigned char>(line[k]);
  return (any & HighWordBits) != 0;
}

Lookahead start_lookahead(std::string_view text) {
  return {text, find_byte(text, 0, '\t'), find_special_group(text, 0)};
}

// Brings the lookahead up to a line that starts at start.
void look_ahead(Lookahead& ahead, std::size_t start) {
  if (ahead.tab < start) ahead.tab = find_byte(ahead.text, start, '\t');
  if (ahead.group + Group <= start) ahead.group = find_special_group(ahead.text, start);
}

// The language count needs a byte-by-byte walk only on lines that hold 8-bit bytes; on any
// other line every byte just ends the current run.
void count_line(std::string_view line, bool has_high_byte, HighByteCount& count,
                Language& language) {
  if (!has_high_byte) {
    if (!line.empty() && language != Language::Russian) count.run = 0;
    return;
  }
  for (const char c : line) count_language(static_cast<unsigned char>(c), count, language);
}

// A run of seven spaces covers one of every seven positions, so only those are looked at; from
// a space there the run is measured both ways, and the next look is seven past its end.
bool has_space_run(std::string_view line) {
  constexpr auto Run = static_cast<std::size_t>(PreformattedSpaceRun);
  const std::size_t n = line.size();
  std::size_t k = Run - 1;
  while (k < n) {
    if (line[k] != ' ') {
      k += Run;
      continue;
    }
    std::size_t start = k;
    while (start > 0 && line[start - 1] == ' ') --start;
    std::size_t end = k + 1;
    while (end < n && line[end] == ' ') ++end;
    if (end - start >= Run) return true;
    k = end + Run;
  }
  return false;
}

LineShape scan_line(std::string_view line, const Lookahead& ahead, HighByteCount& count,
                    Language& language) {
  const auto start = static_cast<std::size_t>(line.data() - ahead.text.data());
  const std::size_t end = start + line.size();
  // The last bytes of the text belong to no group; they are looked at with the last line.
  const bool special = ahead.group < end || end + Group > ahead.text.size();
  count_line(line, special && has_high_byte(line), count, language);
  LineShape shape;
  std::size_t k = 0;
  while (k < line.size() && is_layout(line[k])) ++k;
  if (k == line.size()) return shape;
  shape.first_significant = line[k];
  // A decoration character makes a rule unless anything else significant follows it.
  shape.basic = is_decoration(line[k]) ? LineClass::Rule : LineClass::Text;
  for (++k; shape.basic == LineClass::Rule && k < line.size(); ++k) {
    if (!is_layout(line[k]) && !is_decoration(line[k])) shape.basic = LineClass::Text;
  }
  if (shape.basic != LineClass::Text) return shape;
  shape.has_space_run = special && has_space_run(line);
  shape.tab_after_start = ahead.tab < end && line.front() != '\t';
  return shape;
}

// Refines a text line; a later rule overrides an earlier one, so a bullet or a number at the
// start beats hand layout further on.
LineClass refine_text(const LineShape& shape) {
  LineClass line_class = LineClass::Text;
  if (shape.has_space_run || shape.tab_after_start) line_class = LineClass::Preformatted;
  if (shape.first_significant == '-' || shape.first_significant == '[') {
    line_class = LineClass::Bullet;
  }
  if (is_nonzero_digit(shape.first_significant)) line_class = LineClass::Numbered;
  return line_class;
}

// Reads the next line and notes where it lies for the second pass.
inline bool read_noted_line(LineReader& reader, std::string_view& line, LineTables& tables) {
  if (!read_line(reader, line)) return false;
  if (tables.lines_read < static_cast<int>(tables.line_starts.size())) {
    const auto k = static_cast<std::size_t>(tables.lines_read++);
    tables.line_starts[k] = static_cast<std::uint32_t>(line.data() - reader.text.data());
    tables.line_lengths[k] = static_cast<std::uint16_t>(line.size());
  }
  return true;
}

// Stores the next class entry; false when the table is full.
bool store_class(LineTables& tables, int& count, LineClass line_class) {
  if (count == MaxLines) return false;
  tables.classes[static_cast<std::size_t>(count++)] = line_class;
  return true;
}

enum class HeaderOutcome { Read, NotMail, TooLong };

// A mail starts with a line holding "From " and a header that ends at the first empty line; the
// page shows only the body, so all of it becomes blank entries. The first line and the empty
// separator get one entry each even when the input ends before a separator: the count is then
// one more than the lines read, and the line loop never reaches the extra entry.
HeaderOutcome skip_mail_header(LineReader& reader, LineTables& tables, int& count) {
  std::string_view line;
  if (!read_noted_line(reader, line, tables) || !is_mail_start(line)) {
    return HeaderOutcome::NotMail;
  }
  while (read_noted_line(reader, line, tables) && !(!line.empty() && line.front() == '\n')) {
    if (!store_class(tables, count, LineClass::Blank)) return HeaderOutcome::TooLong;
  }
  for (int k = 0; k < 2; ++k) {
    if (!store_class(tables, count, LineClass::Blank)) return HeaderOutcome::TooLong;
  }
  return HeaderOutcome::Read;
}

}  // namespace

void guess_language(std::string_view text, Language& language) {
  // A byte below 0x80 ends a run, so a stretch of them needs no closer look: 64 bytes are tested
  // at a time, and only a stretch that holds an 8-bit byte is walked byte by byte.
  HighByteCount count;
  std::size_t k = 0;
  while (k < text.size() && language != Language::Russian) {
    if (k + AsciiStretch <= text.size()) {
      if (is_ascii_stretch(text.data() + k)) {
        count.run = 0;
        k += AsciiStretch;
        continue;
      }
    }
    const std::size_t end = std::min(k + AsciiStretch, text.size());
    for (; k < end; ++k) count_language(static_cast<unsigned char>(text[k]), count, language);
  }
}

ClassifyResult classify_lines(std::string_view text, bool mail, LineTables& tables,
                              Language& language, std::string& title) {
  tables.line_count = 0;
  tables.lines_read = 0;
  LineReader reader{text};
  int count = 0;
  if (mail) {
    switch (skip_mail_header(reader, tables, count)) {
      case HeaderOutcome::NotMail: return ClassifyResult::NotMail;
      case HeaderOutcome::TooLong: return ClassifyResult::TooLong;
      case HeaderOutcome::Read: break;
    }
  }
  HighByteCount high_bytes;
  Lookahead ahead = start_lookahead(text);
  bool title_found = false;
  std::string_view line;
  while (read_noted_line(reader, line, tables)) {
    look_ahead(ahead, static_cast<std::size_t>(line.data() - text.data()));
    const LineShape shape = scan_line(line, ahead, high_bytes, language);
    LineClass line_class = shape.basic;
    if (shape.basic == LineClass::Text) {
      line_class = refine_text(shape);
      if (!title_found) {
        capture_title(line, title);
        title_found = true;
      }
      if (line_class == LineClass::Text && line.size() <= ShortLineLimit) {
        line_class = LineClass::Short;
      }
    }
    // The line has been counted for the language before the limit refuses the document.
    if (!store_class(tables, count, line_class)) return ClassifyResult::TooLong;
  }
  tables.line_count = count;
  return ClassifyResult::Done;
}

}  // namespace lumivert
