// The modern page as runs make it: decoding, characters, and the page's folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/encoding.h"
#include "modern/decode.h"
#include "support/temp_dir.h"

namespace lumivert::testing {
namespace {

// The body of the modern page of document, converted with the extra arguments.
ProgramResult modern_fragment(const std::string& document, std::vector<std::string> args = {},
                              std::vector<std::string> env = {}) {
  ScopedTempDir dir;
  write_file(dir.file("doc.txt"), document);
  args.insert(args.begin(), {"--html5", "--fragment"});
  args.insert(args.end(), {"doc.txt", "-"});
  return run_in(dir, args, env);
}

// Each document is decoded once: its mark, else UTF-8, else the character set chosen or
// Windows-1252; the page is UTF-8 whatever the locale.
TEST(ModernPage, DecodesEveryDocumentToUtf8) {
  struct Case {
    const char* name;
    std::string document;
    std::vector<std::string> args;
    std::string text;  // the paragraph's text
  };
  const Case cases[] = {
      {"UTF-8 in the C locale",
       "t\n\n\xC3\x9C"
       "ber Stra\xC3\x9F"
       "e\n",
       {},
       "Über Straße"},
      {"Windows-1252", "t\n\nCaf\xE9 \x93q\x94 \x80 5\n", {}, "Café “q” € 5"},
      {"UTF-8 with one stray byte is Windows-1252", "t\n\nCaf\xC3\xA9 \xE9\n", {}, "CafÃ© é"},
      {"an undefined byte", "t\n\nx\x81y\n", {}, "x\xEF\xBF\xBDy"},
      {"/p: code page 850", "t\n\n\x81\x82\n", {"/p"}, "üé"},
      {"/r: code page 866", "t\n\n\x8F\xE0\xA8\xA2\xA5\xE2\n", {"/r"}, "Привет"},
      {"--charset", "t\n\n\xF0\xD2\xC9\xD7\xC5\xD4\n", {"--charset=KOI8-R"}, "Привет"},
      {"valid UTF-8 beats --charset", "t\n\n\xC3\xA9\n", {"--charset=CP850"}, "é"},
      {"a UTF-16 mark", std::string("\xFF\xFEt\0\n\0\n\0\xE9\0\n\0", 12), {}, "é"},
      {"controls are dropped",
       "t\n\na\x01"
       "b\x7F"
       "c\x1B[0m d\n",
       {},
       "abc[0m d"},
      {"C1 controls are dropped",
       "t\n\na\xC2\x85"
       "b\n",
       {},
       "ab"},
      {"markup characters", "t\n\n<b> & \"x\"\n", {}, "&lt;b&gt; &amp; \"x\""},
      {"CR LF line ends", "t\r\n\r\ncaf\xC3\xA9\r\nau lait\r\n", {}, "café<br>\nau lait"},
      {"lone CR line ends", "t\r\rcaf\xC3\xA9\rau lait", {}, "café<br>\nau lait"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult result = modern_fragment(c.document, c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "<h1 id=\"t\">t</h1>\n<p>" + c.text + "</p>\n");
  }
}

// The page's text: tags and line ends removed.
std::string page_text(const std::string& page) {
  std::string text;
  for (std::size_t k = 0; k < page.size(); ++k) {
    if (page[k] == '<') {
      k = page.find('>', k);
    } else if (page[k] != '\n') {
      text.push_back(page[k]);
    }
  }
  return text;
}

// A line longer than the reader's limit comes in pieces, which may cut a character in two or
// look like a rule or a list item of their own; the page holds every character of it, whole.
TEST(ModernPage, LongLinesKeepEveryCharacter) {
  std::string national;
  for (int i = 0; i < 1500; ++i) national += i % 7 == 0 ? "\xE2\x82\xAC" : "\xC3\xA9";
  const std::string cases[] = {
      national,
      std::string(1023, 'x') + "-",           // a second piece of one "-"
      std::string(1100, '=') + "x",           // a first piece of "=" only
      std::string(1023, 'y') + "- item",      // a second piece with a bullet
      std::string(1023, 'z') + "----------",  // a second piece of dashes
      std::string(511, '\xFF') + "a+",        // Windows-1252 that grows as UTF-8
  };
  for (const std::string& line : cases) {
    SCOPED_TRACE(line.substr(line.size() - 12));
    const ProgramResult result = modern_fragment("t\n\n" + line + "\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(check_utf8(result.out), Utf8Check::Invalid);
    std::string decoded;
    ASSERT_TRUE(decode_to_utf8(line, "WINDOWS-1252", decoded));
    EXPECT_EQ(page_text(result.out), "t" + decoded);
  }
}

// None of the classic limits: more than 8,192 lines convert, and a line of many times 1,023
// characters, long enough to be linked in pieces, stays whole.
TEST(ModernPage, HasNoLineLimits) {
  std::string lines;
  for (int i = 0; i < 9000; ++i) lines += "line " + std::to_string(i) + "\n\n";
  const ProgramResult many = modern_fragment("t\n\n" + lines);
  EXPECT_EQ(many.status, 1);
  EXPECT_EQ(many.err, "");
  EXPECT_NE(many.out.find("<p>line 8999</p>\n"), std::string::npos);

  std::string line;
  for (int i = 0; line.size() < 300000; ++i)
    line += "word" + std::to_string(i) + " www.example.org ";
  const ProgramResult longest = modern_fragment("t\n\n" + line + "\n");
  EXPECT_EQ(longest.status, 1);
  EXPECT_EQ(page_text(longest.out), "t" + line.substr(0, line.size() - 1));
}

// A heading of several lines is one text, its lines joined by a space: in its id, which is cut
// after the last whole word that fits, and in the table of contents.
TEST(ModernPage, HeadingOfSeveralLinesIsOneText) {
  const std::string document =
      "t\n\nFIRST LINE OF A HEADING IN CAPITALS ABOUT A CAF\xC3\x89\n"
      "AND ITS SECOND LINE RUNS PAST THE LENGTH OF AN ID & MORE\n\ntext\n";
  const std::string text =
      "FIRST LINE OF A HEADING IN CAPITALS ABOUT A CAF\xC3\x89 AND ITS SECOND LINE RUNS PAST THE "
      "LENGTH OF AN ID &amp; MORE";
  const std::string id = "first-line-of-a-heading-in-capitals-about-a-cafe-and-its-second";
  const std::string heading = "<h2 id=\"" + id + "\">" + text + "</h2>\n";
  EXPECT_EQ(modern_fragment(document).out, "<h1 id=\"t\">t</h1>\n" + heading + "<p>text</p>\n");
  EXPECT_EQ(modern_fragment(document, {"--toc"}).out,
            "<h1 id=\"t\">t</h1>\n<nav>\n<ul>\n<li><a href=\"#" + id + "\">" + text +
                "</a></li>\n</ul>\n</nav>\n" + heading + "<p>text</p>\n");
}

}  // namespace
}  // namespace lumivert::testing
