// Links of the modern page.
#include "html/autolink.h"

namespace lumivert {

void append_linked_text(std::string_view text, ImageLookup& /*images*/, std::string& out) {
  for (const char c : text) {
    switch (c) {
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      default: out.push_back(c);
    }
  }
}

}  // namespace lumivert
