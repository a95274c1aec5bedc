// Line classification (placeholder: every line is text).
#include "analysis/classify.h"

#include "analysis/line_reader.h"

namespace lumivert {

ClassifyResult classify_lines(std::string_view text, bool mail, LineTables& tables,
                              Language& language, int& line_count, std::string& title) {
  (void)mail;
  (void)language;
  (void)title;
  line_count = 0;
  LineReader reader{text};
  std::string_view line;
  int n = 0;
  while (read_line(reader, line)) {
    // Tested before the store, so a text of exactly MaxLines lines passes and one line more gives
    // TooLong, with line_count left at 0 although MaxLines classes are already written.
    if (n == MaxLines) return ClassifyResult::TooLong;
    tables.classes[static_cast<std::size_t>(n++)] = LineClass::Text;
  }
  line_count = n;
  return ClassifyResult::Done;
}

}  // namespace lumivert
