// What shapes a page: one definition that the command line, the library and the Python module
// fill, and that the engine reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classic/frame.h"

namespace lumivert {

enum class Profile {
  Classic,  // the default: the page as the program has always written it
  Html5,    // --html5: the page a reader would publish today
};

struct PageOptions {
  Profile profile = Profile::Classic;
  bool mail = false;                    // /m: the document is a mail
  bool smart_anchors = false;           // /s: a line's first address links the rest of the line
  bool address_section = false;         // /a: a closing address section
  bool force_cp850 = false;             // /p: code page 850, no language line
  bool force_cp866 = false;             // /r: code page 866, marked Russian
  std::optional<int> forced_code_page;  // the later of /p (850), /r (866) and --charset
  std::string_view forced_charset;      // the same choice as an iconv name; empty: none
  std::optional<std::string> title;     // --title=TEXT
  // The modern page's own options.
  std::vector<std::string> css;  // --css=URL, in the order given
  std::string lang;              // --lang=CODE; empty: from the language guess
  bool fragment = false;         // --fragment: the body's content alone
  bool no_style = false;         // --no-style
  bool toc = false;              // --toc: a table of contents after the first heading
  bool index_link = false;       // a link up to the folder's index.html (the batch form's --index)
  // The classic page's BODY line and closing line, as a gateway's gate file may give them; they
  // must outlive the conversion.
  std::string_view body_line = DefaultBodyLine;
  std::string_view closing_line = DefaultClosingLine;

  bool html5() const { return profile == Profile::Html5; }
};

}  // namespace lumivert
