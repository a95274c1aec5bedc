// Files read by the program: a stream that closes itself, an open that waits for nothing, and
// opens that never leave a folder.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace lumivert {

// Closes a stream; standard input and output are left open.
struct FileCloser {
  void operator()(std::FILE* file) const;
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens name with fopen's mode; an empty File when it cannot be opened.
File open_file(const std::string& name, const char* mode);

// Opens name for reading only when it names a regular file (a symbolic link to one counts); an
// empty File otherwise. A FIFO, device or folder is never opened.
File open_regular_file(const std::string& name);

// A file descriptor that is closed when it goes; -1 when it holds none.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept;
  Descriptor& operator=(Descriptor&& other) noexcept;
  ~Descriptor();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up to the caller, who closes it.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Opens the folder name to open files beneath it; an empty Descriptor when it is no folder or
// cannot be opened. Links in name itself are followed.
Descriptor open_folder(const std::string& name);

// How open_beneath finds a name: with the kernel's openat2 where it has it, else component by
// component; or component by component always, as on a kernel without openat2.
enum class Resolve { Kernel, ComponentByComponent };

// Opens name, relative to folder (an open folder), for reading only when it names a regular file
// beneath folder; an empty File otherwise. An empty or absolute name, one with a NUL byte or a
// ".." part, and a name that passes through a symbolic link anywhere, even one pointing inside
// the folder, are refused: so both ways of resolving give the same answers, and no link can lead
// out of the folder. As with open_regular_file, a FIFO, device or folder is never opened.
File open_beneath(int folder, std::string_view name, Resolve resolve = Resolve::Kernel);

// Where a run opens the files it reads besides its documents: the images they name and the ini
// file of entity mappings.
class FileFolder {
 public:
  // Names as given, relative ones from the current folder, as the program reads them.
  FileFolder() = default;

  // No file at all: every image counts as missing, and no ini file is read.
  static FileFolder none();

  // Only files beneath folder, which is opened now; none() when it cannot be opened.
  static FileFolder beneath(const std::string& folder);

  // Opens name for reading as the folder says (open_regular_file or open_beneath); an empty File
  // for a name it keeps out or that names no regular file.
  File open(const std::string& name) const;

 private:
  bool enabled_ = true;
  Descriptor folder_;  // when open: names are opened beneath it
};

}  // namespace lumivert
