// The command line: long options, switches and names.
#include "program/command_line.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "common/ascii.h"
#include "common/code_page.h"
#include "common/language.h"

namespace lumivert {
namespace {

// The switch letter decides; characters after it are ignored, so "/abc" is "/a".
void apply_switch(char letter, RunOptions& options) {
  switch (lower_ascii(letter)) {
    case '?': options.show_usage = true; break;
    case 'a': options.page.address_section = true; break;
    case 'e': options.start_webexplorer = true; break;
    case 'm': options.page.mail = true; break;
    case 'n': options.start_netscape = true; break;
    case 'p':
      options.page.force_cp850 = true;
      options.page.forced_code_page = 850;
      options.page.forced_charset = "CP850";
      break;
    case 'r':
      options.page.force_cp866 = true;
      options.page.forced_code_page = 866;
      options.page.forced_charset = "CP866";
      break;
    case 's': options.page.smart_anchors = true; break;
    default: break;  // unknown switches, and "/" alone, are ignored silently
  }
}

// "/a" and "-a" are switches; "/tmp/x" and "/notes.html" are names, as no switch holds a
// "/" or a ".".
bool is_switch(std::string_view arg) {
  if (!arg.empty() && arg[0] == '/') return arg.find_first_of("/.", 1) == std::string_view::npos;
  return arg.size() > 1 && arg[0] == '-';
}

// --- Long options ---

enum class LongOption {
  Charset,
  Help,
  Html5,
  Title,
  Css,
  NoStyle,
  Fragment,
  Lang,
  Toc,
  OutputDir,
  Batch,
  Include,
  FilesFrom,
  Null,
  Jobs,
  Update,
  Quiet,
  Index,
  NoConfig,
  Version,
  Force,
};

// Which form of the program an option belongs to besides the single-file one.
enum class Needs { Nothing, Html5, Batch };

struct LongOptionRow {
  std::string_view name;  // as written after "--"; case matters
  bool takes_value;       // "--name=value"; otherwise "--name" alone
  LongOption option;
  // Html5: shapes only the modern page; Batch: steers only the batch form. Without --html5, or
  // without --batch or --output-dir, such an option is refused.
  Needs needs;
  // Whether the configuration file may give it: not what chooses the form of the run or its
  // inputs, nor what only answers a question.
  bool in_config_file;
};

constexpr std::array<LongOptionRow, 21> LongOptions{{
    {"charset", true, LongOption::Charset, Needs::Nothing, true},
    {"help", false, LongOption::Help, Needs::Nothing, false},
    {"html5", false, LongOption::Html5, Needs::Nothing, true},
    {"title", true, LongOption::Title, Needs::Nothing, true},
    {"css", true, LongOption::Css, Needs::Html5, true},
    {"no-style", false, LongOption::NoStyle, Needs::Html5, true},
    {"fragment", false, LongOption::Fragment, Needs::Html5, true},
    {"lang", true, LongOption::Lang, Needs::Html5, true},
    {"toc", false, LongOption::Toc, Needs::Html5, true},
    {"output-dir", true, LongOption::OutputDir, Needs::Nothing, false},
    {"batch", false, LongOption::Batch, Needs::Nothing, false},
    {"include", true, LongOption::Include, Needs::Batch, true},
    {"files-from", true, LongOption::FilesFrom, Needs::Batch, false},
    {"null", false, LongOption::Null, Needs::Batch, true},
    {"jobs", true, LongOption::Jobs, Needs::Batch, true},
    {"update", false, LongOption::Update, Needs::Batch, true},
    {"quiet", false, LongOption::Quiet, Needs::Batch, true},
    {"index", false, LongOption::Index, Needs::Batch, true},
    {"no-config", false, LongOption::NoConfig, Needs::Nothing, false},
    {"version", false, LongOption::Version, Needs::Nothing, false},
    {"force", false, LongOption::Force, Needs::Batch, false},
}};

void note_error(RunOptions& options, CommandLineError error, std::string_view argument) {
  if (options.error != CommandLineError::None) return;
  options.error = error;
  options.error_argument = argument;
}

// "--jobs=4" -> 4; "--jobs=0", "--jobs=-1", "--jobs=4x" and "--jobs=" are refused.
std::optional<unsigned> parse_jobs(std::string_view value) {
  unsigned jobs = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), jobs);
  if (ec != std::errc{} || end != value.data() + value.size() || value.empty()) return {};
  if (jobs < 1 || jobs > MaxJobs) return {};
  return jobs;
}

// Where a long option comes from.
enum class Origin { CommandLine, ConfigFile };

// "--charset=UTF-8" sets the code page; "--charset UTF-8" and "--charset" alone are unknown.
void apply_long_option(std::string_view arg, RunOptions& options, Origin origin) {
  const std::string_view body = arg.substr(2);
  const std::size_t equals = body.find('=');
  const bool has_value = equals != std::string_view::npos;
  const std::string_view name = body.substr(0, equals);
  const std::string_view value = has_value ? body.substr(equals + 1) : std::string_view();
  for (const LongOptionRow& row : LongOptions) {
    if (row.name != name || row.takes_value != has_value) continue;
    if (origin == Origin::ConfigFile && !row.in_config_file) {
      note_error(options, CommandLineError::NotForConfigFile, arg);
      return;
    }
    switch (row.option) {
      case LongOption::Charset:
        // Like /p and /r, and the later of them wins; unlike them it leaves the language alone.
        if (const std::optional<int> code_page = code_page_from_option(value); !code_page) {
          note_error(options, CommandLineError::UnknownCharset, value);
        } else {
          options.page.forced_code_page = code_page;
          options.page.forced_charset = iconv_name_from_option(value);
        }
        return;
      case LongOption::Help:
        if (options.action == Action::Convert) options.action = Action::Help;
        return;
      case LongOption::Version:
        if (options.action == Action::Convert) options.action = Action::Version;
        return;
      case LongOption::NoConfig: options.no_config = true; return;
      case LongOption::Html5: options.page.profile = Profile::Html5; return;
      case LongOption::Title: options.page.title = std::string(value); return;
      case LongOption::Css: options.page.css.emplace_back(value); break;
      case LongOption::NoStyle: options.page.no_style = true; break;
      case LongOption::Fragment: options.page.fragment = true; break;
      case LongOption::Toc: options.page.toc = true; break;
      case LongOption::Lang:
        if (!is_language_tag(value)) {
          note_error(options, CommandLineError::BadLanguage, value);
          return;
        }
        options.page.lang = value;
        break;
      case LongOption::OutputDir:
        options.batch = true;
        options.output_dir = value;
        if (value.empty()) note_error(options, CommandLineError::EmptyOutputDir, arg);
        break;
      case LongOption::Batch: options.batch = true; break;
      case LongOption::Include: options.includes.emplace_back(value); break;
      case LongOption::FilesFrom: options.files_from = std::string(value); break;
      case LongOption::Null: options.null_separated = true; break;
      case LongOption::Update: options.update = true; break;
      case LongOption::Quiet: options.quiet = true; break;
      case LongOption::Index: options.index = true; break;
      case LongOption::Force: options.force = true; break;
      case LongOption::Jobs:
        if (const std::optional<unsigned> jobs = parse_jobs(value)) {
          options.jobs = *jobs;
        } else {
          note_error(options, CommandLineError::BadJobs, arg);
        }
        break;
    }
    // The configuration file's options of a form the run does not take are left aside.
    if (origin == Origin::ConfigFile) return;
    if (row.needs == Needs::Html5 && options.modern_only_option.empty()) {
      options.modern_only_option = std::string("--").append(name);
    }
    if (row.needs == Needs::Batch && options.batch_only_option.empty()) {
      options.batch_only_option = std::string("--").append(name);
    }
    return;
  }
  note_error(options, CommandLineError::UnknownOption, arg);
}

// The modern page's options and the batch form's that the configuration file gave a run of
// another form: the command line's own would have been refused.
void leave_aside_options_of_other_forms(RunOptions& options) {
  if (!options.page.html5() && options.modern_only_option.empty()) {
    PageOptions& page = options.page;
    page.css.clear();
    page.lang.clear();
    page.fragment = false;
    page.no_style = false;
    page.toc = false;
  }
  if (!options.batch && options.batch_only_option.empty()) {
    options.includes.clear();
    options.null_separated = false;
    options.jobs = 0;
    options.update = false;
    options.quiet = false;
    options.index = false;
  }
}

}  // namespace

void apply_config_option(std::string_view line, RunOptions& options) {
  if (line.size() > 2 && line.starts_with("--")) {
    apply_long_option(line, options, Origin::ConfigFile);
  } else {
    note_error(options, CommandLineError::NotLongOption, line);
  }
}

void parse_command_line(int argc, const char* const* argv, RunOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.size() > 2 && arg.starts_with("--")) {
      options.long_option_given = true;
      apply_long_option(arg, options, Origin::CommandLine);
    } else if (options.gateway) {
      continue;  // a gateway's input, output and switches are its own
    } else if (is_switch(arg)) {
      apply_switch(arg.size() > 1 ? arg[1] : '\0', options);
    } else if (options.names.emplace_back(arg); !options.has_input) {
      options.input_name = arg;
      options.has_input = true;
    } else if (!options.has_output) {
      options.output_name = arg;
      options.has_output = true;
    } else {
      options.too_many_names = true;
    }
  }
  if (!options.page.html5() && !options.modern_only_option.empty()) {
    note_error(options, CommandLineError::NeedsHtml5, options.modern_only_option);
  }
  if (!options.batch && !options.batch_only_option.empty()) {
    note_error(options, CommandLineError::NeedsBatch, options.batch_only_option);
  }
  if (options.batch && options.page.mail) note_error(options, CommandLineError::MailInBatch, "/m");
  if (options.batch && options.names.empty() && !options.files_from) {
    note_error(options, CommandLineError::NoInput, "");
  }
  leave_aside_options_of_other_forms(options);
  // A modern page of the batch form links up to its folder's index; a fragment has no place for
  // the link, and a single run makes no index.
  options.page.index_link =
      options.batch && options.index && options.page.html5() && !options.page.fragment;
}

void parse_gateway_command_line(int argc, const char* const* argv, RunOptions& options) {
  options.gateway = true;
  parse_command_line(argc, argv, options);
  if (options.batch) options.error = CommandLineError::BatchInGateway;
}

}  // namespace lumivert
