/*
 * Checks tables of file names against derive_output_name and has_html_extension, both of which
 * look only at the end of the final path component.
 */
#include "common/page_name.h"

#include <gtest/gtest.h>

#include <utility>

namespace lumivert {
namespace {

TEST(OutputName, DerivedFromLastDotOfFinalComponent) {
  // In dir.v2/notes the dot stands before the slash, so .html is added and .v2 stays.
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

TEST(OutputName, HtmlExtensionRefusedInAnyCase) {
  // Anything starting with .html after the last dot counts, hence Html5 and htmlx.
  const std::pair<const char*, bool> cases[] = {
      {"a.html", true}, {"a.HTML", true},    {"a.Html5", true}, {"a.html.txt", false},
      {"a.htm", false}, {"a.shtml", false},  {"html", false},   {"dir.html/notes", false},
      {"a.", false},    {"x/y.htmlx", true},
  };
  for (const auto& [name, refused] : cases) EXPECT_EQ(has_html_extension(name), refused) << name;
}

}  // namespace
}  // namespace lumivert
