// Link recognition: web, mail, telnet and ftp addresses, page and image names.
#pragma once

#include <string>
#include <string_view>

#include "common/image_probe.h"

namespace lumivert {

// A line holds an address only if it holds one of these bytes; link_line passes any other line
// unchanged.
constexpr std::string_view LinkMarks = ".:";

// Appends line to out with recognised addresses turned into anchors and image names into image
// tags, sized through images with their files opened as folder says. With smart_anchors, the
// first address takes the rest of the line as its link text.
void link_line(std::string_view line, bool smart_anchors, ImageSizes& images,
               const FileFolder& folder, std::string& out);

}  // namespace lumivert
