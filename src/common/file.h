// Files read by the program: a stream that closes itself, and an open that waits for nothing.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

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

}  // namespace lumivert
