// The process's code page, from the locale's character set.
#include "html/code_page.h"

#include <langinfo.h>

#include <array>
#include <clocale>
#include <string>

namespace lumivert {
namespace {

struct CharsetRow {
  std::string_view name;  // upper case, without "-" and "_"
  int code_page;
};

constexpr std::array<CharsetRow, 16> CharsetRows{{
    {"ANSIX3.41968", 437},
    {"ASCII", 437},
    {"USASCII", 437},
    {"ISO88591", 437},
    {"CP437", 437},
    {"IBM437", 437},
    {"CP850", 850},
    {"IBM850", 850},
    {"CP866", 866},
    {"IBM866", 866},
    {"UTF8", 1208},
    {"KOI8R", 878},
    {"CP1251", 1251},
    {"WINDOWS1251", 1251},
    {"CP1252", 1252},
    {"WINDOWS1252", 1252},
}};

constexpr char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// "iso_8859-1" -> "ISO88591"
std::string charset_key(std::string_view charset) {
  std::string key;
  key.reserve(charset.size());
  for (const char c : charset) {
    if (c != '-' && c != '_') key.push_back(upper_ascii(c));
  }
  return key;
}

}  // namespace

std::optional<int> code_page_from_charset(std::string_view charset) {
  const std::string key = charset_key(charset);
  for (const CharsetRow& row : CharsetRows) {
    if (row.name == key) return row.code_page;
  }
  return std::nullopt;
}

std::optional<int> code_page_from_option(std::string_view charset) {
  if (charset_key(charset) == "LATIN1") return 437;
  return code_page_from_charset(charset);
}

std::optional<int> query_process_code_page() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) std::setlocale(LC_CTYPE, "C");
  const char* charset = nl_langinfo(CODESET);
  std::optional<int> code_page = code_page_from_charset(charset ? charset : "");
  // Only the character set was wanted; keep the rest of the program in the C locale's rules.
  std::setlocale(LC_CTYPE, "C");
  return code_page;
}

}  // namespace lumivert
