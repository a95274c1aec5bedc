#include "modern/levels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumivert {
namespace {

// Headings of the given levels, each with a line of text between its marks, and a paragraph
// between each two; the levels after the pass, as digits.
std::string even(const std::string& given) {
  std::vector<Block> blocks;
  for (const char level : given) {
    const auto depth = static_cast<std::uint8_t>(level - '0');
    blocks.push_back(Block{0, 0, 0, BlockMark::Heading, depth, 0});
    blocks.push_back(Block{0, 1, 0, BlockMark::Line, 0, 0});
    blocks.push_back(Block{0, 0, 0, BlockMark::HeadingEnd, depth, 0});
    blocks.push_back(Block{0, 0, 0, BlockMark::Paragraph, 0, 0});
    blocks.push_back(Block{0, 1, 0, BlockMark::Line, 3, 0});
    blocks.push_back(Block{0, 0, 0, BlockMark::ParagraphEnd, 0, 0});
  }
  even_heading_levels(blocks);
  std::string levels;
  for (std::size_t k = 0; k < blocks.size(); k += 6) {
    EXPECT_EQ(blocks[k].level, blocks[k + 2].level) << "the end mark keeps its heading's level";
    EXPECT_EQ(blocks[k + 4].level, 3) << "a line's level is its indentation, left alone";
    levels.push_back(static_cast<char>('0' + blocks[k].level));
  }
  return levels;
}

struct LevelsCase {
  const char* given;
  const char* wanted;
};

TEST(EvenHeadingLevels, NoLevelIsSkippedGoingDown) {
  const LevelsCase cases[] = {
      {"", ""},
      {"2323", "2323"},          // already even
      {"25", "23"},              // <h2> then <h5>
      {"1356", "1234"},          // under the title
      {"3", "2"},                // a first heading below <h2>
      {"245354", "234344"},      // kept in their order of rank
      {"2552", "2332"},          // alike under one heading stay alike
      {"26543", "23333"},        // each below the nearest ranked above it
      {"34", "23"},              //
      {"242", "232"},            //
      {"1223", "1223"},          //
      {"23456666", "23456666"},  // six deep stays six
  };
  for (const LevelsCase& c : cases) EXPECT_EQ(even(c.given), c.wanted) << c.given;
}

// Only the title, before every other heading, is an <h1>: a level 1 later on is a section.
TEST(EvenHeadingLevels, TheTitleAloneIsLevelOne) {
  EXPECT_EQ(even("14"), "12");
  EXPECT_EQ(even("2461"), "2342");
  EXPECT_EQ(even("11"), "12");
}

}  // namespace
}  // namespace lumivert
