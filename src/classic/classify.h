// Line classification: the first pass over a document gives every line a class, captures the
// page title and updates the run's language.
#pragma once

#include <string>
#include <string_view>

#include "classic/line_tables.h"

namespace lumivert {

enum class ClassifyResult {
  TooLong = 0,  // more than MaxLines entries; the line count stays 0
  Done = 1,
  NotMail = 2,  // mail flag set and the first line is no mail start
};

// Classifies every line of text into tables.classes[0..n-1] and sets tables.line_count to n. The
// title comes from the first text line; it is left as handed in when no line qualifies. With mail
// set, the mail header (first line through the empty separator line) becomes blank entries. Where
// every line read lies is noted in tables.line_starts and tables.line_lengths.
ClassifyResult classify_lines(std::string_view text, bool mail, LineTables& tables,
                              Language& language, std::string& title);

// Guesses the language from the 8-bit bytes of text, as classify_lines does from the lines it
// classifies, and updates language.
void guess_language(std::string_view text, Language& language);

}  // namespace lumivert
