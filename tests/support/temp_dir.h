// Test support: fresh temporary folders, small file helpers, and running the built program.
#pragma once

#include <string>
#include <vector>

namespace lumivert::testing {

// The usage text, byte for byte, as scripts and users see it.
constexpr const char* Usage =
    "\n Usage: lumivert filename [filename.html] [/e|n] [/s] [/a] \n"
    "\n             n - start Netscape"
    "\n             e - start IBM WebExplorer"
    "\n             s - smart mode for anchors"
    "\n             m - mail mode"
    "\n             a - add copyright section "
    "\n    --charset=NAME - the text's character set (UTF-8, latin1, CP850, CP866, ...)"
    "\n           --html5 - a modern page (--title, --css, --no-style, --fragment, --lang)"
    "\n"
    "\n lumivert 1.4 - plain text to HTML, by the lumivert project\n";

// A fresh folder under $TMPDIR, removed with everything in it when the object goes.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& contents);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

struct ProgramResult {
  std::string out;         // standard output
  std::string err;         // standard error
  int status = -1;         // exit status; -1 when killed by a signal
  bool timed_out = false;  // killed after ProgramRun::timeout_seconds
  long max_rss_kb = 0;     // the child's peak resident set size
};

struct ProgramRun {
  std::vector<std::string> args;  // after the program's own name
  std::string cwd;
  std::string input;             // fed to standard input
  std::vector<std::string> env;  // "NAME=value", added to a small fixed environment
  std::string program = LUMIVERT_BINARY;
  int stdout_fd = -1;         // when set, the child's standard output instead of a captured pipe
  int timeout_seconds = 300;  // a run still going after this is killed and reported
};

// Runs the program with LC_ALL=C, SOURCE_DATE_EPOCH of 1998-03-07, HOME=/tmp and an
// XDG_CONFIG_HOME that does not exist (no configuration file) unless env says otherwise.
// LUMIVERT_TEST_WRAPPER in the test's own environment (words separated by spaces, such as
// "valgrind --error-exitcode=99") is put in front of the program, found on PATH.
ProgramResult run_program(const ProgramRun& run);

// run_program in dir with these arguments, env added to its environment and input on standard
// input.
ProgramResult run_in(const ScopedTempDir& dir, std::vector<std::string> args = {},
                     std::vector<std::string> env = {}, std::string input = {});

// True when run_program puts a wrapper in front of the program (its memory use is then the
// wrapper's).
bool program_is_wrapped();

}  // namespace lumivert::testing
