// Inputs of the forms that read folders others may write to (the batch form, mail mode): opened
// without following a symbolic link, without waiting, and only when they are the regular file
// that was found.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/file.h"

namespace lumivert {

// A file as the system knows it, whatever its name: the device and inode stat gives.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

FileId id_of(const struct stat& info);

// Why an input was not opened.
enum class InputProblem {
  None,
  CannotOpen,  // missing, unreadable: the system's refusal
  Link,        // a symbolic link stands at its name
  NotRegular,  // a FIFO, a device, a folder
  Replaced,    // another file than the one found stands at its name now
};

struct OpenedInput {
  File file;            // open for reading when problem is None
  struct stat info {};  // what fstat says of it then
  InputProblem problem = InputProblem::CannotOpen;
};

// Opens name, relative to folder (an open folder, or AT_FDCWD), for reading: never through a
// symbolic link at its end, never waiting (a FIFO is refused, not waited on), only a regular file,
// and with expected only that very file. A device is not even opened.
OpenedInput open_input(int folder, const std::string& name,
                       const std::optional<FileId>& expected = std::nullopt);

// What a message adds after the input's name: ": it is a symbolic link"; empty for a refusal of
// the system's own.
std::string_view problem_tail(InputProblem problem);

}  // namespace lumivert
