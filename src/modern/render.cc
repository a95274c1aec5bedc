// The body of the modern page: one walk over a document's blocks, writing each as its element.
// Headings get ids first, so that a table of contents can follow the first of them.
#include "modern/render.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "common/escape.h"
#include "common/number.h"
#include "modern/levels.h"

namespace lumivert {
namespace {

// --- Headings and their ids ---

// Where a heading's text is: the Heading mark of blocks[block], whose lines follow it, or the
// heading the page begins with (block npos). The text is never copied: a heading may be a line
// of many megabytes.
struct Heading {
  int level = 1;
  std::size_t block = 0;
  std::string id;
};

// An id is cut to this length.
constexpr std::size_t MaxIdLength = 64;

// The ASCII letters of the Latin-1 letters U+00C0 to U+00FF, whose UTF-8 is C3 80 to C3 BF;
// "" for the two signs among them.
constexpr std::array<std::string_view, 64> Latin1Letters = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};

// The lower-case letter or digit each ASCII letter and digit is in an id; 0 for any other byte.
constexpr std::array<char, 256> make_id_chars() {
  std::array<char, 256> chars{};
  for (char c = '0'; c <= '9'; ++c) chars[static_cast<unsigned char>(c)] = c;
  for (char c = 'a'; c <= 'z'; ++c) {
    chars[static_cast<unsigned char>(c)] = c;
    chars[static_cast<unsigned char>(c - 32)] = c;
  }
  return chars;
}
constexpr std::array<char, 256> IdChars = make_id_chars();

// What the character at text[k] is in an id, "" for none, and its length in length.
std::string_view slug_letters(std::string_view text, std::size_t k, std::size_t& length) {
  const auto c = static_cast<unsigned char>(text[k]);
  length = 1;
  if (IdChars[c] != 0) return {&IdChars[c], 1};
  const auto next = k + 1 < text.size() ? static_cast<unsigned char>(text[k + 1]) : 0;
  if (c == 0xC3 && next >= 0x80 && next <= 0xBF) {
    length = 2;
    return Latin1Letters[static_cast<std::size_t>(next - 0x80)];
  }
  return {};
}

// An id in the making: the text is given a piece at a time, each piece a line of a heading.
struct Slug {
  std::array<char, MaxIdLength> chars;
  std::size_t size = 0;
  bool gap = false;
  bool cut = false;  // full: whatever follows is left out
};

// "2.3 Scope & Aims" -> "2-3-scope-aims", "Café crème" -> "cafe-creme": letters and digits in
// lower-case ASCII (Latin-1 letters without their accents), every other run of characters one
// "-" between them. A heading without any has "section".
void add_to_slug(std::string_view text, Slug& slug) {
  std::size_t length = 1;
  for (std::size_t k = 0; k < text.size() && !slug.cut; k += length) {
    const std::string_view letters = slug_letters(text, k, length);
    if (letters.empty()) {
      slug.gap = true;
      continue;
    }
    const std::size_t dash = slug.gap && slug.size > 0 ? 1 : 0;
    if (slug.size + dash + letters.size() > slug.chars.size()) {
      // Cut after the last whole word.
      if (!slug.gap) {
        const std::string_view kept(slug.chars.data(), slug.size);
        const std::size_t last_dash = kept.rfind('-');
        if (last_dash != std::string_view::npos) slug.size = last_dash;
      }
      slug.cut = true;
      return;
    }
    if (dash > 0) slug.chars[slug.size++] = '-';
    slug.gap = false;
    for (const char letter : letters) slug.chars[slug.size++] = letter;
  }
}

std::string_view text_of(const ModernBodySource& source, const Block& block) {
  return source.document.substr(block.begin, block.end - block.begin);
}

// The slug of a heading's text: its lines joined by a space, which is a gap like any other.
std::string slug_of(const ModernBodySource& source, const Heading& heading) {
  Slug slug;
  if (heading.block == std::string_view::npos) {
    add_to_slug(source.heading, slug);
  } else {
    const std::vector<Block>& blocks = source.blocks.blocks;
    for (std::size_t k = heading.block + 1;
         k < blocks.size() && blocks[k].mark == BlockMark::Line && !slug.cut; ++k) {
      slug.gap = true;
      add_to_slug(text_of(source, blocks[k]), slug);
    }
  }
  return slug.size == 0 ? std::string("section") : std::string(slug.chars.data(), slug.size);
}

// The ids given so far, each with the next number to try after it: the second "notes" becomes
// "notes-2", the third "notes-3".
using Ids = std::unordered_map<std::string, std::uint32_t>;

std::string take_id(Ids& ids, const ModernBodySource& source, const Heading& heading) {
  std::string id = slug_of(source, heading);
  const auto [found, fresh] = ids.try_emplace(id, 2);
  if (fresh) return id;
  const std::string base = id;
  std::uint32_t& next = found->second;
  do {
    id = base;
    id.push_back('-');
    append_number(next++, id);
  } while (!ids.try_emplace(id, 2).second);
  return id;
}

// Appends the text of a heading, escaped: its lines joined by a space.
void append_heading_text(const ModernBodySource& source, const Heading& heading,
                         std::string& page) {
  if (heading.block == std::string_view::npos) {
    append_html_escaped(source.heading, page);
    return;
  }
  const std::size_t start = page.size();
  const std::vector<Block>& blocks = source.blocks.blocks;
  for (std::size_t k = heading.block + 1; k < blocks.size() && blocks[k].mark == BlockMark::Line;
       ++k) {
    if (page.size() > start) page.push_back(' ');
    append_html_escaped(text_of(source, blocks[k]), page);
  }
}

// The page's headings in order, with their ids and the levels the page shows: the one the page
// begins with, if any, then the document's.
std::vector<Heading> collect_headings(const ModernBodySource& source, Ids& ids) {
  std::vector<Heading> headings;
  if (!source.heading.empty()) headings.push_back(Heading{1, std::string_view::npos, {}});
  const std::vector<Block>& blocks = source.blocks.blocks;
  HeadingLevels levels;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (blocks[k].mark == BlockMark::Heading) {
      headings.push_back(Heading{levels.next(blocks[k].level), k, {}});
    }
  }
  for (Heading& heading : headings) heading.id = take_id(ids, source, heading);
  return headings;
}

// A table of contents of the headings after the first: lists nested by level.
void write_contents(const ModernBodySource& source, const std::vector<Heading>& headings,
                    std::string& page, PageSink& output) {
  if (headings.size() < 2) return;
  page.append("<nav>\n<ul>\n");
  std::vector<int> levels = {headings[1].level};
  for (std::size_t k = 1; k < headings.size(); ++k) {
    const Heading& heading = headings[k];
    if (k > 1) {
      while (levels.size() > 1 && heading.level < levels.back()) {
        page.append("</li>\n</ul>\n");
        levels.pop_back();
      }
      if (heading.level > levels.back()) {
        page.append("\n<ul>\n");
        levels.push_back(heading.level);
      } else {
        page.append("</li>\n");
      }
    }
    page.append("<li><a href=\"#");
    page.append(heading.id);
    page.append("\">");
    append_heading_text(source, heading, page);
    page.append("</a>");
    if (page.size() >= PageChunk) flush_page(page, output);
  }
  page.append("</li>\n");
  for (; levels.size() > 1; levels.pop_back()) page.append("</ul>\n</li>\n");
  page.append("</ul>\n</nav>\n");
}

// --- The walk ---

constexpr std::string_view LineBreak = "<br>\n";

// How the lines of the open block are joined.
enum class Flow : std::uint8_t {
  None,
  Text,     // a paragraph or an item: the line breaks stay, as <br>
  Heading,  // by a space
  Field,    // a header field's folded lines: by a line end, which the browser shows as a space
  Lines,    // code and preformatted text: each line as it stands
};

struct OpenList {
  char type;
  std::uint32_t next;  // the number the next item shows unless it says otherwise
};

struct Writer {
  const ModernBodySource& source;
  std::string& page;
  PageSink& output;
  Ids ids{};
  // With a table of contents the ids are all given before the page begins; otherwise each as
  // its heading comes.
  std::vector<Heading> contents{};
  std::size_t heading = 0;  // the headings written
  HeadingLevels levels{};
  int level = 0;  // the open heading's
  Flow flow = Flow::None;
  std::size_t flow_lines = 0;
  std::vector<OpenList> lists{};
};

// A line is linked a piece at a time, each cut just before white space, where no address can run
// on, so that a line of many megabytes leaves the page in chunks too.
void write_text(Writer& w, std::string_view text) {
  while (text.size() > PageChunk) {
    const std::size_t cut = text.find_first_of(" \t", PageChunk);
    if (cut == std::string_view::npos) break;
    append_linked_text(text.substr(0, cut), w.source.images, w.page);
    text.remove_prefix(cut);
    if (w.page.size() >= PageChunk) flush_page(w.page, w.output);
  }
  append_linked_text(text, w.source.images, w.page);
}

void write_line(Writer& w, const Block& block) {
  const std::string_view text = w.source.document.substr(block.begin, block.end - block.begin);
  switch (w.flow) {
    case Flow::Lines:
      w.page.append(block.level, ' ');
      write_text(w, text);
      w.page.push_back('\n');
      break;
    case Flow::Text:
      if (w.flow_lines > 0) w.page.append(LineBreak);
      write_text(w, text);
      break;
    case Flow::Heading:
      if (w.flow_lines > 0) w.page.push_back(' ');
      write_text(w, text);
      break;
    case Flow::Field:
    case Flow::None:
      if (w.flow_lines > 0) w.page.push_back('\n');
      write_text(w, text);
      break;
  }
  ++w.flow_lines;
}

// Ends the lines of the open block; a block nested in an item begins on a line of its own.
void end_flow(Writer& w, bool closing) {
  if (!closing && w.flow_lines > 0 && w.flow != Flow::Lines) w.page.push_back('\n');
  w.flow = Flow::None;
  w.flow_lines = 0;
}

void begin_flow(Writer& w, Flow flow) {
  w.flow = flow;
  w.flow_lines = 0;
}

void open_heading(Writer& w, const Heading& heading) {
  w.page.append("<h");
  w.page.push_back(static_cast<char>('0' + heading.level));
  w.page.append(" id=\"");
  w.page.append(w.source.contents ? w.contents[w.heading].id : take_id(w.ids, w.source, heading));
  w.page.append("\">");
}

void close_heading(Writer& w, int level) {
  w.page.append("</h");
  w.page.push_back(static_cast<char>('0' + level));
  w.page.append(">\n");
  if (w.heading++ == 0 && w.source.contents) {
    write_contents(w.source, w.contents, w.page, w.output);
  }
}

void open_list(Writer& w, const Block& block) {
  w.lists.push_back(OpenList{block.type, block.number});
  switch (block.type) {
    case '*': w.page.append("<ul>\n"); return;
    case '[': w.page.append("<dl>\n"); return;
    default: break;
  }
  w.page.append("<ol");
  if (block.type != '1') {
    w.page.append(" type=\"");
    w.page.push_back(block.type);
    w.page.push_back('"');
  }
  if (block.number != 1) {
    w.page.append(" start=\"");
    append_number(block.number, w.page);
    w.page.push_back('"');
  }
  w.page.append(">\n");
}

void close_list(Writer& w) {
  switch (w.lists.back().type) {
    case '*': w.page.append("</ul>\n"); break;
    case '[': w.page.append("</dl>\n"); break;
    default: w.page.append("</ol>\n"); break;
  }
  w.lists.pop_back();
}

void open_item(Writer& w, const Block& block) {
  OpenList& list = w.lists.back();
  if (list.type == '[') {
    w.page.append("<dt>");
    write_text(w, w.source.document.substr(block.begin, block.end - block.begin));
    w.page.append("</dt>\n<dd>");
  } else if (list.type != '*' && block.number != list.next) {
    w.page.append("<li value=\"");
    append_number(block.number, w.page);
    w.page.append("\">");
  } else {
    w.page.append("<li>");
  }
  list.next = block.number + 1;
  begin_flow(w, Flow::Text);
}

void open_code(Writer& w, const Block& block) {
  w.page.append("<pre><code");
  if (block.end > block.begin) {
    w.page.append(" class=\"language-");
    append_html_escaped(w.source.document.substr(block.begin, block.end - block.begin), w.page);
    w.page.push_back('"');
  }
  w.page.push_back('>');
  begin_flow(w, Flow::Lines);
}

void write_field_name(Writer& w, const Block& block) {
  w.page.append("<dt>");
  append_html_escaped(w.source.document.substr(block.begin, block.end - block.begin), w.page);
  w.page.append("</dt>\n<dd>");
  begin_flow(w, Flow::Field);
}

// One block mark: a flat switch, each case the markup of its element.
void write_block(Writer& w, std::size_t index) {
  const Block& block = w.source.blocks.blocks[index];
  if (block.mark == BlockMark::Line) {
    write_line(w, block);
    return;
  }
  const bool closing = block.mark == BlockMark::ParagraphEnd || block.mark == BlockMark::ItemEnd ||
                       block.mark == BlockMark::HeadingEnd || block.mark == BlockMark::FieldEnd;
  end_flow(w, closing);
  std::string& page = w.page;
  switch (block.mark) {
    case BlockMark::Line: break;
    case BlockMark::Heading:
      w.level = w.levels.next(block.level);
      open_heading(w, Heading{w.level, index, {}});
      begin_flow(w, Flow::Heading);
      break;
    case BlockMark::HeadingEnd: close_heading(w, w.level); break;
    case BlockMark::Paragraph:
      page.append("<p>");
      begin_flow(w, Flow::Text);
      break;
    case BlockMark::ParagraphEnd: page.append("</p>\n"); break;
    case BlockMark::Code: open_code(w, block); break;
    case BlockMark::CodeEnd: page.append("</code></pre>\n"); break;
    case BlockMark::Preformatted:
      // The parser drops a line end right after <pre>, so one is given for it.
      page.append("<pre>\n");
      begin_flow(w, Flow::Lines);
      break;
    case BlockMark::PreformattedEnd: page.append("</pre>\n"); break;
    case BlockMark::Rule: page.append("<hr>\n"); break;
    case BlockMark::Quote: page.append("<blockquote>\n"); break;
    case BlockMark::QuoteEnd: page.append("</blockquote>\n"); break;
    case BlockMark::List: open_list(w, block); break;
    case BlockMark::ListEnd: close_list(w); break;
    case BlockMark::Item: open_item(w, block); break;
    case BlockMark::ItemEnd: page.append(w.lists.back().type == '[' ? "</dd>\n" : "</li>\n"); break;
    case BlockMark::Header: page.append("<dl>\n"); break;
    case BlockMark::HeaderEnd: page.append("</dl>\n"); break;
    case BlockMark::Field: write_field_name(w, block); break;
    case BlockMark::FieldEnd: page.append("</dd>\n"); break;
    case BlockMark::Signature: page.append("<footer>\n"); break;
    case BlockMark::SignatureEnd: page.append("</footer>\n"); break;
  }
}

}  // namespace

void render_modern_body(const ModernBodySource& source, std::string& page, PageSink& output) {
  Writer w{source, page, output};
  if (source.contents) w.contents = collect_headings(source, w.ids);
  if (!source.heading.empty()) {
    open_heading(w, Heading{1, std::string_view::npos, {}});
    append_html_escaped(source.heading, page);
    close_heading(w, 1);
  }
  for (std::size_t index = 0; index < source.blocks.blocks.size(); ++index) {
    write_block(w, index);
    if (page.size() >= PageChunk) flush_page(page, output);
  }
}

}  // namespace lumivert
