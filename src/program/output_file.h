// Output files: every page and list the program writes goes through one type, which replaces a
// file whole, closes with a check and reports what was lost.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/file.h"
#include "program/console.h"

namespace lumivert {

// What a name that is a symbolic link means for the file written under it.
enum class LinkUse {
  Follow,   // the file it points to is replaced (the user named the link)
  Replace,  // the link itself is replaced by the file (folders that others may write to)
};

// A file being written: standard output, a file that is not a regular one (a FIFO, a device)
// written directly, or a regular file (existing or not), which is written to a temporary file
// ".NAME.lumivert-XXXXXX" beside it and renamed over it only once it is complete. Until then
// an existing file stays as it was; a temporary file that is dropped is removed.
class OutputFile {
 public:
  // Makes name ready for writing; nullopt when it cannot be (the message is the caller's).
  static std::optional<OutputFile> create(const std::string& name, LinkUse links);
  static OutputFile standard_output();

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  ~OutputFile();

  std::FILE* stream() const { return file_.get(); }
  bool is_standard_output() const { return file_.get() == stdout; }
  const std::string& name() const { return name_; }
  void write(std::string_view bytes);

  // Finishes the file: flushes and closes it (standard output is only flushed) and puts it in
  // place. False when anything written was lost, and then the old file is untouched; the
  // version with a console reports the loss there.
  bool close();
  bool close(const Console& console);

  // Gives the file up: a temporary file is removed, so an existing file stays as it was.
  void abandon();

 private:
  OutputFile(File file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}

  File file_;
  std::string name_;       // for messages
  std::string temporary_;  // where the bytes go until close; empty when written directly
  std::string target_;     // what the temporary file replaces
};

}  // namespace lumivert
