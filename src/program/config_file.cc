// The user's configuration file.
#include "program/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

namespace lumivert {
namespace {

constexpr std::string_view FileBelowConfigHome = "/lumivert/options";
constexpr std::string_view ConfigHomeBelowHome = "/.config";
constexpr std::string_view WhiteSpace = " \t\r\f\v";

std::string_view trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(WhiteSpace);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(WhiteSpace) - first + 1);
}

// The whole of a regular file; nullopt when it cannot be read. Opened without waiting, so a FIFO
// at the name is found out and never read.
std::optional<std::string> read_regular_file(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

void apply_config_file(const ConfigFile& file, RunOptions& options) {
  if (file.state == ConfigState::Unreadable) {
    options.error = CommandLineError::ConfigUnreadable;
    options.error_source = file.path;
    return;
  }
  for (const ConfigOption& option : file.options) {
    apply_config_option(option.text, options);
    if (options.error != CommandLineError::None) {
      options.error_source = file.path + ":" + std::to_string(option.line);
      return;
    }
  }
}

}  // namespace

std::string config_file_path(const char* config_home, const char* home) {
  if (config_home != nullptr && config_home[0] == '/') {
    return std::string(config_home).append(FileBelowConfigHome);
  }
  if (home == nullptr || home[0] == '\0') return {};
  return std::string(home).append(ConfigHomeBelowHome).append(FileBelowConfigHome);
}

bool ConfigFile::has_html5() const {
  return std::any_of(options.begin(), options.end(),
                     [](const ConfigOption& option) { return option.text == "--html5"; });
}

ConfigFile read_config_file(std::string path) {
  ConfigFile file;
  file.path = std::move(path);
  if (file.path.empty()) return file;
  const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // A missing file, or a missing folder on the way (or a file where a folder should be).
    if (errno != ENOENT && errno != ENOTDIR) file.state = ConfigState::Unreadable;
    return file;
  }
  const std::optional<std::string> text = read_regular_file(fd);
  ::close(fd);
  if (!text) {
    file.state = ConfigState::Unreadable;
    return file;
  }
  file.state = ConfigState::Read;
  unsigned number = 0;
  for (std::size_t start = 0; start < text->size();) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    ++number;
    const std::string_view line = trimmed(std::string_view(*text).substr(start, end - start));
    if (!line.empty() && line[0] != '#')
      file.options.push_back(ConfigOption{std::string(line), number});
    start = end + 1;
  }
  return file;
}

RunOptions read_run_options(int argc, const char* const* argv) {
  RunOptions command_line;
  parse_command_line(argc, argv, command_line);
  const bool usage_only =
      !command_line.page.mail && (command_line.show_usage || !command_line.has_input);
  if (command_line.no_config || command_line.action != Action::Convert ||
      (usage_only && !command_line.long_option_given)) {
    return command_line;
  }
  const ConfigFile file =
      read_config_file(config_file_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
  if (file.state == ConfigState::Missing) return command_line;
  // A run that names no long option is changed only by a file that asks for the modern page; a
  // file that cannot be read is then passed over too, as it might not.
  if (!command_line.long_option_given && (file.state != ConfigState::Read || !file.has_html5())) {
    return command_line;
  }
  RunOptions options;
  apply_config_file(file, options);
  parse_command_line(argc, argv, options);
  return options;
}

}  // namespace lumivert
