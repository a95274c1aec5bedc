#include "common/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace lumivert {
namespace {

// What a stream holds, or nullopt for no stream.
std::optional<std::string> contents(const File& file) {
  if (!file) return std::nullopt;
  std::string text;
  for (int c; (c = std::fgetc(file.get())) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

// A folder "base" with files, a subfolder, and links that stay inside it or lead out of it, to
// "outside" beside it and to the same place by an absolute name.
class OpenBeneath : public ::testing::TestWithParam<Resolve> {
 protected:
  void SetUp() override {
    for (const char* folder : {"base", "base/pics", "base/pics/deep", "outside"}) {
      ASSERT_EQ(::mkdir(dir_.file(folder).c_str(), 0755), 0) << folder;
    }
    testing::write_file(dir_.file("base/logo.gif"), "inside");
    testing::write_file(dir_.file("base/pics/deep/logo.gif"), "deep");
    testing::write_file(dir_.file("outside/secret.gif"), "secret");
    ASSERT_EQ(::mkdir(dir_.file("base/folder.gif").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(dir_.file("base/fifo.gif").c_str(), 0644), 0);
    const std::pair<std::string, const char*> links[] = {
        {"../outside/secret.gif", "base/up.gif"},
        {dir_.file("outside/secret.gif"), "base/absolute.gif"},
        {"logo.gif", "base/inner.gif"},
        {"../outside", "base/out"},
        {"pics", "base/in"},
        {"/dev/zero", "base/zero.gif"},
    };
    for (const auto& [target, name] : links) {
      ASSERT_EQ(::symlink(target.c_str(), dir_.file(name).c_str()), 0) << name;
    }
    base_ = open_folder(dir_.file("base"));
    ASSERT_TRUE(base_);
  }

  std::optional<std::string> read(std::string_view name) const {
    return contents(open_beneath(base_.get(), name, GetParam()));
  }

  testing::ScopedTempDir dir_;
  Descriptor base_;
};

TEST_P(OpenBeneath, OnlyRegularFilesReachedWithoutLinks) {
  struct Case {
    std::string_view name;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"logo.gif", "inside"},
      {"pics/deep/logo.gif", "deep"},
      {"./pics//deep/./logo.gif", "deep"},
      // Links are refused, wherever they point and wherever they stand in the name.
      {"up.gif", std::nullopt},
      {"absolute.gif", std::nullopt},
      {"inner.gif", std::nullopt},
      {"out/secret.gif", std::nullopt},
      {"in/deep/logo.gif", std::nullopt},
      {"zero.gif", std::nullopt},
      // Names that leave the folder, or name nothing.
      {"../outside/secret.gif", std::nullopt},
      {"pics/../logo.gif", std::nullopt},
      {"..", std::nullopt},
      {"", std::nullopt},
      {"missing.gif", std::nullopt},
      {"logo.gif/", std::nullopt},
      {std::string_view("logo.gif\0.png", 13), std::nullopt},
      // No regular file.
      {"folder.gif", std::nullopt},
      {"pics", std::nullopt},
      {".", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.name), c.expected) << c.name;
  // An absolute name is refused even when it names a file inside the folder.
  EXPECT_EQ(read(dir_.file("base/logo.gif")), std::nullopt);
}

TEST_P(OpenBeneath, FifoIsNotOpenedAndDoesNotHang) {
  auto result = std::async(std::launch::async, [this] { return read("fifo.gif"); });
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the open waits on a FIFO";
    // Give the waiting open a writer, so the test can finish.
    const int writer = ::open(dir_.file("base/fifo.gif").c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  EXPECT_EQ(result.get(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Resolving, OpenBeneath,
                         ::testing::Values(Resolve::Kernel, Resolve::ComponentByComponent),
                         [](const auto& param) {
                           return param.param == Resolve::Kernel ? "Kernel"
                                                                 : "ComponentByComponent";
                         });

TEST(FileFolder, OpensAsGivenBeneathOrNothing) {
  const testing::ScopedTempDir dir;
  ASSERT_EQ(::mkdir(dir.file("base").c_str(), 0755), 0);
  testing::write_file(dir.file("base/logo.gif"), "inside");
  testing::write_file(dir.file("secret.gif"), "secret");
  ASSERT_EQ(::symlink("../secret.gif", dir.file("base/up.gif").c_str()), 0);

  const FileFolder as_given;
  EXPECT_EQ(contents(as_given.open(dir.file("base/up.gif"))), "secret");
  const FileFolder base = FileFolder::beneath(dir.file("base"));
  EXPECT_EQ(contents(base.open("logo.gif")), "inside");
  EXPECT_EQ(contents(base.open("up.gif")), std::nullopt);
  EXPECT_EQ(contents(base.open(dir.file("secret.gif"))), std::nullopt);
  // A folder that cannot be opened keeps every file out, rather than letting names through.
  const FileFolder missing = FileFolder::beneath(dir.file("missing"));
  EXPECT_EQ(contents(missing.open(dir.file("secret.gif"))), std::nullopt);
  EXPECT_EQ(contents(missing.open("secret.gif")), std::nullopt);
  EXPECT_EQ(contents(FileFolder::none().open(dir.file("base/logo.gif"))), std::nullopt);
}

}  // namespace
}  // namespace lumivert
