// What marks a document as a mail.
#pragma once

#include <string_view>

namespace lumivert {

// True when the first line of a document marks it as a mail: it holds "From ".
inline bool is_mail_start(std::string_view first_line) {
  return first_line.find("From ") != std::string_view::npos;
}

}  // namespace lumivert
