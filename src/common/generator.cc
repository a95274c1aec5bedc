// The date pages are made on.
#include "common/generator.h"

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "common/number.h"

namespace lumivert {

Date creation_date() {
  std::time_t now = std::time(nullptr);
  bool utc = false;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    const std::string_view digits = epoch;
    long long seconds = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    if (ec == std::errc{} && end == digits.data() + digits.size() && !digits.empty()) {
      now = static_cast<std::time_t>(seconds);
      utc = true;
    }
  }
  std::tm parts{};
  // A moment whose date cannot be written (its year does not fit) counts as not given.
  if (utc && ::gmtime_r(&now, &parts) == nullptr) {
    utc = false;
    now = std::time(nullptr);
  }
  if (!utc && ::localtime_r(&now, &parts) == nullptr) return Date{};
  return Date{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

void append_date(const Date& date, std::string& out) {
  append_number(date.year, out, 4);
  out.push_back('-');
  append_number(date.month, out, 2);
  out.push_back('-');
  append_number(date.day, out, 2);
}

}  // namespace lumivert
