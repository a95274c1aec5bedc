// A mail's header for the modern page: the fields a reader wants, as blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "modern/block.h"
#include "modern/text_lines.h"

namespace lumivert {

// Appends the blocks of the header of the message whose "From " line is lines[from] (the header
// runs from the next line up to the first empty line): the subject as a heading of level, then
// From, To, Cc, Date and Subject, in their order, as fields; other fields are left out. subject
// receives the subject's first line, empty when there is none (and so no heading). Returns the
// first line of the body.
std::size_t write_mail_header(std::string_view doc, const std::vector<TextLine>& lines,
                              std::size_t from, std::uint8_t level, std::vector<Block>& out,
                              std::string_view& subject);

// The first line from line from on that begins another message of a mail folder (lines.size()
// for none): a "From " line at the left margin after a blank line, over a header field ("From: ",
// "Date: ", "X-Mailer: ").
std::size_t next_message(std::string_view doc, const std::vector<TextLine>& lines,
                         std::size_t from);

}  // namespace lumivert
