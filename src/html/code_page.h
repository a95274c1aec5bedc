// The process's code page, from the locale's character set.
#pragma once

#include <optional>
#include <string_view>

namespace lumivert {

// The code page number for a character set name such as "UTF-8" or "CP850"; nullopt for a name
// it does not know. Case, "-" and "_" do not matter.
std::optional<int> code_page_from_charset(std::string_view charset);

// The code page for a character set named on the command line: the names above, and "latin1"
// for 437. nullopt for a name it does not know.
std::optional<int> code_page_from_option(std::string_view charset);

// Asks the locale (LC_CTYPE from the environment) for its character set and names its code page.
std::optional<int> query_process_code_page();

}  // namespace lumivert
