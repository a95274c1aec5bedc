// The body of the modern page: the classic line analysis carried over to today's elements.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "analysis/line_tables.h"
#include "html/autolink.h"
#include "html/render.h"

namespace lumivert {

// What a modern body is made of: a document decoded to UTF-8, its line tables after both
// analysis passes, and where its image names are looked up.
struct ModernBodySource {
  std::string_view document;
  const LineTables& tables;
  ImageLookup& images;
};

// Appends the body of the modern page to page: the title as <h1>, headings as <h2>, paragraphs,
// lists as <ul>, <ol> or <dl> by their markers (which leave the text), preformatted blocks and
// rules, every element closed. Whenever page holds PageChunk bytes or more it goes to output.
void render_modern_body(const ModernBodySource& source, RenderBuffers& buffers, std::string& page,
                        std::FILE* output);

}  // namespace lumivert
