// Link recognition: web, mail, telnet and ftp addresses, page and image names.
#pragma once

#include <string>
#include <string_view>

namespace lumivert {

// Appends line to out with recognised addresses turned into anchors and image names into image
// tags. With smart_anchors, the first address takes the rest of the line as its link text.
void link_line(std::string_view line, bool smart_anchors, std::string& out);

}  // namespace lumivert
