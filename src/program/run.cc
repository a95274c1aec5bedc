// Run control: mode selection, the command line and the file loop.
#include "program/run.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/batch.h"
#include "program/browser.h"
#include "program/command_line.h"
#include "program/config_file.h"
#include "program/console.h"
#include "program/convert_file.h"
#include "program/gateway.h"
#include "program/mail.h"
#include "program/run_state.h"

namespace lumivert {
namespace {

// The ini file lies beside the running executable; argv[0] stands in when /proc is missing.
std::string ini_path_for(const char* argv0) {
  std::string program;
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) break;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      program.assign(buffer.data(), static_cast<std::size_t>(length));
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  if (program.empty() && argv0 != nullptr) program = argv0;
  const std::size_t slash = program.rfind('/');
  if (slash == std::string::npos) return {};
  return program.substr(0, slash + 1) + "lumivert.ini";
}

void say_command_line_error(const Console& console, const RunOptions& options) {
  // An error of the configuration file names the file and line first: "FILE:3: ERROR: ...".
  if (!options.error_source.empty() && options.error != CommandLineError::ConfigUnreadable) {
    say(console, options.error_source, ":");
  }
  switch (options.error) {
    case CommandLineError::UnknownOption:
      say(console, text::UnknownOption, options.error_argument);
      say(console, text::Usage);
      return;
    case CommandLineError::UnknownCharset:
      say(console, text::UnknownCharset, options.error_argument);
      return;
    case CommandLineError::BadLanguage:
      say(console, text::BadLanguage, options.error_argument);
      return;
    case CommandLineError::NeedsHtml5:
      say(console, text::NeedsHtml5, options.error_argument);
      return;
    case CommandLineError::NeedsBatch:
      say(console, text::NeedsBatch, options.error_argument);
      return;
    case CommandLineError::MailInBatch: say(console, text::MailInBatch); return;
    case CommandLineError::BadJobs: say(console, text::BadJobs, options.error_argument); return;
    case CommandLineError::NoInput: say(console, text::NoInput); return;
    case CommandLineError::BatchInGateway: say(console, text::BatchInGateway); return;
    case CommandLineError::NotLongOption:
      say(console, text::NotLongOption, options.error_argument);
      return;
    case CommandLineError::NotForConfigFile:
      say(console, text::NotForConfigFile, options.error_argument);
      return;
    case CommandLineError::ConfigUnreadable:
      say(console, text::ConfigUnreadable, options.error_source);
      return;
    case CommandLineError::EmptyOutputDir: say(console, text::EmptyOutputDir); return;
    case CommandLineError::None: return;
  }
}

// A gateway run takes the page's options from the command line its script gives, and nothing
// else of it: the input, output and switches are fixed. A web server hands a script a query
// without "=" as arguments, so then the command line may be a stranger's and is not read.
RunOptions gateway_options(int argc, const char* const* argv) {
  RunOptions options;
  const char* query = std::getenv("QUERY_STRING");
  if (query != nullptr && *query != '\0' && std::strchr(query, '=') == nullptr) return options;
  parse_gateway_command_line(argc, argv, options);
  return options;
}

int run_ordinary_mode(RunState& state, const RunOptions& options, Console& console) {
  if (options.show_usage || !options.has_input) {
    say(console, text::Usage);
    return 0;
  }
  const FileRun run{state.settings, *state.scratch, &console};
  const std::optional<std::string> output_name =
      options.has_output ? std::optional<std::string>(options.output_name) : std::nullopt;
  const FileResult result =
      convert_file(run, options.page, options.input_name, output_name, Sharing::Own);
  if (result.status == FileStatus::Failed) return 0;
  if ((options.start_webexplorer || options.start_netscape) && result.output_is_file) {
    launch_browser(result.output_name);
  }
  return 1;
}

// The batch form's command line errors, and the single-file form's options of the batch form,
// are usage errors of the batch form: they go to standard error, with the status 2.
bool is_batch_usage_error(const RunOptions& options) {
  switch (options.error) {
    case CommandLineError::None: return false;
    case CommandLineError::NeedsBatch:
    case CommandLineError::MailInBatch:
    case CommandLineError::BadJobs:
    case CommandLineError::NoInput:
    case CommandLineError::BatchInGateway:
    case CommandLineError::EmptyOutputDir: return true;
    case CommandLineError::UnknownOption:
    case CommandLineError::UnknownCharset:
    case CommandLineError::BadLanguage:
    case CommandLineError::NeedsHtml5:
    case CommandLineError::NotLongOption:
    case CommandLineError::NotForConfigFile:
    case CommandLineError::ConfigUnreadable: return options.batch;
  }
  return true;
}

constexpr int BatchUsageStatus = 2;

// --help: the usage text as /? shows it, then every long option; --version: the program's name
// and the project's version. Both end the run as the usage text does, with 0.
int answer(Action action, const Console& console) {
  if (action == Action::Help) {
    say(console, text::Usage);
    say(console, text::LongOptionsHelp);
  } else {
    say(console, text::VersionHead, LUMIVERT_PROJECT_VERSION, "\n");
  }
  return 0;
}

}  // namespace

int run(int argc, const char* const* argv) {
  // A reader that goes away shows as a write error, not as a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  RunState state;
  state.settings.ini_path = ini_path_for(argc > 0 ? argv[0] : nullptr);
  state.settings.date = creation_date();
  // Asked once, before any thread starts: setlocale is not for threads.
  state.settings.locale = query_locale_code_page();
  Console console;

  // A gateway's command line and environment are a web server's: it never reads the user's
  // configuration file.
  if (std::FILE* gate = open_gate_file()) {
    const RunOptions options = gateway_options(argc, argv);
    int status = 0;
    if (options.error == CommandLineError::None) {
      status = run_gateway_mode(state, gate, options, console);
    } else {
      say(console, text::GatewayHeader);
      say_command_line_error(console, options);
    }
    std::fclose(gate);
    return status;
  }
  if (argc <= 1) say(console, text::Banner);
  const RunOptions options = read_run_options(argc, argv);
  if (options.action != Action::Convert) return answer(options.action, console);
  if (is_batch_usage_error(options)) {
    const Console errors{stderr, stderr};
    say_command_line_error(errors, options);
    if (options.error != CommandLineError::UnknownOption) say(errors, "\n");
    return BatchUsageStatus;
  }
  if (options.batch) return run_batch(state.settings, options);
  // A command line the program cannot follow is refused before anything is read or written.
  if (options.error != CommandLineError::None) {
    say_command_line_error(console, options);
    return 0;
  }
  // "lumivert *.txt" would convert the first file over the last one.
  if (options.too_many_names) {
    say(console, text::TooManyNames);
    return 0;
  }
  if (options.page.mail) return run_mail_mode(state, options, console);
  return run_ordinary_mode(state, options, console);
}

}  // namespace lumivert
