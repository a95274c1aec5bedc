// Phrases that read as headings: in capitals, centred, capitalized as titles, or fit to be
// underlined.
#pragma once

#include <string_view>

#include "modern/text_lines.h"

namespace lumivert {

// Text that an underline may turn into a heading: no bullet before it, not laid out by hand, at
// most one gap of two spaces ("1.  Introduction"), no rule itself.
bool may_be_underlined(std::string_view doc, const TextLine& line);

// "Definitions.", "Protecting Users' Legal Rights From Anti-Circumvention Law.": at most twelve
// words, whose first letter and whose words of five letters or more begin in upper case.
bool is_title_case(std::string_view text);

// "NO WARRANTY", "TERMS AND CONDITIONS": no lower-case letter, at least two capitals, letters
// making up at least half of it, and at most 72 characters.
bool is_all_caps(std::string_view text);

// "                            Preamble": a short phrase placed about the middle of a line of 72
// to 80 columns, that begins with a capital or a digit and reads as no code and no sentence.
bool is_centered(const TextLine& line, std::string_view text);

// "Appendix A", "Chapter 3: Boats", "Version 4.4.1 (31 Oct 2022)": a word that names a part of a
// text (Appendix, Chapter, Section, Part, Version, Release), then its number or letter.
bool is_section_name(std::string_view text);

}  // namespace lumivert
