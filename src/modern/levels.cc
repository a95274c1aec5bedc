// The heading levels of the modern page, made to go down one step at a time.
#include "modern/levels.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace lumivert {
namespace {

// A heading of the sections open at a point of the document: the level the document gave it
// and the one it is given.
struct Open {
  std::uint8_t given;
  std::uint8_t level;
};

}  // namespace

void even_heading_levels(std::vector<Block>& blocks) {
  std::array<Open, 6> open{};
  std::size_t depth = 0;
  std::uint8_t level = 0;  // of the open heading, for its end mark; 0 before the first
  for (Block& block : blocks) {
    if (block.mark == BlockMark::HeadingEnd) {
      block.level = level;
      continue;
    }
    if (block.mark != BlockMark::Heading) continue;
    if (block.level <= 1 && level == 0) {
      // The title: every section opens below it.
      level = 1;
      continue;
    }
    const auto given = static_cast<std::uint8_t>(std::max<int>(block.level, 2));
    while (depth > 0 && open[depth - 1].given >= given) --depth;
    level = depth == 0 ? 2 : static_cast<std::uint8_t>(open[depth - 1].level + 1);
    // Six levels deep at most: the stack holds five sections below the title.
    if (depth < open.size()) open[depth++] = Open{given, level};
    block.level = level;
  }
}

}  // namespace lumivert
