// The heading levels of the modern page, made to go down one step at a time.
#pragma once

#include <vector>

#include "modern/block.h"

namespace lumivert {

// Renumbers the headings of blocks so that no level is skipped going down: <h2> then <h5>
// becomes <h2> then <h3>. A heading goes one level below the nearest heading before it that
// the document ranked above it, or to <h2> when there is none; so headings keep their order
// of rank, and those the document ranked alike under the same heading stay alike. A level 1
// heading before all others (the document's title) stays <h1>, and no other heading is one.
// Linear: one walk, with a stack no deeper than the six levels.
void even_heading_levels(std::vector<Block>& blocks);

}  // namespace lumivert
