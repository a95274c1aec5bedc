// The command line: switches and names.
#pragma once

#include <string>
#include <string_view>

namespace lumivert {

struct RunOptions {
  bool show_usage = false;         // /?
  bool address_section = false;    // /a
  bool start_webexplorer = false;  // /e
  bool mail_mode = false;          // /m
  bool start_netscape = false;     // /n
  bool force_cp850 = false;        // /p
  bool force_cp866 = false;        // /r
  bool smart_anchors = false;      // /s
  bool has_input = false;
  bool has_output = false;
  std::string input_name;
  std::string output_name;  // replaces the derived name when set; the last one given wins
};

// True when arg is a switch: "/x" holding no other "/", or "-x" longer than one character.
bool is_switch(std::string_view arg);

// Reads the arguments after the program's own path into options. /p and /r set code_page at
// once, so the later of the two decides it.
void parse_command_line(int argc, const char* const* argv, RunOptions& options, int& code_page);

}  // namespace lumivert
