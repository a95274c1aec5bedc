/*
 * Checks the HTML that surrounds a converted text, largely by comparing whole strings, so that
 * spacing and the order of lines count too. build_head makes the head out of title, language, date
 * and code page, and write_page_start puts the body line behind it. write_page_end closes the
 * blocks and lists still open, then adds the credits, the closing line and the HTML end tag, with
 * an address section on request. The date is an argument, so results don't depend on the day of
 * the run.
 */
#include "classic/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace lumivert {
namespace {

constexpr const char* Credits =
    "\n\n"
    "\n<!--    Created by Lumivert Converter            -->"
    "\n<!--    by the lumivert project, 2026            -->"
    "\n<!--    http://lumivert.example.org/             -->"
    "\n\n";

TEST(BuildHead, EnglishReportOnAFixedDate) {
  std::string head;
  // Month 3 and day 7 come out with two digits. Code page 437 declares windows-1252, which agrees
  // with the entity rows that treat its bytes A0 to FF as Latin-1.
  build_head("Annual Report", Language::English, Date{1998, 3, 7}, 437, head);
  EXPECT_EQ(head,
            "<HTML>\n<HEAD>\n"
            "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\">\n"
            "<TITLE>\nAnnual Report\n</TITLE>\n"
            "<META CONTENT=\"1.0\" NAME=\"Version\">\n"
            "<META CONTENT=\"en\" NAME=\"Language\">\n"
            "<META CONTENT=\"1998-03-07\" NAME=\"Date-Created\">\n"
            "<META CONTENT=\"LUMIVERT\" NAME=\"Generator\">\n</HEAD>\n");
}

TEST(BuildHead, LanguageLineAndDateForms) {
  struct Case {
    Language language;
    Date date;
    const char* language_line;
    const char* date_text;
  };
  // Unset leaves out the whole language line instead of writing an empty value. With code page 850
  // there is no character set line either, so TITLE follows HEAD directly.
  const Case cases[] = {
      {Language::Unset, {2005, 1, 2}, "", "2005-01-02"},
      {Language::Russian,
       {1999, 12, 31},
       "<META CONTENT=\"ru\" NAME=\"Language\">\n",
       "1999-12-31"},
      {Language::English,
       {2010, 10, 10},
       "<META CONTENT=\"en\" NAME=\"Language\">\n",
       "2010-10-10"},
  };
  for (const Case& c : cases) {
    std::string head;
    build_head("", c.language, c.date, 850, head);
    EXPECT_EQ(head, std::string("<HTML>\n<HEAD>\n<TITLE>\n\n</TITLE>\n"
                                "<META CONTENT=\"1.0\" NAME=\"Version\">\n") +
                        c.language_line + "<META CONTENT=\"" + c.date_text +
                        "\" NAME=\"Date-Created\">\n"
                        "<META CONTENT=\"LUMIVERT\" NAME=\"Generator\">\n</HEAD>\n");
  }
}

// Each page names its code page's character set right after <HEAD>; browsers know no name for
// code page 850, so its pages name none.
TEST(BuildHead, DeclaresTheCharacterSetOfTheCodePage) {
  const std::pair<int, const char*> cases[] = {
      {1208, "UTF-8"},        {866, "IBM866"},        {878, "KOI8-R"},
      {1251, "windows-1251"}, {1252, "windows-1252"}, {437, "windows-1252"},
  };
  for (const auto& [code_page, charset] : cases) {
    std::string head;
    build_head("T", Language::Unset, Date{}, code_page, head);
    // The prefix reaches up to TITLE, so the character set has to come before it: a browser needs
    // the encoding to read the title's bytes.
    EXPECT_TRUE(head.starts_with(std::string("<HTML>\n<HEAD>\n<META HTTP-EQUIV=\"Content-Type\" "
                                             "CONTENT=\"text/html; charset=") +
                                 charset + "\">\n<TITLE>\n"))
        << code_page << ": " << head;
  }
  std::string head;
  build_head("T", Language::Unset, Date{}, 850, head);
  EXPECT_TRUE(head.starts_with("<HTML>\n<HEAD>\n<TITLE>\n")) << head;
  EXPECT_EQ(head.find("charset"), std::string::npos);
}

TEST(BuildHead, TitleCannotCloseTheTitleElement) {
  std::string head;
  build_head("Q&A </TITLE><SCRIPT>\"x\"", Language::Unset, Date{}, 1208, head);
  // Copied raw, the TITLE end tag inside the text would end the element early and the SCRIPT tag
  // behind it would become markup.
  EXPECT_NE(head.find("<TITLE>\nQ&amp;A &lt;/TITLE&gt;&lt;SCRIPT&gt;&quot;x&quot;\n</TITLE>"),
            std::string::npos);
}

TEST(WritePage, StartIsHeadThenBodyLine) {
  std::string page, head;
  write_page_start(page, "T", Language::English, Date{1998, 3, 7}, 866, DefaultBodyLine);
  build_head("T", Language::English, Date{1998, 3, 7}, 866, head);
  EXPECT_EQ(page, head + std::string(DefaultBodyLine));
}

TEST(WritePage, EndClosesBlocksAndListsThenCredits) {
  std::string page;
  write_page_end(page, true, 2, false, DefaultClosingLine);
  EXPECT_EQ(page, std::string("\n</PRE>\n\n</DL>\n\n</DL>\n") + Credits + "\n</BODY>\n</HTML>\n");

  page.clear();
  write_page_end(page, false, 0, false, "closing from the gate\n");
  // With nothing open the page end starts at the credits. The BODY end tag comes from the default
  // closing line, so a different closing line has to bring its own, while the HTML end tag is
  // added in either case.
  EXPECT_EQ(page, std::string(Credits) + "closing from the gate\n</HTML>\n");
}

TEST(WritePage, AddressSectionOnRequest) {
  std::string page;
  write_page_end(page, false, 0, true, "");
  EXPECT_EQ(page,
            std::string(Credits) +
                "\n\n\n<ADDRESS>\n<HR><font size=1>\nThis page was created by Lumivert "
                "converter 1.4\n<br>Send comments to <A HREF=\"mailto:lumivert@example.org\"> "
                "author </A>\n</font>\n</ADDRESS>\n</HTML>\n");
}

}  // namespace
}  // namespace lumivert
