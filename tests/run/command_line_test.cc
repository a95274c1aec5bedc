/*
 * Checks how an argument list becomes options and how a page's name follows from the input's. Each
 * parsing case fills a fresh RunOptions, which describe flattens into one string, so an option set
 * by mistake fails a case just as a missing one does. The name functions are checked from tables
 * of plain strings, with no file touched.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/convert.h"

namespace lumivert {
namespace {

// args leaves out the program's name, which the test puts in front.
struct ParseCase {
  const char* name;
  std::vector<const char*> args;
  const char* expected;  // flags "?aemnprs" that are set, then "|input|output", then "|forced code
                         // page", then "|3" for too many names
};

// Letters come in a fixed order, not the order given: /r then /p yields "pr|-none-|-none-|850".
// Both flags stay set, and only the code page shows which came last. "-none-" keeps an absent name
// apart from the name "-".
std::string describe(const RunOptions& o) {
  std::string flags;
  if (o.show_usage) flags += '?';
  if (o.address_section) flags += 'a';
  if (o.start_webexplorer) flags += 'e';
  if (o.mail_mode) flags += 'm';
  if (o.start_netscape) flags += 'n';
  if (o.force_cp850) flags += 'p';
  if (o.force_cp866) flags += 'r';
  if (o.smart_anchors) flags += 's';
  const std::string names = o.too_many_names ? "|3" : "";
  return flags + "|" + (o.has_input ? o.input_name : "-none-") + "|" +
         (o.has_output ? o.output_name : "-none-") + "|" +
         (o.forced_code_page ? std::to_string(*o.forced_code_page) : "-") + names;
}

// A dot or a further slash makes a name of an argument that begins with a slash: /m. is an input,
// while /abc is switch a.
TEST(ParseCommandLine, SwitchesAndNames) {
  const ParseCase cases[] = {
      {"nothing", {}, "|-none-|-none-|-"},
      {"upper case switch", {"/A"}, "a|-none-|-none-|-"},
      {"only the second character counts", {"/abc", "-s"}, "as|-none-|-none-|-"},
      {"unknown and bare switches ignored", {"/x", "/", "--help"}, "|-none-|-none-|-"},
      {"absolute path is a name", {"/tmp/in.txt"}, "|/tmp/in.txt|-none-|-"},
      {"lone dash is a name", {"-", "-"}, "|-|-|-"},
      {"names keep their case", {"README.TXT"}, "|README.TXT|-none-|-"},
      {"a third name is too many", {"in.txt", "x.html", "y.html"}, "|in.txt|x.html|-|3"},
      {"a name at the root holds a dot", {"notes.txt", "/notes.html"}, "|notes.txt|/notes.html|-"},
      {"a switch holds no dot", {"/m.", "/m"}, "m|/m.|-none-|-"},
      {"later code page switch decides", {"/r", "/p"}, "pr|-none-|-none-|850"},
      {"866 after 850", {"-p", "-R"}, "pr|-none-|-none-|866"},
      {"every switch", {"/?", "/e", "/n", "/m", "f"}, "?emn|f|-none-|-"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const char*> argv = {"lumivert"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunOptions options;
    parse_command_line(static_cast<int>(argv.size()), argv.data(), options);
    EXPECT_EQ(describe(options), c.expected);
  }
}

TEST(OutputName, DerivedFromLastDotOfFinalComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"report.txt", "report.html"},
      {"notes", "notes.html"},
      {"a.b.c", "a.b.html"},
      {"a.htm", "a.html"},
      {"README.TXT", "README.html"},
      {"dir.v2/notes", "dir.v2/notes.html"},
      {"dir.v2/notes.txt", "dir.v2/notes.html"},
      {"/tmp/x.y/z", "/tmp/x.y/z.html"},
  };
  for (const auto& [input, output] : cases) EXPECT_EQ(derive_output_name(input), output) << input;
}

// The final extension must begin with html, in any case, so .html5 and .htmlx are refused too.
// a.htm passes, since its page a.html is another file.
TEST(OutputName, HtmlExtensionRefusedInAnyCase) {
  const std::pair<const char*, bool> cases[] = {
      {"a.html", true}, {"a.HTML", true},    {"a.Html5", true}, {"a.html.txt", false},
      {"a.htm", false}, {"a.shtml", false},  {"html", false},   {"dir.html/notes", false},
      {"a.", false},    {"x/y.htmlx", true},
  };
  for (const auto& [name, refused] : cases) EXPECT_EQ(has_html_extension(name), refused) << name;
}

}  // namespace
}  // namespace lumivert
