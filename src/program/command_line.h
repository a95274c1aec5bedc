// The command line: switches and names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/page_options.h"

namespace lumivert {

// What makes a command line unusable; nothing is read or written then.
enum class CommandLineError {
  None,
  UnknownOption,   // a long option the program does not know, or its value missing or extra
  UnknownCharset,  // --charset names no character set the program knows
  BadLanguage,     // --lang names no language tag
  NeedsHtml5,      // an option that shapes only the modern page, without --html5
  NeedsBatch,      // an option of the batch form, without --batch or --output-dir
  MailInBatch,     // mail mode (/m) in the batch form
  BadJobs,         // --jobs is not a whole number from 1 to MaxJobs
  NoInput,         // the batch form without any input
  BatchInGateway,  // --batch or --output-dir on a gateway's command line
  EmptyOutputDir,  // --output-dir= without a folder's name
  // The configuration file's own: error_source names the file and line.
  NotLongOption,     // a line of the configuration file that is no long option
  NotForConfigFile,  // an option that only the command line may give (--batch, --help, ...)
  ConfigUnreadable,  // the configuration file exists but cannot be read; error_source names it
};

// What the command line asks for instead of a conversion.
enum class Action {
  Convert,  // the usual run
  Help,     // --help: the usage text and every long option
  Version,  // --version: the program's name and version
};

// The most worker threads --jobs may ask for.
constexpr unsigned MaxJobs = 1024;

struct RunOptions {
  PageOptions page;                 // what shapes each page
  bool gateway = false;             // read as a gateway's: long options only
  bool show_usage = false;          // /?
  Action action = Action::Convert;  // the first of --help and --version given
  bool long_option_given = false;   // the command line names a long option
  bool no_config = false;           // --no-config: the configuration file is not read
  bool start_webexplorer = false;   // /e
  bool start_netscape = false;      // /n
  std::string modern_only_option;   // the first option given that needs --html5 ("--css")
  // The batch form: many inputs, each converted as a single run would.
  bool batch = false;                     // --batch or --output-dir
  std::string output_dir;                 // --output-dir=DIR; empty: pages beside their inputs
  std::vector<std::string> includes;      // --include=GLOB, in the order given; none: documents
  std::optional<std::string> files_from;  // --files-from=FILE ("-": standard input)
  bool null_separated = false;            // --null: --files-from's names end in NUL, not newline
  unsigned jobs = 0;                      // --jobs=N; 0: one per processor
  bool update = false;                    // --update: keep pages newer than their inputs
  bool quiet = false;                     // --quiet: no progress line, no summary
  bool index = false;                     // --index: an index.html in every folder of pages
  bool force = false;                     // --force: replace files that are no pages of ours
  std::string batch_only_option;          // the first option given that needs the batch form
  std::vector<std::string> names;         // every name, in the order given
  bool has_input = false;
  bool has_output = false;
  std::string input_name;
  std::string output_name;                          // replaces the derived name when set
  bool too_many_names = false;                      // a third name was given
  CommandLineError error = CommandLineError::None;  // the first one found
  std::string error_argument;                       // the option or character set name of the error
  // Where an error of the configuration file lies: "FILE:LINE", or for ConfigUnreadable the
  // file's name; empty for the command line's errors.
  std::string error_source;
};

// Reads the arguments after the program's own path into options. A long option is "--name" or
// "--name=value"; a switch is "/x" holding no other "/" and no ".", or "-x" longer than one
// character; any other argument is a name.
void parse_command_line(int argc, const char* const* argv, RunOptions& options);

// Applies one option of the configuration file (a line trimmed of white space, neither blank nor
// a comment) to options, before the command line is read into the same options. A line that is
// no long option, or an option that only the command line may give, is an error; the caller
// names the line in error_source. An option of the modern page or of the batch form that the
// run turns out not to take is left aside, where on the command line it would be refused.
void apply_config_option(std::string_view line, RunOptions& options);

// A gateway's command line: its long options alone shape the page; names and switches are the
// gateway's own and are ignored.
void parse_gateway_command_line(int argc, const char* const* argv, RunOptions& options);

}  // namespace lumivert
