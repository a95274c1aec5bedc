// The page frame: head, BODY line, and the end of the page with its credits.
#pragma once

#include <string>
#include <string_view>

#include "common/generator.h"
#include "common/language.h"

namespace lumivert {

constexpr std::string_view DefaultBodyLine =
    "\n<BODY TEXT=\"#000000\" BGCOLOR=\"#FFFFFF\" LINK=\"#0000AA\" VLINK=\"#777777\">\n";
constexpr std::string_view DefaultClosingLine = "\n</BODY>\n";

// Appends the head (the character set of code_page unless it is 850, the title, META lines for
// version, language, date and generator) to out. The title's < > & " are written as entities.
void build_head(std::string_view title, Language language, const Date& date, int code_page,
                std::string& out);

// Appends the head followed by the BODY line.
void write_page_start(std::string& out, std::string_view title, Language language, const Date& date,
                      int code_page, std::string_view body_line);

// Appends the end of the page: an open preformatted block and open lists closed, the credits,
// the closing line and "</HTML>\n".
void write_page_end(std::string& out, bool pre_open, int list_depth, bool address_section,
                    std::string_view closing_line);

}  // namespace lumivert
