// The page body: every line of a classified document with its entities, markup and links.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "classic/entities.h"
#include "classic/line_tables.h"
#include "common/image_probe.h"
#include "common/page_sink.h"

namespace lumivert {

// What a body is made of: a document, its line tables after both analysis passes, the run's
// entity substitution, the image sizes the thread has probed, and where the run opens images.
struct BodySource {
  std::string_view document;
  const LineTables& tables;
  const Substitution& substitution;
  ImageSizes& images;
  const FileFolder& image_folder;
  bool smart_anchors = false;
};

// Buffers reused from line to line and document to document.
struct RenderBuffers {
  std::string converted;
  std::string marked;
};

// Appends the body of the classic page to page: every line the first pass read, but those the
// structure pass skips. Whenever page holds PageChunk bytes or more it goes to output.
void render_classic_body(const BodySource& source, RenderBuffers& buffers, std::string& page,
                         PageSink& output);

}  // namespace lumivert
