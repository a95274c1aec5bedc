// Links of the modern page: today's autolink conventions, and images that exist.
#pragma once

#include <string>
#include <string_view>

#include "common/image_probe.h"

namespace lumivert {

// Where image names are looked up: the page's folder ("" for the current one, else ending in
// "/"), the sizes the thread has found, and where the run opens image files.
struct ImageLookup {
  std::string_view folder;
  ModernImageSizes& sizes;
  const FileFolder& files;
};

// Appends text (clean UTF-8; a line or a part of one, its line end included or not) to out with
// "&", "<" and ">" escaped, addresses made links and the names of existing images made images.
// Addresses are http://, https://, ftp://, mailto:, www. (linked as https://) and mail addresses
// (linked as mailto:), and relative page names ending in .html or .htm; bare domain names and
// any other scheme stay text. Every character of text is kept: a link shows its address as
// written, and what the address leaves out (a sentence's full stop, a closing bracket) follows
// it as text.
void append_linked_text(std::string_view text, ImageLookup& images, std::string& out);

}  // namespace lumivert
