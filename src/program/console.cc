// The one place that writes console messages.
#include "program/console.h"

namespace lumivert {

void say(const Console& console, std::string_view text) {
  if (text.empty()) return;  // an empty view may hold no pointer at all
  std::fwrite(text.data(), 1, text.size(), console.messages);
}

void say(const Console& console, std::string_view head, std::string_view name,
         std::string_view tail) {
  say(console, head);
  say(console, name);
  say(console, tail);
}

void page_takes_standard_output(Console& console) {
  console.messages = console.errors;
}

Console console_for_write_error(const Console& console, bool standard_output) {
  return standard_output ? Console{console.errors, console.errors} : console;
}

}  // namespace lumivert
