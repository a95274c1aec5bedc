// Numbers written as decimal text.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <string>

namespace lumivert {

// Appends value in decimal, with zeros in front of it up to min_width characters: 7 with width
// 2 is "07", 1998 with width 2 stays "1998".
template <std::integral Number>
void append_number(Number value, std::string& out, std::size_t min_width = 0) {
  char digits[24];  // any 64-bit value, its sign included
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  const auto length = static_cast<std::size_t>(result.ptr - digits);
  if (length < min_width) out.append(min_width - length, '0');
  out.append(digits, result.ptr);
}

}  // namespace lumivert
