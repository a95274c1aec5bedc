// The heading levels of the modern page, made to go down one step at a time.
#include "modern/levels.h"

#include <algorithm>

namespace lumivert {

std::uint8_t HeadingLevels::next(std::uint8_t given) {
  const bool first = first_;
  first_ = false;
  // The title: every section opens below it.
  if (given <= 1 && first) return 1;
  given = std::max<std::uint8_t>(given, 2);
  while (depth_ > 0 && given_[depth_ - 1] >= given) --depth_;
  const auto level = static_cast<std::uint8_t>(depth_ == 0 ? 2 : level_[depth_ - 1] + 1);
  // Given levels rise along the stack from 2 to at most 6: five sections at most.
  if (depth_ < given_.size()) {
    given_[depth_] = given;
    level_[depth_] = level;
    ++depth_;
  }
  return level;
}

}  // namespace lumivert
