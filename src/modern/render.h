// The body of the modern page: the blocks of a document as today's elements.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "common/page_sink.h"
#include "modern/autolink.h"
#include "modern/block.h"

namespace lumivert {

// What a modern body is made of: a document decoded to UTF-8, its blocks, where its image names
// are looked up, the <h1> to begin with when the document has no title of its own (empty for
// none), and whether a table of contents follows the first heading.
struct ModernBodySource {
  std::string_view document;
  const DocumentBlocks& blocks;
  ImageLookup& images;
  std::string_view heading;
  bool contents = false;
};

// Appends the body of the modern page to page: headings with ids, paragraphs whose line breaks
// stay as <br>, lists, code, preformatted text, quotes, rules, a mail's header and signature.
// Whenever page holds PageChunk bytes or more it goes to output.
void render_modern_body(const ModernBodySource& source, std::string& page, PageSink& output);

}  // namespace lumivert
