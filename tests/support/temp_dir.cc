/*
 * Gives tests a scratch folder, whole-file reading and writing, and a way to run a program as a
 * child process and collect what it did. Failed setup, such as a folder, file or pipe that can't
 * be made, throws, while a child that fails or runs too long is reported in the ProgramResult.
 * run_in fills a ProgramRun and hands it to run_program, which forks, then feeds standard input
 * and drains both outputs from one poll loop before it reaps the child. Sharing one loop keeps
 * parent and child from blocking on each other's full pipes.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace lumivert::testing {

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp overwrites the six X's in place, so the pattern is a mutable string that afterwards
  // holds the real path. An empty TMPDIR counts as unset.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/lumivert-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  // The error_code overload reports file system errors without throwing, since an exception
  // leaving a destructor would end the test process.
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& contents) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

// A file that can't be opened yields an empty string, just like an empty file; file_exists tells
// the two apart.
std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

bool file_exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

namespace {

std::vector<std::string> wrapper_words() {
  std::vector<std::string> words;
  const char* wrapper = std::getenv("LUMIVERT_TEST_WRAPPER");
  if (wrapper == nullptr) return words;
  std::istringstream split(wrapper);
  // Splits on whitespace alone, without quoting, so no wrapper argument can contain a space. A
  // blank variable gives no words, the same as an unset one.
  for (std::string word; split >> word;) words.push_back(word);
  return words;
}

}  // namespace

bool program_is_wrapped() {
  return !wrapper_words().empty();
}

ProgramResult run_program(const ProgramRun& run) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // No user's configuration file reaches a test: XDG_CONFIG_HOME names a folder that is not there.
  std::vector<std::string> env = {"LC_ALL=C", "SOURCE_DATE_EPOCH=889272000", "HOME=/tmp",
                                  "XDG_CONFIG_HOME=/nonexistent/lumivert-tests"};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  for (const std::string& extra : run.env) {
    // The key keeps its "=": "HOME=/x" gives "HOME=", which replaces HOME but would leave a
    // variable such as HOMEPAGE alone.
    const std::string key = extra.substr(0, extra.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
    env.push_back(extra);
  }
  std::vector<std::string> command = wrapper_words();
  command.push_back(run.program);
  command.insert(command.end(), run.args.begin(), run.args.end());
  // Writing to a child that has closed its input must fail with EPIPE instead of killing the test
  // process. The setting outlasts this call.
  std::signal(SIGPIPE, SIG_IGN);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // An ignored signal stays ignored across exec, so the default is put back for the program.
    std::signal(SIGPIPE, SIG_DFL);
    ::dup2(in_pipe[0], 0);
    ::dup2(run.stdout_fd >= 0 ? run.stdout_fd : out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // If the child kept its copy of in_pipe[1], its own standard input would never reach end of
    // file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      ::close(fd);
    }
    if (run.stdout_fd > 2) ::close(run.stdout_fd);
    if (!run.cwd.empty() && ::chdir(run.cwd.c_str()) != 0) ::_exit(127);
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The program is named by its path; a wrapper's first word is looked up on PATH.
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  ProgramResult result;
  std::size_t written = 0;
  if (run.input.empty()) {
    ::close(in_pipe[1]);
    // poll skips negative descriptors, so -1 both marks the pipe closed and disables its slot.
    in_pipe[1] = -1;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(run.timeout_seconds);
  bool out_open = run.stdout_fd < 0, err_open = true;
  char buffer[65536];
  while (out_open || err_open) {
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
    if (!out_open) fds[0].fd = -1;
    if (!err_open) fds[1].fd = -1;
    // The cast rounds down: 2.6 ms left becomes 2, and the added 1 makes poll wait 3, past the
    // deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Kills once only; the loop then goes on without a time limit to collect output still in the
    // pipes.
    if (!result.timed_out && left.count() <= 0) {
      ::kill(pid, SIGKILL);
      result.timed_out = true;
    }
    ::poll(fds, 3, result.timed_out ? -1 : static_cast<int>(left.count()) + 1);
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = ::write(in_pipe[1], run.input.data() + written, run.input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A failed write, as when the child stops reading, drops the rest of the input without
      // failing the run.
      if (n < 0 || written == run.input.size()) {
        ::close(in_pipe[1]);
        in_pipe[1] = -1;
      }
    }
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report POLLHUP without POLLIN; the read then returns 0, which ends that
      // stream.
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          (i == 0 ? out_open : err_open) = false;
        } else {
          (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
        }
      }
    }
  }
  if (in_pipe[1] >= 0) ::close(in_pipe[1]);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  // A child that could not change folder or start the program shows up here as 127.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.max_rss_kb = usage.ru_maxrss;
  return result;
}

ProgramResult run_in(const ScopedTempDir& dir, std::vector<std::string> args,
                     std::vector<std::string> env, std::string input) {
  ProgramRun run;
  run.args = std::move(args);
  run.cwd = dir.path();
  run.env = std::move(env);
  run.input = std::move(input);
  return run_program(run);
}

}  // namespace lumivert::testing
