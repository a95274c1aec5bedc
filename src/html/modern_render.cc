// The body of the modern page: one walk over the lines with their classic actions, keeping the
// open elements so that every one is closed in order, whatever the actions say.
#include "html/modern_render.h"

#include <charconv>
#include <cstdint>

namespace lumivert {
namespace {

// --- List markers ---

enum class ListKind { None, Bullets, Numbers, Terms };

// A list item: its kind, its marker and the text after it.
struct Item {
  ListKind kind = ListKind::Terms;
  std::string_view marker;  // without the white space that follows it
  std::string_view text;    // the line after the marker and that white space
  int number = 0;           // of a numbered item
};

constexpr bool is_blank_byte(char c) {
  return c == ' ' || c == '\t';
}

std::size_t skip_blanks(std::string_view line, std::size_t k) {
  while (k < line.size() && is_blank_byte(line[k])) ++k;
  return k;
}

// "- text" is a bullet, "12. text" and "12) text" are numbers; anything else is a term: its
// first word, then the rest ("[1] Smith" -> "[1]" and "Smith", "--help  shows" -> "--help").
Item read_item(std::string_view line) {
  const std::size_t start = skip_blanks(line, 0);
  std::size_t end = start;
  while (end < line.size() && !is_blank_byte(line[end]) && line[end] != '\n') ++end;
  const bool spaced = end < line.size() && is_blank_byte(line[end]);
  Item item;
  item.marker = line.substr(start, end - start);
  item.text = line.substr(spaced ? skip_blanks(line, end) : end);
  if (!spaced) return item;
  const std::string_view marker = item.marker;
  if (marker == "-") {
    item.kind = ListKind::Bullets;
    return item;
  }
  // A list number has at most three digits: "1998." at the start of a line is a year.
  if (marker.size() >= 2 && marker.size() <= 4 && (marker.back() == '.' || marker.back() == ')')) {
    const std::string_view digits = marker.substr(0, marker.size() - 1);
    const auto [ptr, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), item.number);
    // "-2." is no number: from_chars would read its sign.
    const bool unsigned_number = digits.front() >= '1' && digits.front() <= '9';
    if (ec == std::errc{} && ptr == digits.data() + digits.size() && unsigned_number) {
      item.kind = ListKind::Numbers;
    }
  }
  return item;
}

// --- The walk ---

struct Walk {
  std::string& page;
  ImageLookup& images;
  bool paragraph = false;  // a <p> is open
  bool pre = false;        // a <pre> is open
  ListKind list = ListKind::None;
  bool item = false;    // an <li>, or a <dt> with its <dd>, is open
  int next_number = 1;  // what the next item of a numbered list is, unless it says otherwise
};

void text(Walk& walk, std::string_view line) {
  append_linked_text(line, walk.images, walk.page);
}

void close_paragraph(Walk& walk) {
  if (!walk.paragraph) return;
  walk.page.append("</p>\n");
  walk.paragraph = false;
}

void close_pre(Walk& walk) {
  if (!walk.pre) return;
  walk.page.append("</pre>\n");
  walk.pre = false;
}

void close_item(Walk& walk) {
  close_pre(walk);
  if (!walk.item) return;
  walk.page.append(walk.list == ListKind::Terms ? "</dd>\n" : "</li>\n");
  walk.item = false;
}

void close_list(Walk& walk) {
  close_item(walk);
  switch (walk.list) {
    case ListKind::Bullets: walk.page.append("</ul>\n"); break;
    case ListKind::Numbers: walk.page.append("</ol>\n"); break;
    case ListKind::Terms: walk.page.append("</dl>\n"); break;
    case ListKind::None: break;
  }
  walk.list = ListKind::None;
}

void close_all(Walk& walk) {
  close_paragraph(walk);
  close_pre(walk);
  close_list(walk);
}

void append_number(int value, std::string& out) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void open_list(Walk& walk, const Item& item) {
  close_all(walk);
  walk.list = item.kind;
  switch (item.kind) {
    case ListKind::Bullets: walk.page.append("<ul>\n"); break;
    case ListKind::Numbers:
      walk.page.append("<ol");
      if (item.number != 1) {
        walk.page.append(" start=\"");
        append_number(item.number, walk.page);
        walk.page.push_back('"');
      }
      walk.page.append(">\n");
      walk.next_number = item.number;
      break;
    case ListKind::Terms: walk.page.append("<dl>\n"); break;
    case ListKind::None: break;
  }
}

// An item of the open list; its marker leaves the text when it is of the list's kind.
void write_item(Walk& walk, std::string_view line) {
  Item item = read_item(line);
  // An item of another kind (bullets after numbers, terms after bullets) begins a list of its own.
  if (item.kind != walk.list) open_list(walk, item);
  close_item(walk);
  walk.item = true;
  std::string& page = walk.page;
  if (walk.list == ListKind::Terms) {
    page.append("<dt>");
    text(walk, item.marker);
    page.append("</dt>\n<dd>");
    text(walk, item.text);
    return;
  }
  page.append("<li");
  if (walk.list == ListKind::Numbers) {
    if (item.number != walk.next_number) {
      page.append(" value=\"");
      append_number(item.number, page);
      page.push_back('"');
    }
    walk.next_number = item.number + 1;
  }
  page.push_back('>');
  text(walk, item.text);
}

// A line of text where it stands: in the open block, or else it opens a paragraph.
void write_text_line(Walk& walk, std::string_view line) {
  if (!walk.pre && !walk.item && !walk.paragraph) {
    close_list(walk);
    walk.page.append("<p>");
    walk.paragraph = true;
  }
  text(walk, line);
}

void write_heading(Walk& walk, std::string_view level, std::string_view line) {
  close_all(walk);
  walk.page.append("<h");
  walk.page.append(level);
  walk.page.push_back('>');
  text(walk, line.substr(0, line.find('\n')));
  walk.page.append("</h");
  walk.page.append(level);
  walk.page.append(">\n");
}

void open_pre(Walk& walk) {
  close_paragraph(walk);
  if (walk.pre) return;
  // The parser drops a line end right after <pre>, so one is given for it.
  walk.page.append("<pre>\n");
  walk.pre = true;
}

// One line with its action. A line of class Blank holds no text worth showing: white space, or
// in a mail the header, which the page leaves out.
void write_line(Walk& walk, LineAction action, bool blank, std::string_view line) {
  switch (action) {
    case LineAction::Skip: return;
    case LineAction::Title:
    case LineAction::CenteredTitle: write_heading(walk, "1", line); return;
    case LineAction::Heading: write_heading(walk, "2", line); return;
    case LineAction::Centered:
      close_paragraph(walk);
      write_text_line(walk, line);
      return;
    case LineAction::HorizontalRule:
      if (walk.pre) {
        text(walk, line);
      } else {
        close_all(walk);  // a rule separates: what was open ends before it
        walk.page.append("<hr>\n");
      }
      return;
    case LineAction::ListOpen:
      close_all(walk);
      write_item(walk, line);
      return;
    case LineAction::ListItem:
      if (walk.list == ListKind::None) close_all(walk);
      write_item(walk, line);
      return;
    case LineAction::ListClose: close_all(walk); break;
    case LineAction::PreOpen:
      if (walk.list == ListKind::None || !walk.item) close_list(walk);
      open_pre(walk);
      if (blank) return;  // the line that opens the block is no part of it
      break;
    case LineAction::PreContinue:
      if (walk.pre) walk.page.push_back('\n');
      return;
    case LineAction::PreClose: close_pre(walk); return;
    case LineAction::Paragraph: close_paragraph(walk); return;
    case LineAction::None: break;
  }
  if (blank) {
    if (walk.pre) walk.page.push_back('\n');
    return;
  }
  write_text_line(walk, line);
}

// The length of the sequence cut off at the end of a piece: a line longer than the reader's limit
// comes in pieces, which may divide a character.
std::size_t cut_sequence_length(std::string_view piece) {
  std::size_t k = piece.size();
  std::size_t back = 0;
  while (k > 0 && back < 3 && (static_cast<unsigned char>(piece[k - 1]) & 0xC0) == 0x80) {
    --k;
    ++back;
  }
  if (k == 0) return 0;
  const auto lead = static_cast<unsigned char>(piece[k - 1]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return length > back + 1 ? back + 1 : 0;
}

// The pieces of a long line are lines of their own to the analysis, but none of them is a rule,
// and only the first may begin a list item: a marker or rule characters in the middle of a line
// are text.
LineAction piece_action(LineAction action, bool continues, bool continued) {
  const bool item = action == LineAction::ListOpen || action == LineAction::ListItem;
  if ((action == LineAction::HorizontalRule && (continues || continued)) || (item && continued)) {
    return LineAction::None;
  }
  return action;
}

}  // namespace

void render_modern_body(const ModernBodySource& source, RenderBuffers& buffers, std::string& page,
                        std::FILE* output) {
  const LineTables& tables = source.tables;
  Walk walk{page, source.images};
  std::string& carried = buffers.converted;  // the start of a character cut off a piece
  carried.clear();
  bool continued = false;  // the line before was a piece that this one continues
  const auto lines = static_cast<std::size_t>(tables.lines_read);
  for (std::size_t index = 0; index < lines; ++index) {
    const std::size_t start = tables.line_starts[index];
    std::string_view line = source.document.substr(start, tables.line_lengths[index]);
    if (!carried.empty()) {
      buffers.marked.assign(carried);
      buffers.marked.append(line);
      line = buffers.marked;
      carried.clear();
    }
    const bool continues = !line.empty() && line.back() != '\n' && index + 1 < lines;
    if (continues) {
      const std::size_t cut = cut_sequence_length(line);
      carried.assign(line.substr(line.size() - cut));
      line.remove_suffix(cut);
    }
    const bool blank =
        static_cast<int>(index) >= tables.line_count || tables.classes[index] == LineClass::Blank;
    write_line(walk, piece_action(tables.actions[index], continues, continued), blank, line);
    continued = continues;
    if (page.size() >= PageChunk) flush_page(page, output);
  }
  close_all(walk);
}

}  // namespace lumivert
