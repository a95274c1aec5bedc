// The modern page as runs make it: decoding, characters, and the page's folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/encoding.h"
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult result = modern_fragment(c.document, c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "<h1>t</h1>\n<p>" + c.text + "\n</p>\n");
  }
}

// A line longer than the reader's limit comes in pieces, which may cut a character in two; the
// page holds every character whole. The classic limits still hold for the document.
TEST(ModernPage, LongLinesKeepTheirCharactersWhole) {
  std::string line;
  for (int i = 0; i < 1500; ++i) line += i % 7 == 0 ? "\xE2\x82\xAC" : "\xC3\xA9";
  const ProgramResult result = modern_fragment("t\n\nx" + line + "\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(check_utf8(result.out), Utf8Check::Invalid);
  std::string text;
  for (std::size_t k = 0; k < result.out.size(); ++k) {
    if (result.out[k] == '<')
      k = result.out.find('>', k);
    else if (result.out[k] != '\n')
      text.push_back(result.out[k]);
  }
  EXPECT_EQ(text, "tx" + line);
}

// A list number has one to three digits and no sign: "-2." and "1998." stay in the text, as
// a term's marker; "999." leaves it.
TEST(ModernPage, ListNumbersAreShortAndUnsigned) {
  struct Case {
    const char* name;
    const char* item;
    const char* list;
  };
  constexpr Case Cases[] = {
      {"a sign", "-2. south", "<dl>\n<dt>-a</dt>\n<dd>\n</dd>\n<dt>-2.</dt>\n<dd>south\n</dd>\n"},
      {"four digits", "1998. the year",
       "<dl>\n<dt>-a</dt>\n<dd>\n</dd>\n<dt>1998.</dt>\n<dd>the year\n</dd>\n"},
      {"three digits", "999) last",
       "<dl>\n<dt>-a</dt>\n<dd>\n</dd>\n</dl>\n<ol start=\"999\">\n<li>last\n</li>\n</ol>\n"
       "<dl>\n"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult result = modern_fragment(std::string("t\n\n-a\n") + c.item + "\n-b\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              std::string("<h1>t</h1>\n") + c.list + "<dt>-b</dt>\n<dd>\n</dd>\n</dl>\n");
  }
}

TEST(ModernPage, RefusesWhatTheClassicPageRefuses) {
  std::string lines;
  for (int i = 0; i < 8193; ++i) lines += "line\n";
  const ProgramResult result = modern_fragment(lines);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "\nFile too long, (more than 8192 lines) sorry. doc.txt\n");
}

}  // namespace
}  // namespace lumivert::testing
