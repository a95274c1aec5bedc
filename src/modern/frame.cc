// The frame of the modern page: document type, head with its style, and the end of the page.
#include "modern/frame.h"

#include "common/escape.h"

namespace lumivert {
namespace {

// Written into a quoted attribute without escaping, so it must stay free of quotes, ampersands and
// angle brackets.
constexpr std::string_view GeneratorName = "lumivert";
constexpr std::string_view ContactAddress = "lumivert@example.org";

// A readable line length, the system's fonts, preformatted text that scrolls instead of running
// off the page, and a dark scheme for readers who ask for one.
constexpr std::string_view BuiltInStyle =
    "<style>\n"
    ":root { color-scheme: light dark; }\n"
    "body { max-width: 46em; margin: 0 auto; padding: 1em; line-height: 1.5;\n"
    "  font-family: system-ui, -apple-system, \"Segoe UI\", Roboto, sans-serif; }\n"
    "pre { overflow-x: auto; tab-size: 8; line-height: 1.25; }\n"
    "pre, code { font-family: ui-monospace, \"Cascadia Mono\", Menlo, Consolas, monospace; }\n"
    "img { max-width: 100%; height: auto; }\n"
    "a { overflow-wrap: anywhere; }\n"
    "footer { margin-top: 2em; font-size: smaller; }\n"
    "@media (prefers-color-scheme: dark) {\n"
    "  body { background: #121212; color: #e0e0e0; }\n"
    "  a { color: #8ab4f8; }\n"
    "  a:visited { color: #c58af9; }\n"
    "}\n"
    "</style>\n";

}  // namespace

// Appends to out without clearing it. Give write_modern_end the same frame afterwards: fragment
// decides here whether body and html are opened, and there whether they are closed.
void write_modern_start(const ModernFrame& frame, std::string& out) {
  if (frame.fragment) return;
  out.append("<!DOCTYPE html>\n<html lang=\"");
  append_html_escaped(frame.lang.empty() ? "en" : frame.lang, out);
  // The charset comes before the title, so a browser knows the encoding before it meets text that
  // may not be ASCII.
  out.append("\">\n<head>\n<meta charset=\"utf-8\">\n");
  out.append("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  out.append("<title>");
  append_html_escaped(frame.title, out);
  out.append("</title>\n<meta name=\"generator\" content=\"");
  out.append(GeneratorName);
  out.push_back(' ');
  out.append(ProgramVersion);
  out.append("\">\n<meta name=\"dcterms.created\" content=\"");
  append_date(frame.date, out);
  out.append("\">\n");
  // A null pointer and an empty list count alike, and both leave the choice to style. One address
  // with style set gives one link and no built-in style.
  const bool has_css = frame.css != nullptr && !frame.css->empty();
  if (has_css) {
    // Links keep the order of the list, which matters to the cascade: between equal rules the
    // later sheet wins.
    for (const std::string& address : *frame.css) {
      out.append("<link rel=\"stylesheet\" href=\"");
      append_html_escaped(address, out);
      out.append("\">\n");
    }
  } else if (frame.style) {
    out.append(BuiltInStyle);
  }
  out.append("</head>\n<body>\n");
  // The address is relative, so it leads to the index in the page's own folder.
  if (frame.index_link) out.append("<nav><a href=\"index.html\">Up to the index</a></nav>\n");
}

void write_modern_end(const ModernFrame& frame, std::string& out) {
  // Tested apart from fragment: a fragment that asks for the footer still gets it, without the
  // closing tags.
  if (frame.address_section) {
    out.append("<footer>\nThis page was created by Lumivert converter ");
    out.append(ProgramVersion);
    out.append("<br>\nSend comments to <a href=\"mailto:");
    out.append(ContactAddress);
    out.append("\">author</a>\n</footer>\n");
  }
  if (!frame.fragment) out.append("</body>\n</html>\n");
}

}  // namespace lumivert
