/*
 * Pins the exact decimal text that append_number and append_date add to a string, including zero
 * padding and the extremes of 64-bit integers.
 */
#include "common/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "common/generator.h"

namespace lumivert {
namespace {

template <typename Number>
std::string written(Number value, std::size_t min_width = 0) {
  // Starting from a non-empty string proves that the call appends: overwriting out would lose the
  // bracket and fail each case.
  std::string out = "[";
  append_number(value, out, min_width);
  return out;
}

TEST(Number, ZerosOnlyUpToTheWidth) {
  EXPECT_EQ(written(0), "[0");
  EXPECT_EQ(written(7, 2), "[07");
  EXPECT_EQ(written(7, 4), "[0007");
  EXPECT_EQ(written(1998, 2), "[1998");
  EXPECT_EQ(written(std::uint16_t{65535}), "[65535");
  EXPECT_EQ(written(std::numeric_limits<std::uint64_t>::max()), "[18446744073709551615");
  EXPECT_EQ(written(std::numeric_limits<std::int64_t>::min()), "[-9223372036854775808");
}

TEST(Number, DatesAsYearMonthDay) {
  std::string out;
  append_date(Date{1998, 3, 7}, out);
  append_date(Date{12345, 12, 31}, out);
  EXPECT_EQ(out, "1998-03-0712345-12-31");
}

}  // namespace
}  // namespace lumivert
