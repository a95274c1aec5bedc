// The heading levels of the modern page, made to go down one step at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lumivert {

// The levels of a page's headings, given one at a time in the order of the page, so that no level
// is skipped going down: <h2> then <h5> becomes <h2> then <h3>. A heading goes one level below
// the nearest heading before it that the document ranked above it, or to <h2> when there is
// none; so headings keep their order of rank, and those the document ranked alike under the same
// heading stay alike. A level 1 heading before all others (the document's title) stays <h1>, and
// no other heading is one. The page and its table of contents each take their levels from one
// of these, so both show the same. Each heading costs a few steps on a stack no deeper than the
// six levels, and nothing else of the page costs anything.
class HeadingLevels {
 public:
  // The level of the next heading, which the structure pass gave the level given (1 to 6).
  std::uint8_t next(std::uint8_t given);

 private:
  // The headings of the sections open at this point: the level each was given, and its own.
  std::array<std::uint8_t, 6> given_{};
  std::array<std::uint8_t, 6> level_{};
  std::size_t depth_ = 0;
  bool first_ = true;
};

}  // namespace lumivert
