// Golden pages: every folder under tests/golden holds a run of the program and what it must give.
//
//   args       one argument a line (may be missing: no arguments)
//   stdin      fed to standard input (optional)
//   in/        files copied into the fresh working folder before the run
//   stdout     the expected standard output, byte for byte
//   status     the expected exit status
//   out/       files the run must leave, byte for byte
//
// LUMIVERT_UPDATE_GOLDEN=1 rewrites stdout, status and the files already listed in out/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace lumivert::testing {
namespace {

namespace fs = std::filesystem;

const fs::path GoldenRoot = fs::path(LUMIVERT_SOURCE_DIR) / "tests" / "golden";

std::vector<std::string> golden_cases() {
  std::vector<std::string> names;
  if (!fs::exists(GoldenRoot)) return names;
  for (const auto& entry : fs::directory_iterator(GoldenRoot)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> read_args(const fs::path& file) {
  std::vector<std::string> args;
  if (!fs::exists(file)) return args;
  const std::string text = read_file(file.string());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, MatchesExpectedBytes) {
  const fs::path dir = GoldenRoot / GetParam();
  ScopedTempDir work;
  if (fs::exists(dir / "in")) {
    fs::copy(dir / "in", work.path(), fs::copy_options::recursive);
  }
  const std::string input = fs::exists(dir / "stdin") ? read_file((dir / "stdin").string()) : "";
  const ProgramResult result = run_in(work, read_args(dir / "args"), {}, input);

  const bool update = std::getenv("LUMIVERT_UPDATE_GOLDEN") != nullptr;
  if (update) {
    write_file((dir / "stdout").string(), result.out);
    write_file((dir / "status").string(), std::to_string(result.status) + "\n");
  }
  EXPECT_EQ(result.out, read_file((dir / "stdout").string()));
  EXPECT_EQ(std::to_string(result.status) + "\n", read_file((dir / "status").string()));
  if (!fs::exists(dir / "out")) return;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "out")) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), dir / "out");
    const fs::path produced = fs::path(work.path()) / relative;
    SCOPED_TRACE(relative.string());
    ASSERT_TRUE(fs::exists(produced)) << "missing " << relative;
    if (update) write_file(entry.path().string(), read_file(produced.string()));
    EXPECT_EQ(read_file(produced.string()), read_file(entry.path().string()));
  }
}

// A checkout without golden cases builds and passes.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Golden);

INSTANTIATE_TEST_SUITE_P(Pages, Golden, ::testing::ValuesIn(golden_cases()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });

}  // namespace
}  // namespace lumivert::testing
