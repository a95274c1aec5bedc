// Gateway mode: one page for a web server, on standard output.
#include "run/gateway.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "html/frame.h"
#include "run/command_line.h"
#include "run/convert.h"

namespace lumivert {
namespace {

// Opens name for reading, but not a folder, which the C library would open as well.
std::FILE* open_unless_folder(const char* name) {
  std::FILE* file = std::fopen(name, "r");
  struct stat info {};
  if (file != nullptr && ::fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

// The next line of the gate file, line end included, whole however long; "\r\n" counts as "\n"
// and a NUL ends the line's content. False when nothing is left.
bool read_gate_line(std::FILE* gate, std::string& line) {
  line.clear();
  bool cut = false;
  int c;
  while ((c = std::fgetc(gate)) != EOF) {
    if (c == '\0') cut = true;
    if (c == '\n' && !cut && !line.empty() && line.back() == '\r') line.pop_back();
    if (!cut) line.push_back(static_cast<char>(c));
    if (c == '\n') return true;
  }
  return !line.empty() || cut;
}

}  // namespace

std::FILE* open_gate_file() {
  return open_unless_folder(GateFileName);
}

int run_gateway_mode(RunState& state, std::FILE* gate, Console& console) {
  say(console, text::GatewayHeader);
  std::FILE* input = open_unless_folder(GatewayInputName);
  if (input == nullptr) {
    say(console, text::GatewayInputError);
    return 0;
  }
  std::string body_line;
  std::string closing_line;
  PageTarget target;
  target.output = stdout;
  target.name = "(standard output)";
  target.body_line = read_gate_line(gate, body_line) ? std::string_view(body_line) : DefaultBodyLine;
  target.closing_line =
      read_gate_line(gate, closing_line) ? std::string_view(closing_line) : DefaultClosingLine;
  target.address_section = false;

  const RunOptions options;  // the command line is not read in gateway mode
  const FileOutcome outcome =
      convert_stream(state, options, false, input, GatewayInputName, target, console);
  std::fclose(input);
  const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (outcome == FileOutcome::Failed) return 0;
  if (!written) {
    // The reader went away or the write failed: keep the input, so the request is not lost.
    say(Console{stderr}, text::WriteOutputError, target.name);
    return 0;
  }
  std::remove(GatewayInputName);
  return 1;
}

}  // namespace lumivert
