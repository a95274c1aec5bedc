// The command line: switches and names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
};

// The most worker threads --jobs may ask for.
constexpr unsigned MaxJobs = 1024;

struct RunOptions {
  bool show_usage = false;              // /?
  bool address_section = false;         // /a
  bool start_webexplorer = false;       // /e
  bool mail_mode = false;               // /m
  bool start_netscape = false;          // /n
  bool force_cp850 = false;             // /p
  bool force_cp866 = false;             // /r
  bool smart_anchors = false;           // /s
  std::optional<int> forced_code_page;  // the later of /p (850), /r (866) and --charset
  std::string_view forced_charset;      // the same choice as an iconv name; empty: none
  // The modern page and its options.
  bool html5 = false;                // --html5
  bool fragment = false;             // --fragment: the body's content alone
  bool no_style = false;             // --no-style
  bool toc = false;                  // --toc: a table of contents after the first heading
  std::vector<std::string> css;      // --css=URL, in the order given
  std::optional<std::string> title;  // --title=TEXT (both profiles)
  std::string lang;                  // --lang=CODE; empty: from the language guess
  std::string modern_only_option;    // the first option given that needs --html5 ("--css")
  // The batch form: many inputs, each converted as a single run would.
  bool batch = false;                     // --batch or --output-dir
  std::string output_dir;                 // --output-dir=DIR; empty: pages beside their inputs
  std::vector<std::string> includes;      // --include=GLOB, in the order given; none: "*.txt"
  std::optional<std::string> files_from;  // --files-from=FILE ("-": standard input)
  bool null_separated = false;            // --null: --files-from's names end in NUL, not newline
  unsigned jobs = 0;                      // --jobs=N; 0: one per processor
  bool update = false;                    // --update: keep pages newer than their inputs
  bool quiet = false;                     // --quiet: no progress line, no summary
  std::string batch_only_option;          // the first option given that needs the batch form
  std::vector<std::string> names;         // every name, in the order given
  bool has_input = false;
  bool has_output = false;
  std::string input_name;
  std::string output_name;                          // replaces the derived name when set
  bool too_many_names = false;                      // a third name was given
  CommandLineError error = CommandLineError::None;  // the first one found
  std::string error_argument;                       // the option or character set name of the error
};

// A language tag as pages write them: "en", "pt-BR", "sr-Latn-RS", "de-CH-1996": subtags of 1 to
// 8 letters and digits joined by "-", the first of 2 to 8 letters.
bool is_language_tag(std::string_view tag);

// Reads the arguments after the program's own path into options. A long option is "--name" or
// "--name=value"; a switch is "/x" holding no other "/" and no ".", or "-x" longer than one
// character; any other argument is a name.
void parse_command_line(int argc, const char* const* argv, RunOptions& options);

}  // namespace lumivert
