// Line markup: the HTML form of one line for its action.
#pragma once

#include <string>
#include <string_view>

#include "classic/line_tables.h"

namespace lumivert {

// True when the markup of action is the line itself, unchanged (the markup table is checked
// against this when compiling).
constexpr bool markup_keeps_line(LineAction action) {
  return action == LineAction::None || action == LineAction::PreContinue ||
         action == LineAction::Skip;
}

// Appends line with the markup of action to out. Skip lines never get here. The markup adds no
// link mark (see links.h).
void apply_markup(std::string_view line, LineAction action, std::string& out);

}  // namespace lumivert
