// The batch form: the walk, output names, pages byte for byte as single runs make them, --update,
// --files-from, failures and exit statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace lumivert::testing {
namespace {

namespace fs = std::filesystem;

// Each text is a C string, so no document here can hold a NUL byte. In the table below, the
// Latin-1 text is split after \xdf because a hex escape takes every hex digit that follows it, and
// the "e" would be swallowed. The eight paths must give eight different page names, or one page
// would overwrite another and the counts of 8 in the tests would no longer hold.
struct TreeFile {
  const char* path;  // below the tree's root
  const char* text;
};

// Nested folders, names with spaces, quotes and bytes above 0x7F, documents of both pages'
// shapes, and documents not named *.txt.
constexpr TreeFile Tree[] = {
    {"top.txt", "Annual Report\n\nThe year went well; see www.example.org.\n\n- one\n- two\n"},
    {"a dir/with space.txt", "A title\r\n\r\nLines with CRLF & <angle> brackets.\r\n"},
    {"a dir/deeper/it's \"quoted\".txt", "    Route   July\n    North     41\n\nText.\n"},
    {"a dir/deeper/caf\xe9 \xc3\xa9t\xc3\xa9.txt", "Caf\xc3\xa9 cr\xc3\xa8me\n\nUTF-8 text.\n"},
    {"a dir/latin1.txt",
     "Stra\xdf"
     "e\n\nLatin-1 bytes \xe4\xf6\xfc.\n"},
    {"b/empty.txt", ""},
    {"b/notes.text", "Not a .txt name.\n"},
    {"b/README", "No extension.\n"},
};

// The root itself comes into being through top.txt, whose parent folder it is. Folders shared by
// several files are found already there the next time, which create_directories accepts.
void make_tree(const std::string& root) {
  for (const TreeFile& file : Tree) {
    const fs::path path = fs::path(root) / file.path;
    fs::create_directories(path.parent_path());
    write_file(path.string(), file.text);
  }
}

// Every file below root, by its path relative to root, with its bytes.
std::map<std::string, std::string> files_below(const std::string& root) {
  std::map<std::string, std::string> files;
  // Iterating a missing folder would throw. An empty map lets a run that wrote no pages be
  // compared like any other.
  if (!fs::exists(root)) return files;
  // The iterator promises no order, but the map sorts by name, byte by byte. Two trees can
  // therefore be compared with ==, and lists of names taken from the map can be checked against
  // lists written in that order.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] = read_file(entry.path().string());
    }
  }
  return files;
}

std::string page_of(std::string name) {
  // A dot counts as the start of an extension only after the last slash. "b/notes.text" becomes
  // "b/notes.html", "b/README" has no dot and becomes "b/README.html", and a dot in a folder's
  // name would be left alone.
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  return name + ".html";
}

// The pages single runs make for the tree's files, as "ref/PATH.html".
std::map<std::string, std::string> single_run_pages(const ScopedTempDir& dir,
                                                    const std::vector<std::string>& options) {
  // The tree must already be made. The pages go to "ref", beside "tree" and not in it, so a later
  // walk of the tree does not meet them.
  for (const TreeFile& file : Tree) {
    const std::string path = file.path;
    const std::string page = "ref/" + page_of(path);
    fs::create_directories(fs::path(dir.file(page)).parent_path());
    std::vector<std::string> args = options;
    args.push_back("tree/" + path);
    args.push_back(page);
    const ProgramResult single = run_in(dir, args);
    // The single-file form reports success with 1, where the batch form reports it with 0.
    EXPECT_EQ(single.status, 1) << path << single.out << single.err;
  }
  return files_below(dir.file("ref"));
}

// Both lists are copies, so the shared PageOptions stay unchanged. The added arguments come after
// the given ones.
std::vector<std::string> with(std::vector<std::string> args, std::vector<std::string> more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Both forms get the same set, so only the way of running differs. The sets cover the plain page,
// switches, the modern page, and a forced character set with a title.
const std::vector<std::vector<std::string>> PageOptions = {
    {},
    {"/s", "/a"},
    {"--html5", "--toc"},
    {"--charset=latin1", "--title=Given"},
};

TEST(Batch, PagesAreThoseOfSingleRunsForOneAndFourJobs) {
  for (const auto& options : PageOptions) {
    SCOPED_TRACE(::testing::PrintToString(options));
    ScopedTempDir dir;
    make_tree(dir.file("tree"));
    const auto expected = single_run_pages(dir, options);
    // The comparison below would prove little if the reference were short of pages. Eight means
    // that each document of the tree gave a page of its own.
    ASSERT_EQ(expected.size(), 8U);
    for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
      SCOPED_TRACE(jobs);
      // Without this, pages left by the run with one job could hide a page that the run with four
      // jobs failed to write.
      fs::remove_all(dir.file("out"));
      // --output-dir selects the batch form by itself, without --batch. As "tree" is the only
      // input, its pages lie directly below "out" and their names match those below "ref".
      const ProgramResult batch = run_in(dir, with(options, {"--output-dir=out", jobs, "tree"}));
      EXPECT_EQ(batch.status, 0) << batch.err;
      EXPECT_EQ(batch.err, "8 converted, 0 up to date, 0 skipped, 0 failed\n");
      EXPECT_EQ(batch.out, "");
      // The maps hold names as well as bytes, so a missing page, a stray file and a differing byte
      // each fail here.
      EXPECT_EQ(files_below(dir.file("out")), expected);
    }
  }
}

TEST(Batch, PagesBesideTheirInputsAreThoseOfSingleRuns) {
  ScopedTempDir dir;
  make_tree(dir.file("tree"));
  const auto expected = single_run_pages(dir, {"--html5"});
  // With --batch and no output folder, each page is written next to its document. --quiet drops
  // the closing count, which is why standard error must be empty.
  const ProgramResult batch = run_in(dir, {"--batch", "--html5", "--quiet", "tree"});
  EXPECT_EQ(batch.status, 0);
  EXPECT_EQ(batch.err, "");
  std::map<std::string, std::string> pages;
  for (const auto& [name, bytes] : files_below(dir.file("tree"))) {
    // The folders now hold documents and pages together, so only the pages are picked out for the
    // comparison.
    if (name.ends_with(".html")) pages[name] = bytes;
  }
  EXPECT_EQ(pages, expected);
}

// A named file's page takes its own name; a named folder's pages keep their paths below it, and
// with several inputs named, below the folder's own name.
TEST(Batch, OutputNamesKeepPathsBelowTheNamedInput) {
  ScopedTempDir dir;
  make_tree(dir.file("tree"));
  const ProgramResult batch =
      run_in(dir, {"--output-dir=out/new/", "--quiet", "tree/a dir/", "tree/top.txt"});
  EXPECT_EQ(batch.status, 0) << batch.err;
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files_below(dir.file("out/new"))) names.push_back(name);
  // The pages of "tree/a dir/" stand below "a dir", without "tree" and in spite of the trailing
  // slash. The list is in byte order, as the map yields its names.
  const std::vector<std::string> expected = {
      "a dir/deeper/caf\xe9 \xc3\xa9t\xc3\xa9.html", "a dir/deeper/it's \"quoted\".html",
      "a dir/latin1.html", "a dir/with space.html", "top.html"};
  EXPECT_EQ(names, expected);
}

TEST(Batch, IncludeChoosesTheNamesOfWalkedFolders) {
  struct Case {
    std::vector<std::string> includes;
    std::vector<std::string> pages;
  };
  // A pattern is held against a file's own name and not its path: "e*" finds b/empty.txt, though
  // that path begins with "b". Several patterns add up, and a walk that matches nothing still ends
  // with status 0. README sorts before empty because capitals come first in byte order.
  const Case cases[] = {
      {{"--include=*.text"}, {"b/notes.html"}},
      {{"--include=README", "--include=e*"}, {"b/README.html", "b/empty.html"}},
      {{"--include=*.nothing"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.includes));
    ScopedTempDir dir;
    make_tree(dir.file("tree"));
    const ProgramResult batch = run_in(dir, with(c.includes, {"--output-dir=out", "tree"}));
    EXPECT_EQ(batch.status, 0);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files_below(dir.file("out"))) names.push_back(name);
    EXPECT_EQ(names, c.pages);
  }
}

// Links found while walking are passed over, to files and to folders (a loop among them); a link
// named on the command line is the user's choice and is followed.
TEST(Batch, SymbolicLinksFoundWhileWalkingAreNotFollowed) {
  ScopedTempDir dir;
  make_tree(dir.file("tree"));
  fs::create_directories(dir.file("elsewhere"));
  write_file(dir.file("elsewhere/outside.txt"), "Outside the tree.\n");
  // A relative link target is resolved from the folder that holds the link, so "../elsewhere" seen
  // from "tree" is the folder beside it. In the same way ".." in tree/b leads back to "tree",
  // which makes the loop.
  fs::create_symlink("../elsewhere/outside.txt", dir.file("tree/link to file.txt"));
  fs::create_symlink("../elsewhere", dir.file("tree/link to folder"));
  fs::create_symlink("..", dir.file("tree/b/loop"));
  fs::create_symlink("tree/top.txt", dir.file("named.txt"));
  const ProgramResult batch = run_in(dir, {"--output-dir=out", "tree", "named.txt"});
  EXPECT_EQ(batch.status, 0) << batch.err;
  // Eight documents of the tree and the named link make nine. Links passed over in the walk are
  // not counted as skipped.
  EXPECT_EQ(batch.err, "9 converted, 0 up to date, 0 skipped, 0 failed\n");
  const auto pages = files_below(dir.file("out"));
  // With two inputs the folder's pages lie below "tree/", so the unwanted pages are looked for
  // there.
  EXPECT_EQ(pages.count("tree/link to file.html"), 0U);
  EXPECT_FALSE(fs::exists(dir.file("out/tree/link to folder")));
  EXPECT_FALSE(fs::exists(dir.file("out/tree/b/loop")));
  // The page takes its name from the link and its content from the target, top.txt.
  EXPECT_EQ(pages.at("named.html"), pages.at("tree/top.html"));
}

// A file that cannot be read fails alone: one line naming it, the others are converted.
TEST(Batch, AnUnreadableFileFailsAlone) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
  ScopedTempDir dir;
  make_tree(dir.file("tree"));
  ASSERT_EQ(::chmod(dir.file("tree/top.txt").c_str(), 0), 0);
  // An unreadable folder counts as one failure, whatever it holds. The mode is restored right
  // after the run, because a folder that cannot be listed cannot be emptied either.
  ASSERT_EQ(::chmod(dir.file("tree/b").c_str(), 0), 0);
  const ProgramResult batch = run_in(dir, {"--output-dir=out", "--jobs=2", "tree"});
  ::chmod(dir.file("tree/b").c_str(), 0755);
  EXPECT_EQ(batch.status, 1);
  // The two messages are searched for separately, so the test does not depend on which of the two
  // workers reports first.
  EXPECT_NE(batch.err.find("tree/top.txt: ERROR in opening input file tree/top.txt\n"),
            std::string::npos)
      << batch.err;
  EXPECT_NE(batch.err.find("tree/b: ERROR in opening input file tree/b\n"), std::string::npos)
      << batch.err;
  // Of the eight documents, top.txt fails and the three in "b" are never found, which leaves four.
  // The two failures are the file and the folder.
  EXPECT_NE(batch.err.find("4 converted, 0 up to date, 0 skipped, 2 failed\n"), std::string::npos);
  EXPECT_EQ(files_below(dir.file("out")).size(), 4U);
}

void set_modified(const std::string& path, std::time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  // ASSERT leaves only this helper, not the test that calls it; the failure is still recorded.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

ino_t inode_of(const std::string& path) {
  struct stat info {};
  // 0 stands for a file that cannot be examined.
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Pages are replaced through a new file, so a page that was touched has a new inode.
TEST(Batch, UpdateReplacesOnlyStalePages) {
  ScopedTempDir dir;
  make_tree(dir.file("tree"));
  ASSERT_EQ(run_in(dir, {"--output-dir=out", "tree"}).status, 0);
  // Inputs and pages get fixed times far apart, so the outcome does not depend on how fast the
  // first run was or how finely the file system keeps time.
  for (const auto& [name, bytes] : files_below(dir.file("tree"))) {
    set_modified(dir.file("tree/" + name), 1000000000);
  }
  for (const auto& [name, bytes] : files_below(dir.file("out"))) {
    set_modified(dir.file("out/" + name), 2000000000);
  }
  set_modified(dir.file("out/b/empty.html"), 1000);   // older than its input
  fs::remove(dir.file("out/a dir/with space.html"));  // missing
  // The inodes must be read before the second run, since they are what its pages are compared
  // with.
  const ino_t kept = inode_of(dir.file("out/top.html"));
  const ino_t stale = inode_of(dir.file("out/b/empty.html"));
  const ProgramResult batch = run_in(dir, {"--output-dir=out", "--update", "tree"});
  EXPECT_EQ(batch.status, 0);
  // The page made older and the page removed are converted again; the other six are newer than
  // their inputs.
  EXPECT_EQ(batch.err, "2 converted, 6 up to date, 0 skipped, 0 failed\n");
  EXPECT_EQ(inode_of(dir.file("out/top.html")), kept);
  EXPECT_NE(inode_of(dir.file("out/b/empty.html")), stale);
  EXPECT_TRUE(file_exists(dir.file("out/a dir/with space.html")));
}

TEST(Batch, FilesFromReadsNamesFromStandardInputOrAFile) {
  ScopedTempDir dir;
  make_tree(dir.file("tree"));
  write_file(dir.file("two\nlines.txt"), "A name with a newline.\n");
  // With --null a name may hold a newline; a listed folder is walked.
  const std::string names = std::string("two\nlines.txt") + '\0' + "tree/b" + '\0' + '\0';
  // The names are joined from pieces because a literal would end at its first NUL. The list ends
  // in an empty name, which is passed over and not reported as a missing file. The input on the
  // command line is converted together with the listed ones.
  ProgramResult batch =
      run_in(dir, {"--output-dir=out", "--files-from=-", "--null", "tree/top.txt"}, {}, names);
  EXPECT_EQ(batch.status, 0) << batch.err;
  std::vector<std::string> pages;
  for (const auto& [name, bytes] : files_below(dir.file("out"))) pages.push_back(name);
  EXPECT_EQ(pages, (std::vector<std::string>{"b/README.html", "b/empty.html", "b/notes.html",
                                             "top.html", "two\nlines.html"}));

  // Without --null each line is one name, spaces included, and the blank line is passed over. A
  // missing file in the list fails alone: its neighbour still gets a page, but the status becomes
  // 1.
  write_file(dir.file("list"), "tree/a dir/with space.txt\n\ntree/missing.txt\n");
  batch = run_in(dir, {"--output-dir=out2", "--files-from=list"});
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(batch.err,
            "tree/missing.txt: ERROR in opening input file tree/missing.txt\n"
            "1 converted, 0 up to date, 0 skipped, 1 failed\n");
  EXPECT_TRUE(file_exists(dir.file("out2/with space.html")));

  // An unreadable list counts as one failed input with status 1. It is not a usage error, which
  // would give 2.
  batch = run_in(dir, {"--batch", "--files-from=nolist"});
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(batch.err,
            "nolist: ERROR in opening the list of input names nolist\n"
            "0 converted, 0 up to date, 0 skipped, 1 failed\n");
}

struct StatusCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string err;  // the whole of standard error
};

TEST(Batch, ExitStatuses) {
  const std::string usage = Usage;
  // Status 0 means that no input failed, 1 that some input failed, and 2 that the command line
  // itself was refused. --quiet removes the count but keeps the messages about failed inputs.
  // Refusals with status 2 print no count at all.
  const StatusCase cases[] = {
      {"all converted",
       {"--batch", "ok.txt"},
       0,
       "1 converted, 0 up to date, 0 skipped, 0 failed\n"},
      {"quiet", {"--batch", "--quiet", "ok.txt"}, 0, ""},
      {"a missing input",
       {"--batch", "--quiet", "missing.txt", "ok.txt"},
       1,
       "missing.txt: ERROR in opening input file missing.txt\n"},
      {"a page's name refused",
       {"--output-dir=out", "--quiet", "page.html"},
       1,
       "page.html: Cannot operate with *.htm* files\n"},
      {"no input",
       {"--batch"},
       2,
       " ERROR: no input: name files or folders, or give --files-from\n"},
      {"jobs of zero",
       {"--batch", "--jobs=0", "ok.txt"},
       2,
       " ERROR: --jobs needs a whole number from 1 to 1024: --jobs=0\n"},
      {"jobs not a number",
       {"--batch", "--jobs=2x", "ok.txt"},
       2,
       " ERROR: --jobs needs a whole number from 1 to 1024: --jobs=2x\n"},
      {"batch option alone",
       {"--update", "ok.txt"},
       2,
       " ERROR: this option needs --batch or --output-dir: --update\n"},
      {"mail mode",
       {"--batch", "/m", "ok.txt"},
       2,
       " ERROR: mail mode (/m) cannot be combined with --batch or --output-dir\n"},
      {"unknown option",
       {"--batch", "--nope", "ok.txt"},
       2,
       " ERROR: unknown option --nope" + usage},
      {"modern option without --html5",
       {"--batch", "--toc", "ok.txt"},
       2,
       " ERROR: this option needs --html5: --toc\n"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    write_file(dir.file("ok.txt"), "Fine.\n");
    // The file exists, so its refusal can only come from its name.
    write_file(dir.file("page.html"), "<p>A page.</p>\n");
    const ProgramResult result = run_in(dir, c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
}

// The single-file form keeps its own statuses: 1 after a run, 0 after an error.
TEST(Batch, SingleFileFormIsUnchanged) {
  ScopedTempDir dir;
  write_file(dir.file("ok.txt"), "Fine.\n");
  EXPECT_EQ(run_in(dir, {"ok.txt"}).status, 1);
  EXPECT_EQ(run_in(dir, {"missing.txt"}).status, 0);
  // One input and one output are all this form takes, so a third name is an error.
  EXPECT_EQ(run_in(dir, {"ok.txt", "a.html", "b.html"}).status, 0);
  EXPECT_EQ(run_in(dir, {"--nope", "ok.txt"}).status, 0);
}

// A gateway's response says the batch form is refused, and no page is written.
TEST(Batch, GatewayModeRefusesTheBatchForm) {
  ScopedTempDir dir;
  write_file(dir.file("lumivert.gate"), "");
  write_file(dir.file("lumivert.txt"), "A document.\n");
  // The input is a real document, so the missing page below is due to the refusal.
  const ProgramResult result =
      run_in(dir, {"--batch", "lumivert.txt"}, {"GATEWAY_INTERFACE=CGI/1.1"});
  EXPECT_EQ(result.status, 0);
  // The error is sent as the body of a response, after the header and its blank line, and the
  // status is 0.
  EXPECT_EQ(result.out,
            "Content-type: text/html\n\n ERROR: the batch form is not for gateway mode");
  EXPECT_FALSE(file_exists(dir.file("lumivert.html")));
}

// Messages of many workers at once come out as whole lines, one per failed input.
TEST(Batch, FailuresAreWholeLinesNamingTheInput) {
  ScopedTempDir dir;
  std::vector<std::string> args = {"--batch", "--quiet", "--jobs=4"};
  // A multiset ignores the order in which workers report but still counts repeats. Two messages
  // run together, or one cut in half, would give a line that is not expected.
  std::multiset<std::string> expected;
  for (int i = 0; i < 200; ++i) {
    const std::string name = "missing" + std::to_string(i) + ".txt";
    args.push_back(name);
    expected.insert(name + ": ERROR in opening input file " + name);
  }
  const ProgramResult batch = run_in(dir, args);
  EXPECT_EQ(batch.status, 1);
  std::multiset<std::string> lines;
  std::istringstream err(batch.err);
  for (std::string line; std::getline(err, line);) lines.insert(line);
  EXPECT_EQ(lines, expected);
}

// Whatever order the inputs come in and however many workers share them, the pages are the same.
TEST(Batch, AnyOrderAndAnyJobsGiveTheSamePages) {
  ScopedTempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "doc" + std::to_string(i) + ".txt";
    std::string text = "Document " + std::to_string(i) + "\n\n";
    // The remainders mix the shapes: document 0 has no items but both extra parts, 15 has one item
    // and both parts, and 6 has six items and the indented line.
    for (int line = 0; line < i % 7; ++line) text += "- item " + std::to_string(line) + "\n";
    if (i % 3 == 0) text += "\n    code   " + std::to_string(i) + "\n";
    if (i % 5 == 0) text += "\nCaf\xc3\xa9 and www.example.org.\n";
    write_file(dir.file(name), text);
    names.push_back(name);
  }
  std::map<std::string, std::string> reference;
  // A fixed seed repeats the same orders on each run with the same library, so a failing round can
  // be reproduced.
  std::mt19937 random(18);
  for (int round = 0; round < 8; ++round) {
    std::shuffle(names.begin(), names.end(), random);
    std::string list;
    for (const std::string& name : names) list += name + "\n";
    // Rounds 0 to 7 use 1, 2, 3, 4, 1, 2, 3 and 4 workers.
    const std::string jobs = "--jobs=" + std::to_string(round % 4 + 1);
    SCOPED_TRACE(jobs + " round " + std::to_string(round));
    // A folder for each round keeps pages of an earlier round from standing in for missing ones.
    const std::string out = "out" + std::to_string(round);
    const ProgramResult batch = run_in(
        dir, {"--output-dir=" + out, "--files-from=-", "--quiet", jobs, "--html5"}, {}, list);
    ASSERT_EQ(batch.status, 0) << batch.err;
    const auto pages = files_below(dir.file(out));
    ASSERT_EQ(pages.size(), names.size());
    // The first round, with one worker, sets the reference; its own comparison is trivially true,
    // and the other seven are held against it.
    if (round == 0) reference = pages;
    EXPECT_EQ(pages, reference);
  }
}

}  // namespace
}  // namespace lumivert::testing
