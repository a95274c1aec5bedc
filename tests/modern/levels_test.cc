#include "modern/levels.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivert {
namespace {

// The levels a page's headings take, given as digits in the page's order.
std::string even(const std::string& given) {
  HeadingLevels levels;
  std::string taken;
  for (const char level : given) {
    taken.push_back(static_cast<char>('0' + levels.next(static_cast<std::uint8_t>(level - '0'))));
  }
  return taken;
}

struct LevelsCase {
  const char* given;
  const char* wanted;
};

TEST(HeadingLevels, NoLevelIsSkippedGoingDown) {
  const LevelsCase cases[] = {
      {"", ""},
      {"2323", "2323"},          // already even
      {"25", "23"},              // <h2> then <h5>
      {"1356", "1234"},          // under the title
      {"3", "2"},                // a first heading below <h2>
      {"245354", "234344"},      // kept in their order of rank
      {"2552", "2332"},          // alike under one heading stay alike
      {"26543", "23333"},        // each below the nearest ranked above it
      {"242", "232"},            //
      {"1223", "1223"},          //
      {"23456666", "23456666"},  // six deep stays six
  };
  for (const LevelsCase& c : cases) EXPECT_EQ(even(c.given), c.wanted) << c.given;
}

// Only the title, before every other heading, is an <h1>: a level 1 later on is a section.
TEST(HeadingLevels, TheTitleAloneIsLevelOne) {
  EXPECT_EQ(even("14"), "12");
  EXPECT_EQ(even("2461"), "2342");
  EXPECT_EQ(even("11"), "12");
}

}  // namespace
}  // namespace lumivert
