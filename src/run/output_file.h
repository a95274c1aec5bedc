// Output files: every page and list the program writes goes through one type, which closes
// with a check and reports what was lost.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "run/console.h"

namespace lumivert {

// Closes a stream; standard input and output are left open.
struct FileCloser {
  void operator()(std::FILE* file) const;
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens name with fopen's mode; an empty File when it cannot be opened.
File open_file(const std::string& name, const char* mode);

// A file being written: a named file, created (or emptied) when it is opened, or standard output.
// Its bytes are only safe once close() said so; a file dropped without close() is closed
// unchecked.
class OutputFile {
 public:
  // Creates name for writing; nullopt when it cannot be created.
  static std::optional<OutputFile> create(const std::string& name);
  static OutputFile standard_output();

  std::FILE* stream() const { return file_.get(); }
  bool is_standard_output() const { return file_.get() == stdout; }
  void write(std::string_view bytes);

  // Flushes and closes (standard output is only flushed). False when anything written was
  // lost; the version with a console then reports it there.
  bool close();
  bool close(const Console& console);

 private:
  OutputFile(File file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}

  File file_;
  std::string name_;  // for messages
};

}  // namespace lumivert
