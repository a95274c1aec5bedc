// Links of the modern page: today's autolink conventions, and images that exist.
#pragma once

#include <string>
#include <string_view>

#include "html/image_probe.h"

namespace lumivert {

// Where image names are looked up: the page's folder ("" for the current one, else ending in
// "/"), and the sizes the run has found.
struct ImageLookup {
  std::string_view folder;
  ModernImageSizes& sizes;
};

// Appends text (clean UTF-8; a line or a part of one, its line end included or not) to out with
// "&", "<" and ">" escaped, addresses made links and the names of existing images made images.
void append_linked_text(std::string_view text, ImageLookup& images, std::string& out);

}  // namespace lumivert
