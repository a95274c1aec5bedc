// Test support: fresh temporary folders, small file helpers, and running the built program.
#pragma once

#include <string>
#include <vector>

namespace lumivert::testing {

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
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status; -1 when killed by a signal
};

struct ProgramRun {
  std::vector<std::string> args;  // after the program's own name
  std::string cwd;
  std::string input;                   // fed to standard input
  std::vector<std::string> env;        // "NAME=value", added to a small fixed environment
  std::string program = LUMIVERT_BINARY;
};

// Runs the program with LC_ALL=C and SOURCE_DATE_EPOCH of 1998-03-07 unless env says otherwise.
ProgramResult run_program(const ProgramRun& run);

}  // namespace lumivert::testing
