// A mail's header for the modern page: the fields a reader wants, as blocks.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "modern/block.h"
#include "modern/text_lines.h"

namespace lumivert {

// Appends the blocks of the header of a mail whose lines are lines (line 0 its "From " line, the
// header up to the first empty line): the subject as the <h1>, then From, To, Cc, Date and
// Subject, in their order, as fields; other fields are left out. title_line receives the
// subject's first line, has_title whether it made the <h1>. Returns the first line of the body.
std::size_t write_mail_header(std::string_view doc, const std::vector<TextLine>& lines,
                              std::vector<Block>& out, std::string_view& title_line,
                              bool& has_title);

}  // namespace lumivert
