// The names of pages: the one a document's page gets, and the names taken for pages already.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumivert {

// Where the final component of a path begins: after its last "/".
std::size_t final_component_start(std::string_view name);

// "report.txt" -> "report.html", "notes" -> "notes.html", "dir.v2/notes" -> "dir.v2/notes.html":
// only the last "." of the final path component counts.
std::string derive_output_name(std::string_view input_name);

// True when the last extension of the final path component begins with "html", in any case: such
// a file is taken for a page and never converted, so that a page is never written over itself.
bool has_html_extension(std::string_view name);

}  // namespace lumivert
