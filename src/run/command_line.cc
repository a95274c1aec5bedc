// The command line: long options, switches and names.
#include "run/command_line.h"

#include <array>
#include <optional>
#include <string_view>

#include "html/code_page.h"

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
      options.forced_charset = "CP850";
      break;
    case 'r':
      options.force_cp866 = true;
      options.forced_code_page = 866;
      options.forced_charset = "CP866";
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

// --- Long options ---

enum class LongOption { Charset, Help, Html5, Title, Css, NoStyle, Fragment, Lang, Toc };

struct LongOptionRow {
  std::string_view name;  // as written after "--"; case matters
  bool takes_value;       // "--name=value"; otherwise "--name" alone
  LongOption option;
  bool needs_html5;  // shapes only the modern page, so without --html5 it is refused
};

constexpr std::array<LongOptionRow, 9> LongOptions{{
    {"charset", true, LongOption::Charset, false},
    {"help", false, LongOption::Help, false},
    {"html5", false, LongOption::Html5, false},
    {"title", true, LongOption::Title, false},
    {"css", true, LongOption::Css, true},
    {"no-style", false, LongOption::NoStyle, true},
    {"fragment", false, LongOption::Fragment, true},
    {"lang", true, LongOption::Lang, true},
    {"toc", false, LongOption::Toc, true},
}};

constexpr bool is_alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A language tag as pages write them: "en", "pt-BR", "sr-Latn-RS", "de-CH-1996": subtags of 1 to
// 8 letters and digits joined by "-", the first of 2 to 8 letters.
bool is_language_tag(std::string_view tag) {
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const std::size_t dash = tag.find('-', start);
    const std::string_view subtag =
        tag.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    if (subtag.empty() || subtag.size() > 8) return false;
    for (const char c : subtag) {
      if (!is_alphanumeric(c) || (first && c >= '0' && c <= '9')) return false;
    }
    if (first && subtag.size() < 2) return false;
    if (dash == std::string_view::npos) return true;
    start = dash + 1;
  }
}

void note_error(RunOptions& options, CommandLineError error, std::string_view argument) {
  if (options.error != CommandLineError::None) return;
  options.error = error;
  options.error_argument = argument;
}

// "--charset=UTF-8" sets the code page; "--charset UTF-8" and "--charset" alone are unknown.
void apply_long_option(std::string_view arg, RunOptions& options) {
  const std::string_view body = arg.substr(2);
  const std::size_t equals = body.find('=');
  const bool has_value = equals != std::string_view::npos;
  const std::string_view name = body.substr(0, equals);
  const std::string_view value = has_value ? body.substr(equals + 1) : std::string_view();
  for (const LongOptionRow& row : LongOptions) {
    if (row.name != name || row.takes_value != has_value) continue;
    switch (row.option) {
      case LongOption::Charset:
        // Like /p and /r, and the later of them wins; unlike them it leaves the language alone.
        if (const std::optional<int> code_page = code_page_from_option(value)) {
          options.forced_code_page = code_page;
          options.forced_charset = iconv_name_from_option(value);
        } else {
          note_error(options, CommandLineError::UnknownCharset, value);
        }
        return;
      case LongOption::Help:
        return;  // names no input, so the usage text shows unless an input is named
      case LongOption::Html5: options.html5 = true; return;
      case LongOption::Title: options.title = std::string(value); return;
      case LongOption::Css: options.css.emplace_back(value); break;
      case LongOption::NoStyle: options.no_style = true; break;
      case LongOption::Fragment: options.fragment = true; break;
      case LongOption::Toc: options.toc = true; break;
      case LongOption::Lang:
        if (!is_language_tag(value)) {
          note_error(options, CommandLineError::BadLanguage, value);
          return;
        }
        options.lang = value;
        break;
    }
    if (row.needs_html5 && options.modern_only_option.empty()) {
      options.modern_only_option = std::string("--").append(name);
    }
    return;
  }
  note_error(options, CommandLineError::UnknownOption, arg);
}

}  // namespace

void parse_command_line(int argc, const char* const* argv, RunOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.size() > 2 && arg.starts_with("--")) {
      apply_long_option(arg, options);
    } else if (is_switch(arg)) {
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
  if (!options.html5 && !options.modern_only_option.empty()) {
    note_error(options, CommandLineError::NeedsHtml5, options.modern_only_option);
  }
}

}  // namespace lumivert
