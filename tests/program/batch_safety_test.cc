// The batch form in trees others may write to: inputs opened as the files the walk found, never
// through a link and never waiting; pages written without following a link and only over pages
// of the program's own; --update and the options a page was made with; --files-from and the
// signals that end a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/other_user.h"
#include "support/temp_dir.h"

namespace lumivert::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* Secret = "SECRET-e41c9b\n";
constexpr const char* Document = "Ferry timetable\n\nBoats leave every hour.\n";

bool is_link(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The pages below root that hold text: regular files named "*.html", read without following a
// link, as files a co-writer swaps may be links or FIFOs by then.
std::vector<std::string> pages_holding(const std::string& root, const std::string& text) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(root, ignored)) {
    const std::string path = entry.path().string();
    if (!path.ends_with(".html")) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    std::string bytes(65536, '\0');
    const ssize_t got = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (bytes.find(text) != std::string::npos) found.push_back(path);
  }
  return found;
}

std::vector<std::string> temporaries_below(const std::string& root) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(root, ignored)) {
    if (entry.path().filename().string().find(".lumivert-") != std::string::npos) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// The page a single run makes of input with options, as the batch form must make it too.
std::string single_run_page(const ScopedTempDir& dir, const std::string& input,
                            std::vector<std::string> options) {
  options.insert(options.end(), {input, "single-run.html"});
  EXPECT_EQ(run_in(dir, options).status, 1);
  const std::string page = read_file(dir.file("single-run.html"));
  fs::remove(dir.file("single-run.html"));
  return page;
}

bool takes_user_attributes(const std::string& folder) {
  const std::string probe = folder + "/xattr-probe";
  write_file(probe, "");
  const bool taken = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return taken;
}

void set_modified(const std::string& path, std::time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// --- A co-writer racing the run ---

// Swaps each of targets in turn for a link to secret, for a FIFO, and back for a regular file,
// each by a rename, as fast as it can, for at most Rounds rounds. Paths are made beforehand: the
// swapping process allocates nothing.
struct Swapper {
  static constexpr long Rounds = 2000000;
  std::vector<std::string> targets;
  std::string secret;
  std::string link;  // temporary names in the targets' folder
  std::string fifo;
  std::string plain;
  std::string text;

  void operator()() const {
    for (long round = 0; round < Rounds; ++round) {
      const char* target = targets[static_cast<std::size_t>(round) % targets.size()].c_str();
      if (::symlink(secret.c_str(), link.c_str()) == 0) ::rename(link.c_str(), target);
      if (::mkfifo(fifo.c_str(), 0644) == 0) ::rename(fifo.c_str(), target);
      const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        if (::write(fd, text.data(), text.size()) < 0) ::_exit(3);
        ::close(fd);
        ::rename(plain.c_str(), target);
      }
    }
  }
};

// Inputs that a co-writer of the tree swaps for links to a file only the user may read, or for
// FIFOs, while the run goes on: the run never publishes the file and never waits, with pages
// beside the inputs or in an output folder.
TEST(BatchSafety, InputsSwappedWhileTheRunGoesOnAreNeverPublishedNorWaitedOn) {
  if (!can_act_as_other_user()) GTEST_SKIP() << "needs root to act as a second user";
  ScopedTempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  write_file(dir.file("secret"), Secret);
  ASSERT_EQ(::chmod(dir.file("secret").c_str(), 0600), 0);
  const std::string docs = dir.file("docs");
  ASSERT_EQ(::mkdir(docs.c_str(), 0755), 0);
  Swapper swapper;
  for (int i = 0; i < 16; ++i) {
    const std::string name = docs + "/f" + std::to_string(i) + ".txt";
    write_file(name, Document);
    swapper.targets.push_back(name);
  }
  for (const auto& entry : fs::directory_iterator(docs)) {
    ASSERT_EQ(::chown(entry.path().c_str(), OtherUser, OtherUser), 0);
  }
  ASSERT_EQ(::chown(docs.c_str(), OtherUser, OtherUser), 0);
  swapper.secret = dir.file("secret");
  swapper.link = docs + "/.link";
  swapper.fifo = docs + "/.fifo";
  swapper.plain = docs + "/.plain";
  swapper.text = Document;

  OtherUserProcess racer(swapper);
  ASSERT_TRUE(racer.started());
  for (int run = 0; run < 30; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ProgramRun batch;
    batch.cwd = dir.path();
    batch.args = {run % 2 == 0 ? "--output-dir=site" : "--batch", "--jobs=2", "--quiet", "docs"};
    batch.timeout_seconds = 30;
    const ProgramResult result = run_program(batch);
    ASSERT_FALSE(result.timed_out) << "the run waited on a FIFO";
    ASSERT_TRUE(result.status == 0 || result.status == 1) << result.status << result.err;
    ASSERT_EQ(pages_holding(dir.file("site"), "SECRET"), std::vector<std::string>{});
    ASSERT_EQ(pages_holding(docs, "SECRET"), std::vector<std::string>{});
  }
  racer.stop();
  EXPECT_EQ(temporaries_below(dir.path()), std::vector<std::string>{});
}

// A named FIFO, or a link to one, is no input: it fails at once with a message, and the others
// are converted.
TEST(BatchSafety, NamedFifosFailWithoutWaiting) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("listed.txt").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(dir.file("named.txt").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("named.txt", dir.file("link.txt").c_str()), 0);
  write_file(dir.file("ok.txt"), Document);
  write_file(dir.file("list"), "listed.txt\nok.txt\n");
  ProgramRun batch;
  batch.cwd = dir.path();
  batch.args = {"--output-dir=out", "--jobs=1", "--files-from=list", "named.txt", "link.txt"};
  batch.timeout_seconds = 30;
  const ProgramResult result = run_program(batch);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "named.txt: ERROR in opening input file named.txt: it is no regular file\n"
            "link.txt: ERROR in opening input file link.txt: it is no regular file\n"
            "listed.txt: ERROR in opening input file listed.txt: it is no regular file\n"
            "1 converted, 0 up to date, 0 skipped, 3 failed\n");
  EXPECT_TRUE(file_exists(dir.file("out/ok.html")));
}

// "-" is a file's name in the batch form, in a list and on the command line: standard input is
// never read for a document, and the names after "-" in a list read from standard input stay
// names.
TEST(BatchSafety, DashIsAFileName) {
  ScopedTempDir dir;
  write_file(dir.file("-"), "The file named dash\n\nIts text.\n");
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(dir.file(name), Document);
  const std::string dash_page = single_run_page(dir, "./-", {});
  ProgramResult result =
      run_in(dir, {"--output-dir=listed", "--files-from=-"}, {}, "a.txt\n-\nb.txt\nc.txt\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "4 converted, 0 up to date, 0 skipped, 0 failed\n");
  EXPECT_EQ(read_file(dir.file("listed/-.html")), dash_page);
  EXPECT_TRUE(file_exists(dir.file("listed/c.html")));

  result = run_in(dir, {"--output-dir=named", "-"}, {}, "Standard input's text.\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(dir.file("named/-.html")), dash_page);
}

// --- Pages ---

// A co-writer of the output folder plants a link where a page goes, and one where a folder goes:
// neither is followed, the files they lead to stay as they were, and the other pages are made.
TEST(BatchSafety, LinksPlantedInTheOutputFolderAreNotFollowed) {
  if (!can_act_as_other_user()) GTEST_SKIP() << "needs root to act as a second user";
  ScopedTempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  fs::create_directories(dir.file("docs/sub"));
  write_file(dir.file("docs/notes.txt"), Document);
  write_file(dir.file("docs/other.txt"), Document);
  write_file(dir.file("docs/sub/a.txt"), Document);
  ASSERT_EQ(::mkdir(dir.file("home").c_str(), 0700), 0);
  write_file(dir.file("home/authorized_keys"), "ssh-ed25519 AAAA user@host\n");
  ASSERT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
  ASSERT_EQ(::chown(dir.file("site").c_str(), OtherUser, OtherUser), 0);
  ASSERT_EQ(run_as_other_user({"ln", "-s", "../home/authorized_keys", dir.file("site/notes.html")}),
            0);
  ASSERT_EQ(run_as_other_user({"ln", "-s", "../home", dir.file("site/sub")}), 0);

  const ProgramResult result = run_in(dir, {"--output-dir=site", "--jobs=1", "docs"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(
      result.err.find("docs/notes.txt: site/notes.html: not replaced: it is a symbolic link\n"),
      std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("docs/sub/a.txt: site/sub: not entered: it is a symbolic link\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("1 converted, 0 up to date, 0 skipped, 2 failed\n"), std::string::npos);
  EXPECT_EQ(read_file(dir.file("home/authorized_keys")), "ssh-ed25519 AAAA user@host\n");
  std::vector<std::string> home;
  for (const auto& entry : fs::directory_iterator(dir.file("home"))) {
    home.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(home, std::vector<std::string>{"authorized_keys"});
  EXPECT_TRUE(is_link(dir.file("site/notes.html")));
  EXPECT_TRUE(is_link(dir.file("site/sub")));
  EXPECT_EQ(read_file(dir.file("site/other.html")), single_run_page(dir, "docs/other.txt", {}));
}

// What stands at a page's name is replaced only when it is a page of the program's (its generator
// line, or the mark the batch form sets), or with --force; never when it is a link or no regular
// file. A page replaced keeps its permissions, and no temporary file stays.
TEST(BatchSafety, OnlyPagesOfTheProgramAreReplaced) {
  enum class Before { HandMade, Classic, Modern, Fragment, MarkedFragment, Fifo, Link };
  struct Case {
    const char* name;
    Before before;
    bool beside;  // --batch rather than --output-dir=site
    bool force;
    bool replaced;
    std::string err;  // the failure's line, when not replaced
  };
  const std::string not_ours =
      "docs/notes.txt: PAGE: not replaced: it is no page of lumivert's (--force replaces it)\n";
  const Case cases[] = {
      {"hand-made", Before::HandMade, false, false, false, not_ours},
      {"hand-made, beside", Before::HandMade, true, false, false, not_ours},
      {"hand-made, forced", Before::HandMade, false, true, true, ""},
      {"classic page", Before::Classic, false, false, true, ""},
      {"classic page, beside", Before::Classic, true, false, true, ""},
      {"modern page", Before::Modern, false, false, true, ""},
      {"fragment of a single run", Before::Fragment, false, false, false, not_ours},
      {"fragment of the batch form", Before::MarkedFragment, false, false, true, ""},
      {"FIFO, forced", Before::Fifo, false, true, false,
       "docs/notes.txt: PAGE: not replaced: it is no regular file\n"},
      {"link, forced", Before::Link, false, true, false,
       "docs/notes.txt: PAGE: not replaced: it is a symbolic link\n"},
      {"link, beside, forced", Before::Link, true, true, false,
       "docs/notes.txt: PAGE: not replaced: it is a symbolic link\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    ASSERT_EQ(::mkdir(dir.file("docs").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
    write_file(dir.file("docs/notes.txt"), Document);
    write_file(dir.file("elsewhere.html"), "<p>elsewhere</p>\n");
    const std::string page_name = c.beside ? "docs/notes.html" : "site/notes.html";
    const std::string page = dir.file(page_name);
    std::string before;
    switch (c.before) {
      case Before::HandMade: before = "<p>A page written by hand.</p>\n"; break;
      case Before::Classic: before = single_run_page(dir, "docs/notes.txt", {}); break;
      case Before::Modern: before = single_run_page(dir, "docs/notes.txt", {"--html5"}); break;
      case Before::Fragment:
        before = single_run_page(dir, "docs/notes.txt", {"--html5", "--fragment"});
        break;
      case Before::MarkedFragment:
        if (!takes_user_attributes(dir.path())) {
          std::cout << "no extended attributes here: the mark is not tested\n";
          continue;
        }
        ASSERT_EQ(run_in(dir, {"--batch", "--html5", "--fragment", "docs"}).status, 0);
        fs::rename(dir.file("docs/notes.html"), page);
        before = read_file(page);
        break;
      case Before::Fifo: ASSERT_EQ(::mkfifo(page.c_str(), 0644), 0); break;
      case Before::Link:
        ASSERT_EQ(::symlink(dir.file("elsewhere.html").c_str(), page.c_str()), 0);
        break;
    }
    if (c.before != Before::Fifo && c.before != Before::Link) {
      write_file(page, before);
      ASSERT_EQ(::chmod(page.c_str(), 0640), 0);
    }
    std::vector<std::string> args = {c.beside ? "--batch" : "--output-dir=site", "--quiet"};
    if (c.force) args.push_back("--force");
    args.push_back("docs");
    ProgramRun batch;
    batch.cwd = dir.path();
    batch.args = args;
    batch.timeout_seconds = 30;
    const ProgramResult result = run_program(batch);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, c.replaced ? 0 : 1);
    std::string err = c.err;
    if (const std::size_t at = err.find("PAGE"); at != std::string::npos) {
      err.replace(at, 4, page_name);
    }
    EXPECT_EQ(result.err, err);
    if (c.replaced) {
      EXPECT_EQ(read_file(page), single_run_page(dir, "docs/notes.txt", {}));
      struct stat info {};
      ASSERT_EQ(::stat(page.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0640U) << "the page keeps its permissions";
    } else if (c.before == Before::Link) {
      EXPECT_TRUE(is_link(page));
      EXPECT_EQ(read_file(dir.file("elsewhere.html")), "<p>elsewhere</p>\n");
    } else if (c.before == Before::Fifo) {
      struct stat info {};
      ASSERT_EQ(::lstat(page.c_str(), &info), 0);
      EXPECT_TRUE(S_ISFIFO(info.st_mode));
    } else {
      EXPECT_EQ(read_file(page), before);
    }
    EXPECT_EQ(temporaries_below(dir.path()), std::vector<std::string>{});
  }
}

// --update keeps a page only when it is newer than its input and was made with the options of
// the run: a page made with other options, or without the mark that records them, is made again.
TEST(BatchSafety, UpdateRemakesPagesOfOtherOptions) {
  struct Case {
    std::vector<std::string> made_with;
    std::vector<std::string> updated_with;
  };
  const Case cases[] = {
      {{"--html5"}, {}},
      {{}, {"/s"}},
      {{"--charset=latin1"}, {"--charset=cp850"}},
      {{"--html5", "--toc"}, {"--html5"}},
      {{"--html5", "--title=One"}, {"--html5", "--title=Two"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.made_with) + " then " +
                 ::testing::PrintToString(c.updated_with));
    ScopedTempDir dir;
    if (!takes_user_attributes(dir.path())) GTEST_SKIP() << "no extended attributes here";
    ASSERT_EQ(::mkdir(dir.file("docs").c_str(), 0755), 0);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      write_file(dir.file("docs/") + name, Document);
      set_modified(dir.file("docs/") + name, 1000000000);
    }
    std::vector<std::string> args = c.made_with;
    args.insert(args.end(), {"--output-dir=site", "docs"});
    ASSERT_EQ(run_in(dir, args).status, 0);
    args = c.updated_with;
    args.insert(args.end(), {"--output-dir=site", "--update", "docs"});
    ProgramResult result = run_in(dir, args);
    EXPECT_EQ(result.err, "3 converted, 0 up to date, 0 skipped, 0 failed\n");
    EXPECT_EQ(read_file(dir.file("site/a.html")),
              single_run_page(dir, "docs/a.txt", c.updated_with));
    result = run_in(dir, args);
    EXPECT_EQ(result.err, "0 converted, 3 up to date, 0 skipped, 0 failed\n");
  }
  // A page the batch form did not make records no options.
  ScopedTempDir dir;
  ASSERT_EQ(::mkdir(dir.file("docs").c_str(), 0755), 0);
  write_file(dir.file("docs/a.txt"), Document);
  set_modified(dir.file("docs/a.txt"), 1000000000);
  ASSERT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
  write_file(dir.file("site/a.html"), single_run_page(dir, "docs/a.txt", {}));
  const ProgramResult result = run_in(dir, {"--output-dir=site", "--update", "docs"});
  EXPECT_EQ(result.err, "1 converted, 0 up to date, 0 skipped, 0 failed\n");
}

// --- The output folder ---

// An output folder among the inputs is passed over by the walk, however its name is spelled:
// the next run does not walk its pages.
TEST(BatchSafety, TheOutputFolderIsNoInput) {
  ScopedTempDir dir;
  fs::create_directories(dir.file("docs/sub"));
  write_file(dir.file("docs/a.txt"), Document);
  write_file(dir.file("docs/sub/b.txt"), Document);
  ASSERT_EQ(::symlink("docs/site", dir.file("site-link").c_str()), 0);
  for (const std::string& output :
       {std::string("docs/site"), dir.file("site-link/"), std::string("./docs//site")}) {
    SCOPED_TRACE(output);
    const ProgramResult result =
        run_in(dir, {"--output-dir=" + output, "--include=*", "--jobs=1", "docs"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "2 converted, 0 up to date, 0 skipped, 0 failed\n");
  }
  EXPECT_FALSE(fs::exists(dir.file("docs/site/site")));
  EXPECT_TRUE(file_exists(dir.file("docs/site/sub/b.html")));
}

TEST(BatchSafety, AnEmptyOutputFolderNameIsAUsageError) {
  ScopedTempDir dir;
  write_file(dir.file("index.txt"), Document);
  write_file(dir.file("index.html"), "<p>Written by hand.</p>\n");
  const ProgramResult result = run_in(dir, {"--output-dir=", "index.txt"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, " ERROR: --output-dir needs a folder name\n");
  EXPECT_EQ(read_file(dir.file("index.html")), "<p>Written by hand.</p>\n");
}

// A chain of folders, "d" within "d", Depth deep, each holding x.txt ("Level N"); made one
// level at a time, as its paths are too long for the system to take whole.
void make_deep_tree(const std::string& root, int depth) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < depth; ++level) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    const int sub = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(sub, 0);
    fd = sub;
    const int file = ::openat(fd, "x.txt", O_WRONLY | O_CREAT, 0644);
    const std::string text = "Level " + std::to_string(level) + "\n";
    ASSERT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(file);
  }
  ::close(fd);
}

// The pages of a deep tree, each level's "x.html" with its level's text, or the first level where
// it is missing or wrong.
int first_wrong_level(const std::string& root, int depth) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < depth; ++level) {
    const int sub = fd < 0 ? -1 : ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    if (fd >= 0) ::close(fd);
    fd = sub;
    const int page = fd < 0 ? -1 : ::openat(fd, "x.html", O_RDONLY);
    std::string bytes(4096, '\0');
    const ssize_t got = page < 0 ? -1 : ::read(page, bytes.data(), bytes.size());
    if (page >= 0) ::close(page);
    if (got <= 0 || bytes.find("Level " + std::to_string(level)) == std::string::npos) {
      if (fd >= 0) ::close(fd);
      return level;
    }
  }
  ::close(fd);
  return depth;
}

// Removes a tree too deep for the paths of the usual removal: each level is moved up to the top
// before what it held is removed.
void remove_deep_tree(const std::string& root) {
  std::string current = root;
  for (int round = 0;; ++round) {
    const std::string next = root + (round % 2 == 0 ? ".a" : ".b");
    const bool deeper = ::rename((current + "/d").c_str(), next.c_str()) == 0;
    fs::remove_all(current);
    if (!deeper) return;
    current = next;
  }
}

// Lets the programs the test starts open count files at once, when the system allows it.
bool allow_open_files(rlim_t count) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= count) return true;
  if (limit.rlim_max < count) return false;
  limit.rlim_cur = count;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// Folders are made and entered one at a time from the output folder: a tree deeper than any path
// the system takes whole is converted whole, pages beside their inputs and in an output folder.
TEST(BatchSafety, ATreeDeeperThanAPathIsConvertedWhole) {
  constexpr int Depth = 2500;  // "d/" 2500 times is longer than PATH_MAX
  // The walk holds each folder from the top down to the current one open.
  if (!allow_open_files(Depth + 500)) GTEST_SKIP() << "too few files may be open at once";
  ScopedTempDir dir;
  ASSERT_EQ(::mkdir(dir.file("deep").c_str(), 0755), 0);
  make_deep_tree(dir.file("deep"), Depth);
  ProgramResult result = run_in(dir, {"--output-dir=site", "--jobs=2", "deep"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "2500 converted, 0 up to date, 0 skipped, 0 failed\n");
  EXPECT_EQ(first_wrong_level(dir.file("site"), Depth), Depth);
  result = run_in(dir, {"--batch", "--jobs=2", "deep"});
  EXPECT_EQ(result.err, "2500 converted, 0 up to date, 0 skipped, 0 failed\n");
  EXPECT_EQ(first_wrong_level(dir.file("deep"), Depth), Depth);
  remove_deep_tree(dir.file("deep"));
  remove_deep_tree(dir.file("site"));
}

// Each output folder is made once in a run, however many pages go below it: the count of the
// run's mkdir calls, as strace sees them, is the count of folders.
TEST(BatchSafety, EachOutputFolderIsMadeOnce) {
  constexpr int Depth = 300;
  if (program_is_wrapped()) GTEST_SKIP() << "the program runs under a wrapper";
  ProgramRun probe;
  probe.program = "/usr/bin/strace";
  probe.args = {"-o", "/dev/null", "/bin/true"};
  if (!file_exists(probe.program) || run_program(probe).status != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  ScopedTempDir dir;
  ASSERT_EQ(::mkdir(dir.file("deep").c_str(), 0755), 0);
  make_deep_tree(dir.file("deep"), Depth);
  ProgramRun traced;
  traced.program = "/usr/bin/strace";
  traced.cwd = dir.path();
  // In a sanitizer build: the leak check cannot work under ptrace.
  traced.env = {"ASAN_OPTIONS=detect_leaks=0"};
  traced.args = {"-f",
                 "-qq",
                 "-o",
                 dir.file("trace"),
                 "-e",
                 "trace=mkdir,mkdirat",
                 LUMIVERT_BINARY,
                 "--output-dir=site",
                 "--jobs=1",
                 "deep"};
  const ProgramResult result = run_program(traced);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(first_wrong_level(dir.file("site"), Depth), Depth);
  int calls = 0;
  std::istringstream trace(read_file(dir.file("trace")));
  for (std::string line; std::getline(trace, line);) {
    if (line.find("mkdir") != std::string::npos && line.find("resumed") == std::string::npos) {
      ++calls;
    }
  }
  EXPECT_EQ(calls, Depth + 1) << "the output folder and one folder for each level";
}

// --- The list of names, and signals ---

// A name of PATH_MAX bytes or more fails alone, with a message, and is never held whole; one
// byte shorter is a name like any other.
TEST(BatchSafety, FilesFromRefusesNamesNoFileCanHave) {
  ScopedTempDir dir;
  for (const char* name : {"a.txt", "bb.txt", "c.txt"}) write_file(dir.file(name), Document);
  std::string dots;
  for (int i = 0; i < 2045; ++i) dots += "./";
  const std::string longest = dots + "a.txt";    // 4095 bytes
  const std::string too_long = dots + "bb.txt";  // 4096 bytes
  ASSERT_EQ(longest.size(), 4095U);
  write_file(dir.file("list"), longest + "\n" + too_long + "\nc.txt\n");
  const ProgramResult result = run_in(dir, {"--output-dir=out", "--files-from=list"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "list: ERROR: a name of 4096 bytes or more in the list of input names list\n"
            "2 converted, 0 up to date, 0 skipped, 1 failed\n");
  EXPECT_TRUE(file_exists(dir.file("out/a.html")));
  EXPECT_FALSE(file_exists(dir.file("out/bb.html")));
  EXPECT_TRUE(file_exists(dir.file("out/c.html")));
}

// Starts the program in dir with args, its standard error going to the file err.
pid_t start_program(const ScopedTempDir& dir, const std::vector<std::string>& args,
                    const std::string& err) {
  std::vector<std::string> words = {LUMIVERT_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    const int errors = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || errors < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(127);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(errors, 2);
    char lc_all[] = "LC_ALL=C";
    char* env[] = {lc_all, nullptr};
    ::execve(argv[0], argv.data(), env);
    ::_exit(127);
  }
  return pid;
}

// Waits for pid at most about seconds; its exit status, -1 when a signal ended it, -2 when it
// was still running and was killed.
int wait_at_most(pid_t pid, int seconds) {
  for (int tick = 0; tick < seconds * 100; ++tick) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -2;
}

// SIGINT, SIGTERM and SIGHUP end a run with 130, whatever --files-from is reading: an endless
// stream of empty names, one endless name, a pipe that never ends. No temporary file is left.
TEST(BatchSafety, SignalsEndARunWhateverTheListIs) {
  if (program_is_wrapped()) GTEST_SKIP() << "the program runs under a wrapper";
  struct Case {
    int signal;
    std::vector<std::string> list;
  };
  const Case cases[] = {
      {SIGINT, {"--files-from=/dev/zero", "--null"}},
      {SIGTERM, {"--files-from=/dev/zero"}},
      {SIGHUP, {"--files-from=/dev/zero", "--null"}},
      {SIGHUP, {"--files-from=fifo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.list) + " signal " + std::to_string(c.signal));
    ScopedTempDir dir;
    write_file(dir.file("first.txt"), Document);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    // A writer that never writes keeps the FIFO open.
    const int writer = ::open(dir.file("fifo").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    std::vector<std::string> args = {"--output-dir=out", "--quiet"};
    args.insert(args.end(), c.list.begin(), c.list.end());
    args.push_back("first.txt");  // named first: once its page is there, the signals are watched
    const pid_t pid = start_program(dir, args, dir.file("err"));
    ASSERT_GT(pid, 0);
    for (int tick = 0; tick < 3000 && !file_exists(dir.file("out/first.html")); ++tick) {
      ::usleep(10000);
    }
    EXPECT_TRUE(file_exists(dir.file("out/first.html")));
    ::kill(pid, c.signal);
    EXPECT_EQ(wait_at_most(pid, 30), 130) << read_file(dir.file("err"));
    ::close(writer);
    EXPECT_EQ(temporaries_below(dir.path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace lumivert::testing
