// The structure pass: decides every line's markup from the pattern of line classes.
#pragma once

#include <string>

#include "classic/line_tables.h"

namespace lumivert {

// Writes actions 0..n (n is the virtual line after the last) from classes 0..n-1.
void assign_actions(LineTables& tables);

// Walks actions 0..n-1 counting list depth; appends a message to diagnostics for each breach of
// list nesting. Returns the list depth left open at the end of the document, and whether a
// preformatted block is (the virtual line closes it).
OpenBlocks check_list_nesting(const LineTables& tables, std::string& diagnostics);

}  // namespace lumivert
