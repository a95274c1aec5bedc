// Gateway mode: one page for a web server, on standard output.
#include "program/gateway.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/file.h"
#include "engine/engine.h"
#include "program/command_line.h"
#include "program/convert_file.h"
#include "program/output_file.h"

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
  // A web server's CGI sets GATEWAY_INTERFACE for every script it runs; a gate file left in a
  // folder must not turn a user's own runs there into gateway runs, which delete lumivert.txt.
  if (std::getenv("GATEWAY_INTERFACE") == nullptr) return nullptr;
  // Only a regular file, or a link to one, is a gate file. A FIFO must never be opened: opening
  // one for reading waits for a writer. stat says what the name is without opening it, and
  // O_NONBLOCK keeps open from waiting should the name be replaced in between; fstat then checks
  // what was really opened.
  struct stat info {};
  if (::stat(GateFileName, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  const int fd = ::open(GateFileName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* gate = ::fdopen(fd, "r");
  if (gate == nullptr) ::close(fd);
  return gate;
}

int run_gateway_mode(RunState& state, std::FILE* gate, const RunOptions& options,
                     Console& console) {
  const File input(open_unless_folder(GatewayInputName));
  if (!input) {
    say(console, options.page.html5() ? text::ModernGatewayHeader : text::GatewayHeader);
    say(console, text::GatewayInputError);
    return 0;
  }
  std::string body_line;
  std::string closing_line;
  PageOptions page = options.page;
  if (read_gate_line(gate, body_line)) page.body_line = body_line;
  if (read_gate_line(gate, closing_line)) page.closing_line = closing_line;

  OutputFile output = OutputFile::standard_output();
  std::vector<Message> messages;
  // The header names the document's character set, so it is written once the document is read.
  StreamSink sink(output.stream(), page, &console, messages, true);
  Scratch& scratch = *state.scratch;
  if (!read_document_for(page, input.get(), scratch.document)) {
    const int code_page = page.html5() ? 1208 : run_code_page(page, state.settings);
    sink.say_read_error(code_page, !state.settings.locale.code_page.has_value(), GatewayInputName);
    output.close();
    return 0;
  }
  const Source source{scratch.document.text(), GatewayInputName, {}};
  const Outcome outcome = convert_document(page, state.settings, source, scratch, sink.sink());
  if (!sink.begun) sink.say_unbegun(outcome, GatewayInputName);
  if (outcome.status == Status::BadEncoding) {
    output.close();
    return 0;
  }
  // When the reader went away or the write failed, the input is kept, so the request is not lost.
  if (!close_reporting(output, console)) return 0;
  std::remove(GatewayInputName);
  return 1;
}

}  // namespace lumivert
