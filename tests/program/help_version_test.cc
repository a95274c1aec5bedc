// --help and --version: what they print, that they convert nothing, and that the help names
// every long option README.md documents.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace lumivert::testing {
namespace {

TEST(HelpAndVersion, AnswerWithoutConvertingAnything) {
  struct Case {
    std::vector<std::string> args;
    bool help;
  };
  const Case cases[] = {
      {{"--version"}, false},
      {{"--html5", "--version", "n.txt"}, false},
      {{"--help"}, true},
      {{"n.txt", "--help", "--version"}, true},
      {{"--batch", "--help", "n.txt"}, true},
  };
  const std::string version = std::string("lumivert ") + LUMIVERT_PROJECT_VERSION + "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ScopedTempDir dir;
    write_file(dir.file("n.txt"), "Notes\n");
    const ProgramResult result = run_in(dir, c.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    if (c.help) {
      EXPECT_TRUE(result.out.starts_with(Usage));
    } else {
      EXPECT_EQ(result.out, version);
    }
    EXPECT_FALSE(file_exists(dir.file("n.html")));
  }
}

// The usage text as it stands, then a line for each long option within 80 columns; every option
// of README.md's tables is among them.
TEST(HelpAndVersion, HelpListsEveryDocumentedLongOption) {
  ScopedTempDir dir;
  const ProgramResult result = run_in(dir, {"--help"});
  ASSERT_TRUE(result.out.starts_with(Usage));
  std::set<std::string> listed;
  std::istringstream added(result.out.substr(std::string(Usage).size()));
  static const std::regex option_line("^ +(--[a-z0-9-]+)[= ].*");
  for (std::string line; std::getline(added, line);) {
    EXPECT_LE(line.size(), 80U) << line;
    std::smatch match;
    if (std::regex_match(line, match, option_line)) listed.insert(match[1]);
  }
  std::istringstream readme(read_file(std::string(LUMIVERT_SOURCE_DIR) + "/README.md"));
  static const std::regex table_row("^\\| `(--[a-z0-9-]+)[=`].*");
  std::set<std::string> documented;
  for (std::string line; std::getline(readme, line);) {
    std::smatch match;
    if (std::regex_match(line, match, table_row)) documented.insert(match[1]);
  }
  EXPECT_GE(documented.size(), 20U);
  for (const std::string& option : documented) EXPECT_TRUE(listed.contains(option)) << option;
}

}  // namespace
}  // namespace lumivert::testing
