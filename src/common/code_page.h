// Code pages: the locale's, one named on the command line, and the name a page declares.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumivert {

// The code page number for a character set name such as "UTF-8" or "CP850"; nullopt for a name
// it does not know. Case, "-" and "_" do not matter.
std::optional<int> code_page_from_charset(std::string_view charset);

// The code page for a character set named on the command line: the names above, and "latin1"
// for 437. nullopt for a name it does not know.
std::optional<int> code_page_from_option(std::string_view charset);

// The iconv name of a character set named on the command line, as the modern page decodes it;
// nullptr for a name code_page_from_option does not know.
const char* iconv_name_from_option(std::string_view charset);

// What the locale's character set says.
struct LocaleCodePage {
  std::optional<int> code_page;  // nullopt: a character set the program does not know
  bool per_document = false;     // UTF-8 or ASCII (the C locale): each document's bytes decide
  std::string charset;           // as the locale names it ("ISO-8859-15", "UTF-8", ...)
};

// Asks the locale (LC_CTYPE from the environment) for its character set and names its code page.
LocaleCodePage query_locale_code_page();

// The character set a page of code_page declares ("UTF-8", "windows-1252"); empty for 850,
// which browsers know no name for.
std::string_view declared_charset(int code_page);

}  // namespace lumivert
