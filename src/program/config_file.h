// The user's configuration file: long options that stand before every command line's, so a
// user's defaults need not be typed again.
#pragma once

#include <string>
#include <vector>

#include "program/command_line.h"

namespace lumivert {

// Where the configuration file is: $XDG_CONFIG_HOME/lumivert/options, or, when XDG_CONFIG_HOME
// is unset, empty or not an absolute path, $HOME/.config/lumivert/options. Empty when HOME is
// unset or empty too: there is none then.
std::string config_file_path(const char* config_home, const char* home);

struct ConfigOption {
  std::string text;  // the line, less the white space around it
  unsigned line;     // counted from 1
};

enum class ConfigState {
  Missing,     // no file there (nor the folders above it): nothing to read
  Read,        // options holds its options
  Unreadable,  // it is there but cannot be read, or is no regular file
};

struct ConfigFile {
  std::string path;
  ConfigState state = ConfigState::Missing;
  std::vector<ConfigOption> options;  // its lines but the blank ones and the comments

  // Whether a line of it is "--html5": only then does it change a run whose command line names
  // no long option.
  bool has_html5() const;
};

// Reads the configuration file at path (empty: none): one long option a line, white space around
// it trimmed, blank lines and lines beginning with "#" left out. Anything but a regular file
// (a folder, a FIFO, a device) is unreadable, and a run never waits on it.
ConfigFile read_config_file(std::string path);

// The run's options: the configuration file's, then the command line's, which thus win. The file
// is $XDG_CONFIG_HOME's or $HOME's (config_file_path), and is not read when the command line says
// --no-config, --help or --version, or only shows the usage text; it is read but left aside when
// the command line names no long option and the file does not hold --html5, so a classic run of
// an old script stays as it was. An error of the file is named "FILE:LINE" in error_source.
RunOptions read_run_options(int argc, const char* const* argv);

}  // namespace lumivert
