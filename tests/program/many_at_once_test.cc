// Many runs at once: two processes converting in the same folder at the same time make exactly
// the pages that one process makes converting the same documents one after another. A run that
// kept a fixed scratch name, or any other state outside its own files, would show here.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace lumivert::testing {
namespace {

constexpr int DocumentCount = 500;
constexpr int Workers = 2;

std::string document_name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "doc%03d.txt", i);
  return name;
}

std::string page_name(int i) {
  std::string name = document_name(i);
  return name.replace(name.size() - 4, 4, ".html");
}

// Documents that differ in their title, their length and the shapes of their lines.
std::string document(int i) {
  std::string text = "Report number " + std::to_string(i) + "\n\n";
  for (int p = 0; p <= i % 4; ++p) {
    text += "Paragraph " + std::to_string(p) + " of report " + std::to_string(i) +
            " has text long enough to be ordinary text & more.\n\n";
  }
  if (i % 3 == 0) text += "- first item\n- second item\n- third item\n\n";
  if (i % 5 == 0) text += "    Route      July    August\n    North       41       47\n\n";
  if (i % 7 == 0) text += "See www.example" + std::to_string(i) + ".org or chart.gif.\n";
  if (i % 11 == 0) text += "=========\n";
  return text;
}

// Converts documents first..last stepping by step in dir, one run after another; true when every
// run completed quietly.
bool convert_share(const ScopedTempDir& dir, int first, int step) {
  for (int i = first; i < DocumentCount; i += step) {
    const ProgramResult result = run_in(dir, {document_name(i)});
    if (result.status != 1 || !result.out.empty() || !result.err.empty()) return false;
  }
  return true;
}

std::set<std::string> folder_names(const ScopedTempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(ManyAtOnce, ParallelRunsMakeTheSamePagesAsOneAfterAnother) {
  ScopedTempDir alone;
  ScopedTempDir together;
  for (int i = 0; i < DocumentCount; ++i) {
    write_file(alone.file(document_name(i)), document(i));
    write_file(together.file(document_name(i)), document(i));
  }
  ASSERT_TRUE(convert_share(alone, 0, 1));

  std::vector<pid_t> workers;
  for (int w = 0; w < Workers; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = false;
      try {
        ok = convert_share(together, w, Workers);
      } catch (const std::exception&) {
      }
      ::_exit(ok ? 0 : 1);
    }
    workers.push_back(pid);
  }
  for (const pid_t pid : workers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a worker's run failed";
  }

  EXPECT_EQ(folder_names(together), folder_names(alone));
  for (int i = 0; i < DocumentCount; ++i) {
    const std::string expected = read_file(alone.file(page_name(i)));
    ASSERT_FALSE(expected.empty()) << page_name(i);
    EXPECT_EQ(read_file(together.file(page_name(i))), expected) << page_name(i);
  }
}

// Two runs writing one page at the same time: each puts a whole page in place, so the page is
// always one of the two, never the title of one with the body of the other.
TEST(ManyAtOnce, TwoRunsWritingOnePageLeaveOneWholePage) {
  ScopedTempDir dir;
  std::string a = "Title A\n\n";
  std::string b = "Title B\n\n";
  // Pages of different lengths: a short page written over a long one would keep the long
  // one's end.
  for (int i = 0; i < 8000; ++i) {
    a += "line of document A number " + std::to_string(i) + "\n";
    if (i % 4 == 0) b += "line of document B number " + std::to_string(i) + "\n";
  }
  write_file(dir.file("a.txt"), a);
  write_file(dir.file("b.txt"), b);
  ASSERT_EQ(run_in(dir, {"a.txt", "page_a.html"}).status, 1);
  ASSERT_EQ(run_in(dir, {"b.txt", "page_b.html"}).status, 1);
  const std::string page_a = read_file(dir.file("page_a.html"));
  const std::string page_b = read_file(dir.file("page_b.html"));
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::vector<pid_t> writers;
    for (const char* input : {"a.txt", "b.txt"}) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        bool ok = false;
        try {
          ok = run_in(dir, {input, "page.html"}).status == 1;
        } catch (const std::exception&) {
        }
        ::_exit(ok ? 0 : 1);
      }
      writers.push_back(pid);
    }
    for (const pid_t pid : writers) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string page = read_file(dir.file("page.html"));
    EXPECT_TRUE(page == page_a || page == page_b) << page.substr(0, 120);
  }
  EXPECT_EQ(folder_names(dir).size(), 5u) << "no temporary page is left";
}

// A run killed while it writes leaves the page before it whole; at most its temporary page,
// named after the page, stays behind.
TEST(ManyAtOnce, KilledRunLeavesThePageBeforeIt) {
  ScopedTempDir dir;
  // Lines of "&" make a page five times their size: some 40 MB, written for a while.
  std::string text;
  for (int i = 0; i < 8000; ++i) text += std::string(1000, '&') + "\n";
  write_file(dir.file("big.txt"), text);
  write_file(dir.file("page.html"), "the page before\n");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::chdir(dir.path().c_str());
    ::execl(LUMIVERT_BINARY, "lumivert", "big.txt", "page.html", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Kill it once its temporary page holds something, or after two seconds at the most.
  std::string temporary;
  for (int i = 0; i < 2000 && temporary.empty(); ++i) {
    for (const std::string& name : folder_names(dir)) {
      if (name.starts_with(".page.html.lumivert-") &&
          std::filesystem::file_size(dir.file(name)) > 0) {
        temporary = name;
      }
    }
    if (temporary.empty()) ::usleep(1000);
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_FALSE(temporary.empty()) << "the run was not seen writing";
  EXPECT_EQ(read_file(dir.file("page.html")), "the page before\n");
  for (const std::string& name : folder_names(dir)) {
    EXPECT_TRUE(name == "big.txt" || name == "page.html" ||
                name.starts_with(".page.html.lumivert-"))
        << name;
  }
}

}  // namespace
}  // namespace lumivert::testing
