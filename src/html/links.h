// Link recognition: web, mail, telnet and ftp addresses, page and image names.
#pragma once

#include <string>
#include <string_view>

namespace lumivert {

// The index of the first "." or ":" of text at or after from, or text.size(). A line with
// neither cannot hold an address, and link_line passes it unchanged.
std::size_t find_link_mark(std::string_view text, std::size_t from);

// Appends line to out with recognised addresses turned into anchors and image names into image
// tags. With smart_anchors, the first address takes the rest of the line as its link text.
void link_line(std::string_view line, bool smart_anchors, std::string& out);

}  // namespace lumivert
