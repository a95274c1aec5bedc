// The command line: switches and names.
#include "run/command_line.h"

#include <string_view>

namespace lumivert {
namespace {

constexpr char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The switch letter decides; characters after it are ignored, so "/abc" is "/a".
void apply_switch(char letter, RunOptions& options) {
  switch (lower_ascii(letter)) {
    case '?': options.show_usage = true; break;
    case 'a': options.address_section = true; break;
    case 'e': options.start_webexplorer = true; break;
    case 'm': options.mail_mode = true; break;
    case 'n': options.start_netscape = true; break;
    case 'p':
      options.force_cp850 = true;
      options.forced_code_page = 850;
      break;
    case 'r':
      options.force_cp866 = true;
      options.forced_code_page = 866;
      break;
    case 's': options.smart_anchors = true; break;
    default: break;  // unknown switches, and "/" alone, are ignored silently
  }
}

// "/a" and "-a" are switches; "/tmp/x" and "/notes.html" are names, as no switch holds a
// "/" or a ".".
bool is_switch(std::string_view arg) {
  if (arg.size() >= 1 && arg[0] == '/') return arg.find_first_of("/.", 1) == std::string_view::npos;
  return arg.size() > 1 && arg[0] == '-';
}

}  // namespace

void parse_command_line(int argc, const char* const* argv, RunOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (is_switch(arg)) {
      apply_switch(arg.size() > 1 ? arg[1] : '\0', options);
    } else if (!options.has_input) {
      options.input_name = arg;
      options.has_input = true;
    } else if (!options.has_output) {
      options.output_name = arg;
      options.has_output = true;
    } else {
      options.too_many_names = true;
    }
  }
}

}  // namespace lumivert
