// The kinds of bytes the structure pass asks about: ASCII letters, digits and blanks, and the
// bytes of characters outside ASCII.
#pragma once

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

}  // namespace lumivert
