// Files read by the program.
#include "common/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivert {

void FileCloser::operator()(std::FILE* file) const {
  if (file != stdin && file != stdout) std::fclose(file);
}

File open_file(const std::string& name, const char* mode) {
  return File(std::fopen(name.c_str(), mode));
}

// Opening a FIFO would wake a writer waiting on it and a device may act on being opened, so the
// type is checked before the open; it is checked again on the open descriptor in case the name
// changed in between, and O_NONBLOCK keeps the open itself from waiting.
File open_regular_file(const std::string& name) {
  if (name.find('\0') != std::string::npos) return File();  // names no file
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return File();
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return File();
  std::FILE* file = nullptr;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) file = ::fdopen(fd, "r");
  if (file == nullptr) ::close(fd);
  return File(file);
}

}  // namespace lumivert
