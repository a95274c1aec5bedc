// What every page says of its making: the program's version and the date it was made on.
#pragma once

#include <string>
#include <string_view>

namespace lumivert {

constexpr std::string_view ProgramVersion = "1.4";

// How the program's pages name their maker in their head: the classic page's whole line, and the
// start of the modern page's (the version follows). A page holding neither is someone else's.
constexpr std::string_view ClassicGeneratorLine = "<META CONTENT=\"LUMIVERT\" NAME=\"Generator\">";
constexpr std::string_view ModernGeneratorStart = "<meta name=\"generator\" content=\"lumivert";

struct Date {
  int year = 1970;
  int month = 1;
  int day = 1;
};

// The date pages are made on: today's, or the UTC date of SOURCE_DATE_EPOCH when that is a whole
// number.
Date creation_date();

// Appends date as "YYYY-MM-DD".
void append_date(const Date& date, std::string& out);

}  // namespace lumivert
