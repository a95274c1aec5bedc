// Mail mode in a folder others may write to: a mail swapped for a link to a private file, or for
// a FIFO, while the run goes on is never published and never waited on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/other_user.h"
#include "support/temp_dir.h"

namespace lumivert::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* Mail =
    "From alice@example.org Tue Mar  3 10:00:00 1998\n"
    "Subject: ferry timetable\n"
    "\n"
    "The new timetable starts on Monday.\n";
// A private mail box: it looks like a mail, so only the way it is opened keeps it out.
constexpr const char* PrivateMail =
    "From root@example.org Tue Mar  3 10:00:00 1998\n"
    "Subject: private\n"
    "\n"
    "SECRET-5d20aa\n";

// Swaps each mail in turn for a link to the private mail box, for a FIFO, and back, each by a
// rename, for at most Rounds rounds; everything it touches is made beforehand.
struct Swapper {
  static constexpr long Rounds = 2000000;
  std::vector<std::string> targets;
  std::string secret;
  std::string link;
  std::string fifo;
  std::string plain;

  void operator()() const {
    const std::string_view text = Mail;
    for (long round = 0; round < Rounds; ++round) {
      const char* target = targets[static_cast<std::size_t>(round) % targets.size()].c_str();
      if (::symlink(secret.c_str(), link.c_str()) == 0) ::rename(link.c_str(), target);
      if (::mkfifo(fifo.c_str(), 0644) == 0) ::rename(fifo.c_str(), target);
      const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        if (::write(fd, text.data(), text.size()) < 0) ::_exit(3);
        ::close(fd);
        ::rename(plain.c_str(), target);
      }
    }
  }
};

// Every page or list in folder that holds text, read without following a link.
std::vector<std::string> pages_holding(const std::string& folder, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string path = entry.path().string();
    if (!path.ends_with(".html") && !path.ends_with("mailindex")) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    std::string bytes(65536, '\0');
    const ssize_t got = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (bytes.find(text) != std::string::npos) found.push_back(path);
  }
  return found;
}

TEST(MailSafety, MailsSwappedWhileTheRunGoesOnAreNeverPublishedNorWaitedOn) {
  if (!can_act_as_other_user()) GTEST_SKIP() << "needs root to act as a second user";
  ScopedTempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  write_file(dir.file("mbox"), PrivateMail);
  ASSERT_EQ(::chmod(dir.file("mbox").c_str(), 0600), 0);
  const std::string mail = dir.file("mail");
  ASSERT_EQ(::mkdir(mail.c_str(), 0755), 0);
  Swapper swapper;
  for (int i = 0; i < 12; ++i) {
    const std::string name = mail + "/m" + std::to_string(i);
    write_file(name, Mail);
    ASSERT_EQ(::chown(name.c_str(), OtherUser, OtherUser), 0);
    swapper.targets.push_back(name);
  }
  ASSERT_EQ(::chown(mail.c_str(), OtherUser, OtherUser), 0);
  swapper.secret = dir.file("mbox");
  swapper.link = mail + "/.link";
  swapper.fifo = mail + "/.fifo";
  swapper.plain = mail + "/.plain";

  OtherUserProcess racer(swapper);
  ASSERT_TRUE(racer.started());
  for (int run = 0; run < 30; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ProgramRun mail_run;
    mail_run.cwd = mail;
    mail_run.args = {"/m"};
    mail_run.timeout_seconds = 30;
    const ProgramResult result = run_program(mail_run);
    ASSERT_FALSE(result.timed_out) << "the run waited on a FIFO";
    ASSERT_EQ(pages_holding(mail, "SECRET"), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace lumivert::testing
