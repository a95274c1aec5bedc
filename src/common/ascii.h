// The kinds of bytes text is looked at for: ASCII letters, digits and blanks, and the bytes of
// characters outside ASCII; and ASCII letters compared without their case.
#pragma once

#include <array>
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

// Each byte with ASCII letters in lower case: one look-up instead of two comparisons per byte.
constexpr std::array<char, 256> make_lower_ascii() {
  std::array<char, 256> lower{};
  for (std::size_t c = 0; c < lower.size(); ++c) {
    lower[c] = static_cast<char>(is_upper(static_cast<char>(c)) ? c - 'A' + 'a' : c);
  }
  return lower;
}
inline constexpr std::array<char, 256> LowerAscii = make_lower_ascii();

// c with an ASCII letter in lower case; any other byte as it is.
constexpr char lower_ascii(char c) {
  return LowerAscii[static_cast<unsigned char>(c)];
}

// Whether a and b are the same text but for the case of ASCII letters.
constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (lower_ascii(a[k]) != lower_ascii(b[k])) return false;
  }
  return true;
}

// True when text begins with lower_text, ignoring the case of ASCII letters in text.
constexpr bool starts_with_lower(std::string_view text, std::string_view lower_text) {
  if (text.size() < lower_text.size()) return false;
  for (std::size_t k = 0; k < lower_text.size(); ++k) {
    if (lower_ascii(text[k]) != lower_text[k]) return false;
  }
  return true;
}

}  // namespace lumivert
