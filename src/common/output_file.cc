// Output files: replaced whole through a temporary file, closed with a check.
#include "common/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

namespace lumivert {
namespace {

// Links are followed this many times at most, as the system itself does.
constexpr int MaxLinkHops = 40;

// A temporary file's name is tried with this many random suffixes before creating it fails.
constexpr int TemporaryAttempts = 100;

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The target of the link at path, or an empty string.
std::string read_link(const std::string& path) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The path a chain of links at path ends in, which need not exist yet: "page.html" ->
// "../www/page.html" is "../www/page.html" taken from the link's folder.
std::string follow_links(std::string path) {
  for (int hop = 0; hop < MaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string target = read_link(path);
    if (target.empty()) return path;
    if (target.front() != '/') target.insert(0, folder_of(path));
    path = std::move(target);
  }
  return path;
}

// Six characters that make a temporary name unlikely to be taken; a clash is tried again.
std::string random_suffix() {
  constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 6> bytes{};
  if (::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) !=
      static_cast<ssize_t>(bytes.size())) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    auto mixed = static_cast<unsigned long long>(now.tv_nsec) ^
                 (static_cast<unsigned long long>(::getpid()) << 32);
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mixed);
      mixed = mixed * 6364136223846793005ULL + 1442695040888963407ULL;
      byte ^= static_cast<unsigned char>(mixed >> 56);
    }
  }
  std::string suffix;
  for (const unsigned char byte : bytes) suffix.push_back(Letters[byte % Letters.size()]);
  return suffix;
}

// A temporary name holds the page's name while the whole fits in a folder entry (255 bytes).
constexpr std::size_t MaxNameInTemporary = 200;

// Creates ".NAME.lumivert-XXXXXX" beside target (".lumivert-XXXXXX" for a very long NAME),
// target being relative to folder, exclusively and never through a link, with the mode a new file
// of that name would get (0666 less the umask). Returns the open descriptor, or -1.
int create_temporary(int folder_fd, const std::string& target, std::string& temporary) {
  const std::string folder = folder_of(target);
  std::string base = target.substr(folder.size());
  if (base.size() > MaxNameInTemporary) base.clear();
  for (int attempt = 0; attempt < TemporaryAttempts; ++attempt) {
    temporary = folder;
    if (!base.empty()) temporary.append(".").append(base);
    temporary.append(".lumivert-").append(random_suffix());
    const int fd = ::openat(folder_fd, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Opens the FIFO or device at name for writing without following a link there or creating or
// truncating anything: should a regular file have taken its place since it was looked at, -1
// with info telling so, and that file is replaced through a temporary file as any other.
int open_special(const std::string& name, struct stat& info) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) return fd;
  ::close(fd);
  return -1;
}

}  // namespace

// A regular file, or a name that does not exist yet, is replaced through a temporary file; a
// FIFO or a device (/dev/stdout too) is written directly, as replacing it would break what
// reads it.
std::optional<OutputFile> OutputFile::create(const std::string& name, LinkUse links) {
  struct stat info {};
  const bool exists =
      (links == LinkUse::Follow ? ::stat(name.c_str(), &info) : ::lstat(name.c_str(), &info)) == 0;
  // A link that leads nowhere yet is followed to where it points; one that cannot be followed (a
  // loop, a folder it may not pass) is no place to write.
  if (!exists && errno != ENOENT && links == LinkUse::Follow && ::lstat(name.c_str(), &info) == 0 &&
      S_ISLNK(info.st_mode)) {
    return std::nullopt;
  }
  bool regular = exists && S_ISREG(info.st_mode);
  const bool is_link = exists && S_ISLNK(info.st_mode);  // never with LinkUse::Follow
  if (is_link && links == LinkUse::Refuse) {
    errno = ELOOP;
    return std::nullopt;
  }
  if (exists && !regular && !is_link) {
    if (links != LinkUse::Refuse) {
      File file = open_file(name, "w");
      if (!file) return std::nullopt;
      return OutputFile(std::move(file), name);
    }
    const int fd = open_special(name, info);
    if (fd >= 0) {
      File file(::fdopen(fd, "w"));
      if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return std::nullopt;
      }
      return OutputFile(std::move(file), name);
    }
    if (!S_ISREG(info.st_mode)) return std::nullopt;  // errno tells why it failed
    regular = true;
  }
  std::string target = name;
  if (links == LinkUse::Follow) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        exists ? ::realpath(name.c_str(), nullptr) : nullptr, &std::free);
    target = resolved ? std::string(resolved.get()) : follow_links(name);
  }
  std::string temporary;
  const int fd = create_temporary(AT_FDCWD, target, temporary);
  if (fd < 0) return std::nullopt;
  if (regular) ::fchmod(fd, info.st_mode & 07777);  // an existing page keeps its permissions
  File file(::fdopen(fd, "w"));
  if (!file) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    errno = error;
    return std::nullopt;
  }
  OutputFile output(std::move(file), name);
  output.temporary_ = std::move(temporary);
  output.target_ = std::move(target);
  return output;
}

std::optional<OutputFile> OutputFile::create_in(int folder, const std::string& name,
                                                std::string shown_name, std::optional<mode_t> mode,
                                                std::span<const FileMark> marks) {
  if (name.empty() || name.find('/') != std::string::npos) {
    errno = EINVAL;
    return std::nullopt;
  }
  std::string temporary;
  const int fd = create_temporary(folder, name, temporary);
  if (fd < 0) return std::nullopt;
  if (mode) ::fchmod(fd, *mode & 07777);
  for (const FileMark& mark : marks) {
    const std::string attribute(mark.name);
    ::fsetxattr(fd, attribute.c_str(), mark.value.data(), mark.value.size(), 0);
  }
  File file(::fdopen(fd, "w"));
  if (!file) {
    const int error = errno;
    ::close(fd);
    ::unlinkat(folder, temporary.c_str(), 0);
    errno = error;
    return std::nullopt;
  }
  OutputFile output(std::move(file), std::move(shown_name));
  output.folder_ = folder;
  output.temporary_ = std::move(temporary);
  output.target_ = name;
  return output;
}

OutputFile OutputFile::standard_output() {
  return OutputFile(File(stdout), "(standard output)");
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::move(other.file_)),
      name_(std::move(other.name_)),
      folder_(other.folder_),
      temporary_(std::exchange(other.temporary_, {})),
      target_(std::move(other.target_)),
      error_(other.error_) {}

OutputFile::~OutputFile() {
  abandon();
}

bool OutputFile::write(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) == bytes.size()) return true;
  keep_error();
  return false;
}

bool OutputFile::close() {
  std::FILE* file = file_.release();
  if (file == nullptr) return false;
  bool written = std::fflush(file) == 0 && std::ferror(file) == 0;
  if (!written) keep_error();
  if (file == stdout) return written;
  if (std::fclose(file) != 0 && written) {
    keep_error();
    written = false;
  }
  if (temporary_.empty()) return written;
  const bool placed =
      written && ::renameat(folder_, temporary_.c_str(), folder_, target_.c_str()) == 0;
  if (!placed) {
    if (written) keep_error();
    ::unlinkat(folder_, temporary_.c_str(), 0);
  }
  temporary_.clear();
  return placed;
}

void OutputFile::keep_error() {
  // A stream whose error flag was set by an earlier write may leave errno unset.
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

void OutputFile::abandon() {
  file_.reset();
  if (!temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
  temporary_.clear();
}

}  // namespace lumivert
