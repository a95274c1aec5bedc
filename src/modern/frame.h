// The frame of the modern page: document type, head with its style, and the end of the page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/generator.h"

namespace lumivert {

// What frames one modern page.
struct ModernFrame {
  std::string_view title;  // as text: escaped here
  std::string_view lang;   // a language tag, "en" when empty
  Date date;
  const std::vector<std::string>* css = nullptr;  // stylesheet addresses; any replace the style
  bool style = true;                              // the built-in style, unless css names some
  bool fragment = false;                          // the body's content alone
  bool address_section = false;                   // a footer with the credit and contact
  bool index_link = false;                        // a link up to the folder's index.html
};

// Appends the document type, the head and "<body>\n", and the link up to the index when wanted;
// nothing for a fragment.
void write_modern_start(const ModernFrame& frame, std::string& out);

// Appends the footer when wanted, then "</body>\n</html>\n" unless the page is a fragment.
void write_modern_end(const ModernFrame& frame, std::string& out);

}  // namespace lumivert
