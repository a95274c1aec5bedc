// The one place that writes console messages.
#include "run/console.h"

namespace lumivert {

void say(const Console& console, std::string_view text) {
  // An empty view may hold no buffer at all, and fwrite must not be given a null pointer.
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), console.messages);
}

void say(const Console& console, std::string_view head, std::string_view name,
         std::string_view tail) {
  say(console, head);
  say(console, name);
  say(console, tail);
}

}  // namespace lumivert
