// End-to-end runs of the built program in fresh folders: every way a single-file run can end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "program/console.h"
#include "support/temp_dir.h"

namespace lumivert::testing {
namespace {

// A title, a blank line and one sentence. Tests look for "Sales grew." to tell a freshly converted
// page from an older one at the same name.
constexpr const char* Document = "Annual report\n\nSales grew.\n";

// out is compared with standard output byte for byte, so a case states whether its message ends in
// a newline; most of the error messages here don't. In this table status 1 marks the completed run
// and 0 every other end.
struct EndCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
  int status;
};

TEST(Run, EveryWayARunEnds) {
  const EndCase cases[] = {
      {"no arguments", {}, std::string(" Automatic Lumivert Converter Version 1.4 \n") + Usage, 0},
      {"usage switch wins over a name", {"/?", "in.txt"}, Usage, 0},
      {"--help adds the long options and converts nothing",
       {"--help", "in.txt"},
       std::string(Usage) + std::string(text::LongOptionsHelp),
       0},
      {"switches but no name", {"/a", "/s"}, Usage, 0},
      {"missing input", {"nope.txt"}, " ERROR in opening input file nope.txt", 0},
      {"directory as input", {"sub"}, " ERROR in opening input file sub", 0},
      {"html input", {"page.HTML"}, " Cannot operate with *.htm* files", 0},
      {"html5 input", {"page.html5"}, " Cannot operate with *.htm* files", 0},
      {"output cannot be created",
       {"in.txt", "missing/out.html"},
       " ERROR in opening output file missing/out.html\nNote! this program is FAT-free!",
       0},
      {"disk full", {"in.txt", "/dev/full"}, " ERROR in writing output file /dev/full", 0},
      {"output is the input",
       {"in.txt", "in.txt"},
       " ERROR: output file in.txt is the input file",
       0},
      {"output is a hard link to the input",
       {"in.txt", "hard.html"},
       " ERROR: output file hard.html is the input file",
       0},
      {"output is a symlink to the input",
       {"in.txt", "soft.html"},
       " ERROR: output file soft.html is the input file",
       0},
      {"three names are too many, in mail mode too",
       {"in.txt", "out.html", "page.HTML"},
       " ERROR: too many file names, expected INPUT [OUTPUT]",
       0},
      {"three names in mail mode",
       {"/m", "a", "b", "c"},
       " ERROR: too many file names, expected INPUT [OUTPUT]",
       0},
      {"completed run", {"in.txt"}, "", 1},
  };
  for (const EndCase& c : cases) {
    // Every case gets the full set of files in a new folder, so no case depends on its position in
    // the table or on what an earlier run left behind.
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    write_file(dir.file("in.txt"), Document);
    write_file(dir.file("page.HTML"), Document);
    write_file(dir.file("page.html5"), Document);
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    // The hard link is a second name for the same file, so comparing names or resolving links
    // would not reveal that output and input are one.
    ASSERT_EQ(::link(dir.file("in.txt").c_str(), dir.file("hard.html").c_str()), 0);
    // The target is relative and is resolved from the folder that holds the link, so a bare in.txt
    // is enough here, while the link's own name needs dir.file.
    ASSERT_EQ(::symlink("in.txt", dir.file("soft.html").c_str()), 0);
    const ProgramResult result = run_in(dir, c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, c.status);
    // In the cases whose output is the input, opening the output for writing would empty this file
    // before it was read, and an error message afterwards would come too late.
    EXPECT_EQ(read_file(dir.file("in.txt")), Document) << "the input must never change";
    EXPECT_EQ(read_file(dir.file("page.HTML")), Document);
    if (c.status == 0) {
      // Only the case of three names mentions out.html itself, so this catches a run that writes
      // its second name before it has counted them all.
      EXPECT_FALSE(file_exists(dir.file("out.html")));
    }
  }
}

// What follows the last dot of the final component gives way to html: a.b.c becomes a.b.html.
// dir.v2/notes has its only dot in the folder, so the extension is added. A second name is taken
// as it stands.
TEST(Run, OutputNamesFollowTheInputName) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"README.TXT"}, "README.html"},
      {{"a.b.c"}, "a.b.html"},
      {{"a.htm"}, "a.html"},
      {{"in.txt", "named.out"}, "named.out"},
      {{"dir.v2/notes"}, "dir.v2/notes.html"},
      // The temporary page of so long a name cannot hold it.
      {{std::string(250, 'n') + ".txt"}, std::string(250, 'n') + ".html"},
  };
  for (const auto& [args, page] : cases) {
    SCOPED_TRACE(page.substr(0, 40));
    ScopedTempDir dir;
    ASSERT_EQ(::mkdir(dir.file("dir.v2").c_str(), 0755), 0);
    for (const std::string& name :
         {std::string("README.TXT"), std::string("a.b.c"), std::string("a.htm"),
          std::string("in.txt"), std::string("dir.v2/notes"), std::string(250, 'n') + ".txt"}) {
      // The longest name takes 250 + 4 = 254 bytes and its page 250 + 5 = 255, the most that the
      // usual Linux file systems allow in one component. Anything added to that page name would
      // make it too long to create.
      write_file(dir.file(name), Document);
    }
    const ProgramResult result = run_in(dir, args);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(file_exists(dir.file(page)));
    EXPECT_FALSE(file_exists(dir.file("x.html")));
  }
}

// A slash also begins a switch, so a full path must be told apart from one such as /e. The page
// lands beside the input, under its derived name.
TEST(Run, AbsolutePathIsAName) {
  ScopedTempDir dir;
  write_file(dir.file("in.txt"), Document);
  const ProgramResult result = run_in(dir, {dir.file("in.txt")});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(file_exists(dir.file("in.html")));
}

TEST(Run, DashReadsStandardInputAndWritesStandardOutput) {
  ScopedTempDir dir;
  write_file(dir.file("in.txt"), Document);
  ASSERT_EQ(run_in(dir, {"in.txt"}).status, 1);
  // The page of an ordinary run is the reference: the runs below must match it byte for byte,
  // whichever end is a stream.
  const std::string page = read_file(dir.file("in.html"));

  // With a lone dash and no second name, the page goes to standard output. The last argument of
  // run_in is what the program reads from standard input.
  const ProgramResult both = run_in(dir, {"-"}, {}, Document);
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.out, page);

  EXPECT_EQ(run_in(dir, {"-", "from-stdin.html"}, {}, Document).status, 1);
  EXPECT_EQ(read_file(dir.file("from-stdin.html")), page);

  const ProgramResult to_stdout = run_in(dir, {"in.txt", "-"});
  EXPECT_EQ(to_stdout.status, 1);
  EXPECT_EQ(to_stdout.out, page);
}

// Standard output belongs to the page once "-" is the output, so a message there would mix with
// it. TooLongFileMakesNoPage gets the same message on standard output because its page goes to a
// file.
TEST(Run, DiagnosticsGoToStandardErrorWhileThePageGoesToStandardOutput) {
  ScopedTempDir dir;
  std::string lines;
  // 8193 lines is one more than the 8192 the message allows, so the limit is tested at its edge.
  for (int i = 0; i < 8193; ++i) lines += "x\n";
  write_file(dir.file("long.txt"), lines);
  const ProgramResult result = run_in(dir, {"long.txt", "-"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "\nFile too long, (more than 8192 lines) sorry. long.txt\n");
}

// Names of the temporary pages left in dir: there should be none.
std::vector<std::string> temporaries(const ScopedTempDir& dir) {
  // Looks for the marker anywhere in a name, since what stands before it may vary. Only dir's own
  // entries are listed; the iterator does not go into subfolders.
  std::vector<std::string> found;
  for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = item.path().filename().string();
    if (name.find(".lumivert-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// A page is put in place whole, or not at all: whatever stops a conversion leaves the page
// before it as it was.
TEST(Run, PageIsReplacedWholeOrNotAtAll) {
  std::string too_long;
  for (int i = 1; i <= 9000; ++i) too_long += std::to_string(i) + "\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    int status;
    bool replaced;
  };
  // /proc/self/mem can be opened, but a read from its start fails because nothing is mapped at
  // address zero. That gives an error after a successful open, which a missing file cannot. The
  // two failures also differ in status: 1 for too many lines, 0 for the read error.
  const Case cases[] = {
      {"converted", {"in.txt", "page.html"}, "", 1, true},
      {"more than 8192 lines",
       {"long.txt", "page.html"},
       "\nFile too long, (more than 8192 lines) sorry. long.txt\n",
       1,
       false},
      {"read error",
       {"/proc/self/mem", "page.html"},
       " ERROR in reading input file /proc/self/mem",
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    write_file(dir.file("in.txt"), Document);
    write_file(dir.file("long.txt"), too_long);
    write_file(dir.file("page.html"), "the page before\n");
    // 0640 differs from the 0644 a new file gets under the common umask of 022, so a page that
    // replaces the old one without taking over its mode is noticed.
    ASSERT_EQ(::chmod(dir.file("page.html").c_str(), 0640), 0);
    const ProgramResult result = run_in(dir, c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);
    const std::string page = read_file(dir.file("page.html"));
    if (c.replaced) {
      EXPECT_NE(page.find("Sales grew."), std::string::npos);
    } else {
      // Compared whole: a truncated or partly written page would fail here just as a new one
      // would.
      EXPECT_EQ(page, "the page before\n");
    }
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("page.html").c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and keeps the permissions with the set-id and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "the page keeps its permissions";
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
  }
}

TEST(Run, TooLongFileMakesNoPage) {
  ScopedTempDir dir;
  std::string lines;
  for (int i = 0; i < 8193; ++i) lines += "x\n";
  write_file(dir.file("long.txt"), lines);
  const ProgramResult result = run_in(dir, {"long.txt", "/e"});
  EXPECT_EQ(result.out, "\nFile too long, (more than 8192 lines) sorry. long.txt\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(file_exists(dir.file("long.html")));
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

// Ordinary runs write where a link named as the page leads, and replace that file whole.
TEST(Run, LinkedPageIsReplacedWhereItLeads) {
  ScopedTempDir dir;
  write_file(dir.file("in.txt"), Document);
  ASSERT_EQ(::mkdir(dir.file("www").c_str(), 0755), 0);
  write_file(dir.file("www/report.html"), "old\n");
  ASSERT_EQ(::symlink("www/report.html", dir.file("in.html").c_str()), 0);
  // This link's target does not exist yet: the run has to create www/new.html through it, whereas
  // in.html leads to a file that is replaced.
  ASSERT_EQ(::symlink("www/new.html", dir.file("dangling.html").c_str()), 0);
  EXPECT_EQ(run_in(dir, {"in.txt"}).status, 1);
  EXPECT_EQ(run_in(dir, {"in.txt", "dangling.html"}).status, 1);
  struct stat info {};
  // lstat describes the link itself; stat would follow it and report a regular file, even if the
  // link were still in place.
  ASSERT_EQ(::lstat(dir.file("in.html").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_NE(read_file(dir.file("www/report.html")).find("Sales grew."), std::string::npos);
  EXPECT_NE(read_file(dir.file("www/new.html")).find("Sales grew."), std::string::npos);
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

// A link at the page's name that cannot be followed (a loop, a folder it may not pass) is no place
// for the page: the run ends with the usual error, and the link stays.
TEST(Run, UnfollowableLinkAtThePageIsLeftAlone) {
  ScopedTempDir dir;
  write_file(dir.file("in.txt"), Document);
  // A link to itself: following it never reaches a file.
  ASSERT_EQ(::symlink("out.html", dir.file("out.html").c_str()), 0);
  // This target passes through in.txt, which is a file and not a folder, so it cannot be resolved
  // either. The run with one argument meets it, as in.html is the name derived from in.txt.
  ASSERT_EQ(::symlink("in.txt/page.html", dir.file("in.html").c_str()), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"in.txt", "out.html"}, std::vector<std::string>{"in.txt"}}) {
    SCOPED_TRACE(args.back());
    const ProgramResult result = run_in(dir, args);
    const std::string page = args.size() == 2 ? "out.html" : "in.html";
    EXPECT_EQ(result.out,
              " ERROR in opening output file " + page + "\nNote! this program is FAT-free!");
    EXPECT_EQ(result.status, 0);
    struct stat info {};
    ASSERT_EQ(::lstat(dir.file(page).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
  }
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

TEST(Run, DateFollowsSourceDateEpoch) {
  // The dates are those in UTC. 1286668800 is 14892 × 86400, exactly midnight, so reading it in a
  // zone west of Greenwich would give 2010-10-09.
  const std::pair<const char*, const char*> cases[] = {
      {"1104667200", "2005-01-02"}, {"946641599", "1999-12-31"}, {"1286668800", "2010-10-10"}};
  for (const auto& [epoch, date] : cases) {
    ScopedTempDir dir;
    write_file(dir.file("in.txt"), Document);
    run_in(dir, {"in.txt"}, {std::string("SOURCE_DATE_EPOCH=") + epoch});
    EXPECT_NE(read_file(dir.file("in.html"))
                  .find(std::string("<META CONTENT=\"") + date + "\" NAME=\"Date-Created\">\n"),
              std::string::npos)
        << epoch;
  }
}

// A moment whose year cannot be written counts as no moment: the page gets today's date.
TEST(Run, DateOfAnUnwritableMomentIsToday) {
  ScopedTempDir dir;
  write_file(dir.file("in.txt"), Document);
  // The value is the largest signed 64-bit number, whose year is far beyond what the int in
  // std::tm can hold. TZ=UTC makes the program's today agree with the gmtime_r below.
  run_in(dir, {"in.txt"}, {"SOURCE_DATE_EPOCH=9223372036854775807", "TZ=UTC"});
  char today[16];
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  std::strftime(today, sizeof today, "%Y-%m-%d", &parts);
  const std::string page = read_file(dir.file("in.html"));
  EXPECT_NE(page.find(std::string("<META CONTENT=\"") + today + "\" NAME=\"Date-Created\">"),
            std::string::npos)
      << page.substr(0, 300);
}

// A stand-in for the desktop opener that records its arguments.
void install_fake_opener(const ScopedTempDir& dir) {
  ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
  // The script writes the number of its arguments, then each on a line of its own. The quoted "$@"
  // keeps an argument with spaces in one piece.
  write_file(dir.file("bin/xdg-open"),
             "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + dir.file("opened") + "\"\n");
  // Without the execute bit, a search through PATH would pass over the script.
  ASSERT_EQ(::chmod(dir.file("bin/xdg-open").c_str(), 0755), 0);
}

std::string wait_for_file(const std::string& path) {
  // The opener may still be running when the program has ended, so this polls for up to 200 × 10
  // ms = 2 s. The shell creates the file before printf fills it, hence the further 20 ms before
  // reading.
  for (int i = 0; i < 200 && !file_exists(path); ++i) ::usleep(10000);
  ::usleep(20000);
  return read_file(path);
}

TEST(Run, BrowserOpensTheFinishedPageOnce) {
  for (const char* sw : {"/e", "/n", "/N"}) {
    SCOPED_TRACE(sw);
    ScopedTempDir dir;
    install_fake_opener(dir);
    write_file(dir.file("in; touch pwned.txt"), Document);
    const ProgramResult result =
        run_in(dir, {"in; touch pwned.txt", sw}, {"PATH=" + dir.file("bin") + ":/usr/bin:/bin"});
    EXPECT_EQ(result.status, 1);
    // One argument, though the name has spaces and a semicolon: the page's path arrives whole. It
    // is the full path, although the run was given a relative name.
    EXPECT_EQ(wait_for_file(dir.file("opened")), "1\n" + dir.file("in; touch pwned.html") + "\n");
    EXPECT_FALSE(file_exists(dir.file("pwned.txt")));
  }
}

TEST(Run, NoBrowserAfterAnError) {
  ScopedTempDir dir;
  install_fake_opener(dir);
  const ProgramResult result =
      run_in(dir, {"missing.txt", "/e", "/n"}, {"PATH=" + dir.file("bin") + ":/usr/bin:/bin"});
  EXPECT_EQ(result.status, 0);
  ::usleep(200000);
  // An opener started by mistake could write its record after the run has ended, so its absence
  // means something only after the pause of 200 ms.
  EXPECT_FALSE(file_exists(dir.file("opened")));
}

}  // namespace
}  // namespace lumivert::testing
