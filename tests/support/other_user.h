// Test support: a second user, a co-writer of a shared folder. Only root can act as one; tests
// that need one skip without it.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace lumivert::testing {

// The user and group "nobody" on Debian and most other systems.
constexpr uid_t OtherUser = 65534;

inline bool can_act_as_other_user() {
  return ::geteuid() == 0;
}

// Runs command as OtherUser through setpriv, as an administrator would; its exit status, or -1.
inline int run_as_other_user(const std::vector<std::string>& command) {
  std::vector<std::string> words = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  words.insert(words.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A process of OtherUser (what setpriv --reuid=65534 --regid=65534 --clear-groups makes) that
// runs body(), a loop of system calls that allocates nothing, until it returns or the object
// goes. Everything body touches is made before the process starts.
class OtherUserProcess {
 public:
  template <typename Body>
  explicit OtherUserProcess(const Body& body) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(OtherUser, OtherUser, OtherUser) != 0 ||
          ::setresuid(OtherUser, OtherUser, OtherUser) != 0) {
        ::_exit(2);
      }
      body();
      ::_exit(0);
    }
  }
  ~OtherUserProcess() { stop(); }
  OtherUserProcess(const OtherUserProcess&) = delete;
  OtherUserProcess& operator=(const OtherUserProcess&) = delete;

  bool started() const { return pid_ > 0; }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace lumivert::testing
