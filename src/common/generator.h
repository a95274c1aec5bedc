// What every page says of its making: the program's version and the date it was made on.
#pragma once

#include <string>
#include <string_view>

namespace lumivert {

constexpr std::string_view ProgramVersion = "1.4";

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
