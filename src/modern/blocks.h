// The structure of a document for the modern page: its headings, paragraphs, lists, code,
// quotes and rules, found from the shape of its lines, with no limit on their number or length.
#pragma once

#include <string_view>

#include "modern/block.h"

namespace lumivert {

// Finds the blocks of text (clean UTF-8 from decode_to_utf8, of less than 4 GiB) into out. In a
// mail (mail set) the first line is the "From " line and the header runs to the first empty line;
// the header shows From, To, Cc, Date and Subject, the subject is the title, and a "-- " line
// begins the signature. Refuses (false) a text of 4 GiB or more.
bool find_blocks(std::string_view text, bool mail, DocumentBlocks& out);

}  // namespace lumivert
