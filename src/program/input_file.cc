// Inputs opened without following links or waiting.
#include "program/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "program/console.h"

namespace lumivert {
namespace {

constexpr int InputFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

}  // namespace

FileId id_of(const struct stat& info) {
  return FileId{info.st_dev, info.st_ino};
}

// The type is looked at before the open, so a device is never opened, and again on the open
// descriptor, which is what counts: the name may have changed in between.
OpenedInput open_input(int folder, const std::string& name, const std::optional<FileId>& expected) {
  OpenedInput input;
  if (name.empty() || name.find('\0') != std::string::npos) return input;
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return input;
  if (S_ISLNK(info.st_mode)) {
    input.problem = InputProblem::Link;
    return input;
  }
  if (!S_ISREG(info.st_mode)) {
    input.problem = InputProblem::NotRegular;
    return input;
  }
  const int fd = ::openat(folder, name.c_str(), InputFlags);
  if (fd < 0) {
    if (errno == ELOOP) input.problem = InputProblem::Link;
    return input;
  }
  Descriptor held(fd);
  if (::fstat(fd, &input.info) != 0) return input;
  if (!S_ISREG(input.info.st_mode)) {
    input.problem = InputProblem::NotRegular;
    return input;
  }
  if (expected && id_of(input.info) != *expected) {
    input.problem = InputProblem::Replaced;
    return input;
  }
  std::FILE* file = ::fdopen(fd, "r");
  if (file == nullptr) return input;
  held.release();
  input.file = File(file);
  input.problem = InputProblem::None;
  return input;
}

std::string_view problem_tail(InputProblem problem) {
  switch (problem) {
    case InputProblem::Link: return text::InputIsLinkTail;
    case InputProblem::NotRegular: return text::InputNotRegularTail;
    case InputProblem::Replaced: return text::InputReplacedTail;
    case InputProblem::None:
    case InputProblem::CannotOpen: return {};
  }
  return {};
}

}  // namespace lumivert
