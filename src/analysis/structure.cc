// The structure pass (placeholder: no markup).
#include "analysis/structure.h"

namespace lumivert {

void assign_actions(LineTables& tables, int line_count) {
  // The bound is inclusive: a line_count of 2 sets entries 0, 1 and 2, so actions must have room
  // for line_count + 1 entries.
  for (int i = 0; i <= line_count; ++i) tables.actions[static_cast<std::size_t>(i)] = LineAction::None;
}

int check_list_nesting(const LineTables& tables, int line_count, std::string& diagnostics) {
  (void)tables;
  (void)line_count;
  (void)diagnostics;
  return 0;
}

}  // namespace lumivert
