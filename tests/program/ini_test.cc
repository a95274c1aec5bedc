// The ini file beside the program, seen in the finished page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace lumivert::testing {
namespace {

namespace fs = std::filesystem;

// A copy of the built program in a folder of its own, so the folder holds no other ini file.
std::string install_program(const ScopedTempDir& dir) {
  const std::string program = dir.file("lumivert");
  fs::copy_file(LUMIVERT_BINARY, program);
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

// Converts "x < \xE9\n" with the program and returns the page.
std::string convert_sample(const std::string& program, const ScopedTempDir& work) {
  write_file(work.file("doc.txt"), "Sample page\n\nx < \xE9\n");
  ProgramRun run;
  run.program = program;
  run.args = {"doc.txt"};
  run.cwd = work.path();
  const ProgramResult result = run_program(run);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  return read_file(work.file("doc.html"));
}

// The ini file is read from the program's folder only; a mapped text may hold an address,
// which the link step then finds like any other.
TEST(IniFile, MappingsApplyFromTheProgramsFolderOnly) {
  struct Case {
    const char* name;
    bool beside_program;
    const char* ini;
    const char* expected_line;
  };
  const Case cases[] = {
      {"BesideTheProgram", true, "# sample\r\nx &times;\r\n< never\r\n",
       "\n&times; &lt; &eacute;\n"},
      {"TextWithAnAddress", true, "x www.x.org\n",
       "\n<A HREF=\"http://www.x.org\">www.x.org</A> &lt; &eacute;\n"},
      {"InTheCurrentFolder", false, "x &times;\n", "\nx &lt; &eacute;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir bin;
    ScopedTempDir work;
    const std::string program = install_program(bin);
    write_file((c.beside_program ? bin : work).file("lumivert.ini"), c.ini);
    const std::string page = convert_sample(program, work);
    EXPECT_NE(page.find(c.expected_line), std::string::npos) << page;
  }
}

// An ini file that is no regular file is not read: a link to /dev/zero would never end, a FIFO
// would wait for a writer. Of a huge ini file only the first mebibyte counts.
TEST(IniFile, OnlyARegularFileIsReadAndOnlyItsStart) {
  const std::string far_line = std::string(1 << 20, '#') + "\nx &times;\n";
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* expected_line;
  };
  const Case cases[] = {
      {"LinkToDevZero", [](const std::string& ini) { fs::create_symlink("/dev/zero", ini); },
       "\nx &lt; &eacute;\n"},
      {"Fifo", [](const std::string& ini) { ASSERT_EQ(::mkfifo(ini.c_str(), 0644), 0); },
       "\nx &lt; &eacute;\n"},
      {"MappingPastTheFirstMebibyte",
       [&far_line](const std::string& ini) { write_file(ini, far_line); }, "\nx &lt; &eacute;\n"},
      {"MappingWithinIt",
       [](const std::string& ini) { write_file(ini, std::string(1000, '#') + "\nx &times;\n"); },
       "\n&times; &lt; &eacute;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir bin;
    ScopedTempDir work;
    const std::string program = install_program(bin);
    c.make(bin.file("lumivert.ini"));
    const std::string page = convert_sample(program, work);
    EXPECT_NE(page.find(c.expected_line), std::string::npos) << page;
  }
}

}  // namespace
}  // namespace lumivert::testing
