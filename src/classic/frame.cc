// The page frame: head, BODY line, and the end of the page with its credits.
#include "classic/frame.h"

#include "common/code_page.h"
#include "common/escape.h"

namespace lumivert {
namespace {

// Shown only in the visible address section; the HTML comments in write_credits carry their own
// wording, so a change here does not reach them.
constexpr std::string_view CreditText = "Lumivert converter 1.4";
constexpr std::string_view ContactAddress = "lumivert@example.org";

// Appends the credit comment and, when wanted, the address section.
void write_credits(bool address_section, std::string_view credit_text, std::string& out) {
  out.append("\n\n");
  out.append("\n<!--    Created by Lumivert Converter            -->");
  out.append("\n<!--    by the lumivert project, 2026            -->");
  out.append("\n<!--    http://lumivert.example.org/             -->");
  out.append("\n\n");
  // The credit comments above are written either way; the flag governs only the visible section.
  if (!address_section) return;
  out.append("\n\n\n<ADDRESS>\n<HR><font size=1>\nThis page was created by ");
  // Appended without escaping, as is the address below, so both constants must already be valid
  // HTML text.
  out.append(credit_text);
  out.append("\n");
  out.append("<br>Send comments to <A HREF=\"mailto:");
  out.append(ContactAddress);
  out.append("\"> author </A>\n</font>\n</ADDRESS>\n");
}

}  // namespace

void build_head(std::string_view title, Language language, const Date& date, int code_page,
                std::string& out) {
  out.append("<HTML>\n<HEAD>\n");
  const std::string_view charset = declared_charset(code_page);
  // An empty name means that no character set is declared, and the META line is left out whole.
  // Otherwise it precedes the title, so a browser knows the encoding before it decodes the title's
  // bytes.
  if (!charset.empty()) {
    out.append("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=");
    out.append(charset);
    out.append("\">\n");
  }
  out.append("<TITLE>\n");
  // "Q&A </TITLE>" must stay text inside the title element.
  append_html_escaped(title, out);
  out.append("\n</TITLE>\n");
  out.append("<META CONTENT=\"1.0\" NAME=\"Version\">\n");
  // A language other than these two gets no Language line.
  if (language == Language::English) out.append("<META CONTENT=\"en\" NAME=\"Language\">\n");
  if (language == Language::Russian) out.append("<META CONTENT=\"ru\" NAME=\"Language\">\n");
  out.append("<META CONTENT=\"");
  append_date(date, out);
  out.append("\" NAME=\"Date-Created\">\n");
  out.append(ClassicGeneratorLine).append("\n");
  out.append("</HEAD>\n");
}

void write_page_start(std::string& out, std::string_view title, Language language, const Date& date,
                      int code_page, std::string_view body_line) {
  build_head(title, language, date, code_page, out);
  // Copied as it stands: the caller's line supplies its own markup and line breaks.
  out.append(body_line);
}

void write_page_end(std::string& out, bool pre_open, int list_depth, bool address_section,
                    std::string_view closing_line) {
  // The preformatted block is closed before the lists, so that one opened inside a list ends
  // first. A list_depth of 2 then gives two "</DL>" lines, 0 none.
  if (pre_open) out.append("\n</PRE>\n");
  for (int i = 0; i < list_depth; ++i) out.append("\n</DL>\n");
  write_credits(address_section, CreditText, out);
  // This line has to close BODY itself, as only "</HTML>" is added after it.
  out.append(closing_line);
  out.append("</HTML>\n");
}

}  // namespace lumivert
