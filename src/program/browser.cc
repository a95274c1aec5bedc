// Opening a finished page in the desktop's browser.
#include "program/browser.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

// Hands a page to xdg-open in a child process, after making its name absolute against the current
// folder. The signal defaults must be in the spawn attributes before the child is started.
extern char** environ;

namespace lumivert {
namespace {

std::string absolute_path(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  std::vector<char> cwd(4096);
  // Doubles the buffer while the path does not fit; on another error the name is returned as
  // given.
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return name;
    cwd.resize(cwd.size() * 2);
  }
  std::string path(cwd.data());
  // In "/" this gives "/a.html", not "//a.html".
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path + name;
}

}  // namespace

void launch_browser(const std::string& page) {
  const std::string path = absolute_path(page);
  std::string program = "xdg-open";
  char* const argv[] = {program.data(), const_cast<char*>(path.c_str()), nullptr};

  // The run ignores SIGPIPE for itself; the opener gets the default back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Without this flag the signal set above would be ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  posix_spawnp(&child, program.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
}

}  // namespace lumivert
