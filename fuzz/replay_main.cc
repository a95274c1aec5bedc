// Stands in for libFuzzer where it is missing: runs the target once on every file named on the
// command line, and on every file of every folder named there, in name order. A check that fails
// inside the target aborts, so the process fails; an empty corpus fails too.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The input being replayed, named on standard error if the target aborts on it.
std::string current_input;

extern "C" void name_current_input(int) {
  constexpr char Head[] = "while replaying ";
  [[maybe_unused]] ssize_t ignored = ::write(2, Head, sizeof Head - 1);
  ignored = ::write(2, current_input.data(), current_input.size());
  ignored = ::write(2, "\n", 1);
  std::signal(SIGABRT, SIG_DFL);
}

bool read_whole_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes.clear();
  std::uint8_t buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

std::vector<std::filesystem::path> inputs_named_by(const char* argument) {
  const std::filesystem::path path = argument;
  std::vector<std::filesystem::path> inputs;
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) {
    inputs.push_back(path);
    return inputs;
  }
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t replayed = 0;
  std::vector<std::uint8_t> bytes;
  std::signal(SIGABRT, name_current_input);
  for (int i = 1; i < argc; ++i) {
    for (const std::filesystem::path& input : inputs_named_by(argv[i])) {
      if (!read_whole_file(input, bytes)) {
        std::fprintf(stderr, "cannot read %s\n", input.c_str());
        return 1;
      }
      current_input = input.string();
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++replayed;
    }
  }
  std::fprintf(stderr, "replayed %zu inputs\n", replayed);
  return replayed > 0 ? 0 : 1;
}
