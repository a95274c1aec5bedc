// The batch form's command line, --files-from and the signals that end a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace lumivert::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* Document = "Ferry timetable\n\nBoats leave every hour.\n";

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

TEST(BatchSafety, AnEmptyOutputFolderNameIsAUsageError) {
  ScopedTempDir dir;
  write_file(dir.file("index.txt"), Document);
  write_file(dir.file("index.html"), "<p>Written by hand.</p>\n");
  const ProgramResult result = run_in(dir, {"--output-dir=", "index.txt"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, " ERROR: --output-dir needs a folder name\n");
  EXPECT_EQ(read_file(dir.file("index.html")), "<p>Written by hand.</p>\n");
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
