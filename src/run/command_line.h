// The command line: switches and names.
#pragma once

#include <optional>
#include <string>

namespace lumivert {

struct RunOptions {
  bool show_usage = false;              // /?
  bool address_section = false;         // /a
  bool start_webexplorer = false;       // /e
  bool mail_mode = false;               // /m
  bool start_netscape = false;          // /n
  bool force_cp850 = false;             // /p
  bool force_cp866 = false;             // /r
  bool smart_anchors = false;           // /s
  std::optional<int> forced_code_page;  // 850 or 866: the later of /p and /r
  bool has_input = false;
  bool has_output = false;
  std::string input_name;
  std::string output_name;      // replaces the derived name when set
  bool too_many_names = false;  // a third name was given
};

// Reads the arguments after the program's own path into options. A switch is "/x" holding no
// other "/" and no ".", or "-x" longer than one character; any other argument is a name.
void parse_command_line(int argc, const char* const* argv, RunOptions& options);

}  // namespace lumivert
