// Line markup (placeholder: lines unchanged).
#include "html/markup.h"

namespace lumivert {

void apply_markup(std::string_view line, LineAction action, std::string& out) {
  (void)action;
  out.append(line);
}

}  // namespace lumivert
