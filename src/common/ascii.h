// The kinds of bytes the structure pass asks about: ASCII letters, digits and blanks, and the
// bytes of characters outside ASCII; and ASCII letters compared without their case.
#pragma once

#include <cstddef>
#include <string_view>

namespace lumivert {

constexpr bool is_blank_byte(char c) {
  return c == ' ' || c == '\t';
}

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}

constexpr bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}

constexpr bool is_letter(char c) {
  return is_lower(c) || is_upper(c);
}

// A byte of a character outside ASCII.
constexpr bool is_high(char c) {
  return static_cast<unsigned char>(c) >= 0x80;
}

constexpr char lower_ascii(char c) {
  return is_upper(c) ? static_cast<char>(c + 32) : c;
}

// Whether a and b are the same text but for the case of ASCII letters.
constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (lower_ascii(a[k]) != lower_ascii(b[k])) return false;
  }
  return true;
}

}  // namespace lumivert
