// Output files: every page and list the program and the library write goes through one type,
// which replaces a file whole, closes with a check and tells what was lost.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/file.h"

namespace lumivert {

// What a name that is a symbolic link means for the file written under it.
enum class LinkUse {
  Follow,   // the file it points to is replaced (the user named the link)
  Replace,  // the link itself is replaced by the file (folders that others may write to)
  Refuse,   // nothing is written and the link is left as it is (the library's callers)
};

// An extended attribute set on a file before it takes its name.
struct FileMark {
  std::string_view name;  // "user.lumivert"
  std::string_view value;
};

// A file being written: standard output, a file that is not a regular one (a FIFO, a device)
// written directly, or a regular file (existing or not), which is written to a temporary file
// ".NAME.lumivert-XXXXXX" beside it and renamed over it only once it is complete. Until then
// an existing file stays as it was; a temporary file that is dropped is removed.
class OutputFile {
 public:
  // Makes name ready for writing; nullopt when it cannot be, with errno telling why (the message
  // is the caller's). With LinkUse::Follow, a link at name that leads nowhere it can be followed
  // (a loop) is refused; with LinkUse::Refuse, a name that is a symbolic link gives ELOOP.
  static std::optional<OutputFile> create(const std::string& name, LinkUse links);
  // Makes name, a name inside folder (an open folder the caller keeps open until the file is
  // closed or dropped), ready to be replaced by a regular file: the temporary file is made in
  // folder without following a link, and renamed over whatever stands at name, which is never
  // followed. mode: the permissions to keep (an existing page's); none: 0666 less the umask.
  // marks are set on the temporary file; where the file system takes none, it goes unmarked.
  // shown_name names the file in messages.
  static std::optional<OutputFile> create_in(int folder, const std::string& name,
                                             std::string shown_name, std::optional<mode_t> mode,
                                             std::span<const FileMark> marks);
  static OutputFile standard_output();

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  ~OutputFile();

  std::FILE* stream() const { return file_.get(); }
  bool is_standard_output() const { return file_.get() == stdout; }
  const std::string& name() const { return name_; }
  bool write(std::string_view bytes);  // false when the bytes were not all taken

  // Finishes the file: flushes and closes it (standard output is only flushed) and puts it in
  // place. False when anything written was lost, and then the old file is untouched and
  // error() tells why.
  bool close();

  // The errno of the first write, flush, close or rename that failed; 0 when none did.
  int error() const { return error_; }

  // Gives the file up: a temporary file is removed, so an existing file stays as it was.
  void abandon();

 private:
  OutputFile(File file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}
  void keep_error();  // keeps errno as error() unless an earlier failure is kept

  File file_;
  std::string name_;       // for messages
  int folder_ = AT_FDCWD;  // what temporary_ and target_ are relative to
  std::string temporary_;  // where the bytes go until close; empty when written directly
  std::string target_;     // what the temporary file replaces
  int error_ = 0;
};

}  // namespace lumivert
