// Link recognition (placeholder: lines unchanged).
#include "html/links.h"

namespace lumivert {

void link_line(std::string_view line, bool smart_anchors, std::string& out) {
  (void)smart_anchors;
  out.append(line);
}

}  // namespace lumivert
