// Where a document's title lies among its first lines, past the lines that only stand where a
// title stands: editor settings, version-control keywords, copyright notices, a header of fields.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "modern/block.h"
#include "modern/text_lines.h"

namespace lumivert {

struct TitleChoice {
  // The title's text, and words to follow it (" copyright" after a Debian copyright file's
  // name); both empty when the first lines give none.
  std::string_view text;
  std::string_view addition;
  // The lines before body are no text of the document's own (they go on the page as paragraphs
  // of their own); the line body may head the page as its <h1> when heads is set.
  std::size_t body = 0;
  bool heads = false;
  // Nothing read as a title: the document's first heading gives it, if it has one.
  bool from_heading = false;
  // The title's line ends with an Emacs mode line, which its <h1> is to leave.
  bool mode_line = false;
};

// The title of the document whose lines from line from on are lines:
// - "Format: https://..." (a Debian copyright file's header): its Upstream-Name, else the last
//   part of its Source address, followed by " copyright"; with neither, none (the page takes
//   the file's name). The file's own first line never heads its page.
// - A header of fields at the start ("Archive-Name:", "Subject:", "Title:" lines, or a mail's
//   "From " line and header): the value of its Title or Subject field; without one, the line
//   after the header if it reads as a title, else the first heading.
// - Lines that say how to edit or keep the file ("-*- outline -*-", "vim: set ...",
//   "$Id: ... $"), an image substitution ("|Logo|") and copyright lines ("Copyright (C) 2003
//   ...", "All rights reserved.") are passed over; the line after them is the title if it reads
//   as one, else the first heading.
// - Otherwise the first line with text that is no rule, without the marks of a Markdown heading
//   and without an Emacs mode line at its end ("GNU grep NEWS   -*- outline -*-").
TitleChoice choose_title(std::string_view doc, const std::vector<TextLine>& lines,
                         std::size_t from);

// Appends the lines from line from to line end as paragraphs, one for each run between blank
// lines.
void write_preamble(std::string_view doc, const std::vector<TextLine>& lines, std::size_t from,
                    std::size_t end, std::vector<Block>& out);

// Once the blocks of the document are found: the title from the first heading when the first
// lines gave none; and an Emacs mode line at the end of the page's <h1> ("GNU grep NEWS   -*-
// outline -*-") taken out of it into a paragraph of its own right after it.
void finish_title(std::string_view doc, const TitleChoice& choice, DocumentBlocks& blocks);

}  // namespace lumivert
