// Files read by the program.
#include "common/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

namespace lumivert {
namespace {

// How files are opened for reading: an open that would wait (a FIFO without a writer) returns at
// once, and a terminal never becomes the process's.
constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

bool is_regular(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// A stream reading fd when it is a regular file; otherwise an empty File, and fd is closed.
File regular_stream(int fd) {
  if (fd < 0) return File();
  std::FILE* file = is_regular(fd) ? ::fdopen(fd, "r") : nullptr;
  if (file == nullptr) ::close(fd);
  return File(file);
}

// A name that may be looked up beneath a folder: relative, not empty, without a NUL byte or a
// ".." part.
bool stays_beneath(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) {
    return false;
  }
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// Opens name beneath folder with openat2, which refuses to pass through any symbolic link or to
// leave the folder; -1 with errno ENOSYS where the kernel (or the headers built with) lacks it.
int open_with_kernel(int folder, const std::string& name, int flags) {
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
  open_how how{};
  how.flags = static_cast<unsigned int>(flags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how));
#else
  (void)folder;
  (void)name;
  (void)flags;
  errno = ENOSYS;
  return -1;
#endif
}

// Opens name beneath folder one component at a time, none of them followed if it is a symbolic
// link: each folder on the way with O_PATH, the last component with flags. Empty and "."
// components stay where they are; the caller has refused "..". A link is refused where openat2
// would refuse it too: in the middle O_DIRECTORY fails on it, at the end O_NOFOLLOW makes the
// open fail or (with O_PATH) gives the link itself, which is no regular file.
int open_by_components(int folder, std::string_view name, int flags) {
  Descriptor held;
  int at = folder;
  std::size_t start = 0;
  for (std::size_t slash; (slash = name.find('/', start)) != std::string_view::npos;
       start = slash + 1) {
    const std::string part(name.substr(start, slash - start));
    if (part.empty() || part == ".") continue;
    held = Descriptor(::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!held) return -1;
    at = held.get();
  }
  const std::string last(name.substr(start));
  return ::openat(at, last.c_str(), flags | O_NOFOLLOW);
}

int open_resolved(int folder, const std::string& name, int flags, Resolve resolve) {
  if (resolve == Resolve::Kernel) {
    const int fd = open_with_kernel(folder, name, flags);
    // A kernel without openat2 says ENOSYS; a system call filter that does not know it may say
    // EPERM. Either way the walk below gives the same answers.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
  }
  return open_by_components(folder, name, flags);
}

}  // namespace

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
  return regular_stream(::open(name.c_str(), ReadFlags));
}

Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Descriptor open_folder(const std::string& name) {
  if (name.find('\0') != std::string::npos) return Descriptor();
  return Descriptor(::open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// As in open_regular_file, the type is checked first: on a descriptor that only names the file
// (O_PATH), found the same way as the one then opened.
File open_beneath(int folder, std::string_view name, Resolve resolve) {
  if (!stays_beneath(name)) return File();
  const std::string path(name);
  const Descriptor look(open_resolved(folder, path, O_PATH | O_CLOEXEC, resolve));
  if (!look || !is_regular(look.get())) return File();
  return regular_stream(open_resolved(folder, path, ReadFlags, resolve));
}

FileFolder FileFolder::none() {
  FileFolder folder;
  folder.enabled_ = false;
  return folder;
}

FileFolder FileFolder::beneath(const std::string& folder) {
  FileFolder files;
  files.folder_ = open_folder(folder);
  files.enabled_ = static_cast<bool>(files.folder_);
  return files;
}

File FileFolder::open(const std::string& name) const {
  if (!enabled_) return File();
  return folder_ ? open_beneath(folder_.get(), name) : open_regular_file(name);
}

}  // namespace lumivert
