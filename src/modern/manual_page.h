// Manual pages as "man" prints them: the running header and footer, the section names at the
// left margin, and the options, each a term over its description indented further.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "modern/text_lines.h"

namespace lumivert {

struct ManualPage {
  bool found = false;
  std::size_t header = 0;  // "LS(1)   User Commands   LS(1)"
  std::size_t footer = 0;  // "GNU coreutils 9.1   September 2022   LS(1)"; npos for none
  std::string_view name;   // the first line of its NAME section ("ls - list directory contents")
};

// The manual page that lines[from] on make up, when its first line with text is a running
// header: the page's name and section ("LS(1)") at both ends of the line, something between.
// Looks no further than the NAME section's first line and, from the end, the footer.
ManualPage find_manual_page(std::string_view doc, const std::vector<TextLine>& lines,
                            std::size_t from);

// A term of a manual page on line i, at the section's indentation base, and where its
// description begins. Three shapes:
//   "       -a, --all" over "\t      do not ignore entries" (perhaps after a blank line)
//   "       -c     with -lt: sort by ctime" over "\t      file status information", hanging
//   "       -C     list entries by columns" alone: the description on the term's own line,
//                                           after a gap, at the column descriptions take
struct ManualTerm {
  bool found = false;
  std::uint32_t label_end = 0;  // the term ends here
  std::uint32_t text = 0;       // the description's text on the term's line; the line's end if none
  std::uint32_t content = 0;    // the column of the description
};
ManualTerm read_manual_term(std::string_view doc, const std::vector<TextLine>& lines, std::size_t i,
                            std::uint32_t base);

// The level of a section heading of a manual page on line i: "NAME", "SEE ALSO", "Addresses" at
// the left margin are <h2>; "   Exit status:" at three columns <h3>. 0 for none.
int manual_section_level(std::string_view doc, const TextLine& line);

// Whether a section heading names the synopsis, whose lines are kept as written.
bool is_synopsis_name(std::string_view text);

}  // namespace lumivert
