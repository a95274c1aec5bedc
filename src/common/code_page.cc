// Code pages: the locale's, one named on the command line, and the name a page declares.
#include "common/code_page.h"

#include <langinfo.h>

#include <array>
#include <clocale>
#include <string>

namespace lumivert {
namespace {

struct CharsetRow {
  std::string_view name;  // upper case, without "-" and "_"
  int code_page;
  bool per_document;       // a locale of this character set lets each document's bytes decide
  const char* iconv_name;  // how the modern page decodes text of this character set
};

// The locale's character set decides the code page of a whole run, except for UTF-8 and ASCII
// (the C and POSIX locales): there a document's own bytes show what it is.
constexpr std::array<CharsetRow, 16> CharsetRows{{
    {"ANSIX3.41968", 437, true, "ASCII"},
    {"ASCII", 437, true, "ASCII"},
    {"USASCII", 437, true, "ASCII"},
    {"ISO88591", 437, false, "ISO-8859-1"},
    {"CP437", 437, false, "CP437"},
    {"IBM437", 437, false, "CP437"},
    {"CP850", 850, false, "CP850"},
    {"IBM850", 850, false, "CP850"},
    {"CP866", 866, false, "CP866"},
    {"IBM866", 866, false, "CP866"},
    {"UTF8", 1208, true, "UTF-8"},
    {"KOI8R", 878, false, "KOI8-R"},
    {"CP1251", 1251, false, "WINDOWS-1251"},
    {"WINDOWS1251", 1251, false, "WINDOWS-1251"},
    {"CP1252", 1252, false, "WINDOWS-1252"},
    {"WINDOWS1252", 1252, false, "WINDOWS-1252"},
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

const CharsetRow* find_charset(std::string_view charset) {
  const std::string key = charset_key(charset);
  for (const CharsetRow& row : CharsetRows) {
    if (row.name == key) return &row;
  }
  return nullptr;
}

}  // namespace

std::optional<int> code_page_from_charset(std::string_view charset) {
  const CharsetRow* row = find_charset(charset);
  if (row == nullptr) return std::nullopt;
  return row->code_page;
}

std::optional<int> code_page_from_option(std::string_view charset) {
  if (charset_key(charset) == "LATIN1") return 437;
  return code_page_from_charset(charset);
}

const char* iconv_name_from_option(std::string_view charset) {
  if (charset_key(charset) == "LATIN1") return "ISO-8859-1";
  const CharsetRow* row = find_charset(charset);
  return row == nullptr ? nullptr : row->iconv_name;
}

LocaleCodePage query_locale_code_page() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) std::setlocale(LC_CTYPE, "C");
  const char* codeset = nl_langinfo(CODESET);
  LocaleCodePage locale;
  locale.charset = codeset != nullptr ? codeset : "";
  // Only the character set was wanted; keep the rest of the program in the C locale's rules.
  std::setlocale(LC_CTYPE, "C");
  if (const CharsetRow* row = find_charset(locale.charset)) {
    locale.code_page = row->code_page;
    locale.per_document = row->per_document;
  }
  return locale;
}

std::string_view declared_charset(int code_page) {
  switch (code_page) {
    case 1208: return "UTF-8";
    case 866: return "IBM866";
    case 878: return "KOI8-R";
    case 1251: return "windows-1251";
    // Pages of 437 hold Latin-1 entities, and their raw bytes 80-9F are, in practice, the
    // Windows punctuation: curly quotes and dashes.
    case 437:
    case 1252: return "windows-1252";
    default: return {};
  }
}

}  // namespace lumivert
