// The modern page's structure as data: a flat list of blocks, each opening mark with its end
// mark, which the structure pass writes and the renderer reads.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "modern/text_lines.h"

namespace lumivert {

// What a document is made of, in order. Every opening mark has its end mark, properly nested;
// Line marks stand inside a heading, paragraph, item, field, code or preformatted block.
enum class BlockMark : std::uint8_t {
  Line,  // text of the open block: document[begin, end), after level spaces
  Heading,
  HeadingEnd,  // level 1 to 6, as the document ranks it (the page evens them: modern/levels.h)
  Paragraph,
  ParagraphEnd,
  Code,  // indented or fenced code; a fence's language is document[begin, end), empty for none
  CodeEnd,
  Preformatted,  // laid out by hand: tables, columns, box drawing
  PreformattedEnd,
  Rule,
  Quote,
  QuoteEnd,
  List,  // type '*' bullets, '[' terms, or the numbering '1', 'a', 'A', 'i', 'I'; number: the first
  ListEnd,
  Item,  // number: its number in a numbered list; a term's label is document[begin, end)
  ItemEnd,
  Header,  // a mail's header
  HeaderEnd,
  Field,  // a header field; its name is document[begin, end), its value the lines that follow
  FieldEnd,
  Signature,  // a mail's signature, after its "-- " line
  SignatureEnd,
};

struct Block {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::uint32_t number = 0;
  BlockMark mark = BlockMark::Line;
  std::uint8_t level = 0;  // a heading's level; the spaces before a line of code
  char type = 0;           // a list's type
};

// The structure of one document, and buffers kept from one document to the next.
struct DocumentBlocks {
  std::vector<TextLine> lines;
  std::vector<Block> blocks;
  // The text the page's title comes from (modern/title_line.h): a mail's subject, else what
  // the first lines give, else the first heading; and the words that follow it, if any.
  std::string_view title_line;
  std::string_view title_addition;
  bool has_title = false;  // the blocks begin with the document's own <h1>
};

}  // namespace lumivert
