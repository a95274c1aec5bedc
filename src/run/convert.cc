// The per-file pipeline: from an input file to its page.
#include "run/convert.h"

#include <sys/stat.h>

#include <charconv>
#include <optional>

#include "analysis/classify.h"
#include "analysis/line_reader.h"
#include "analysis/structure.h"
#include "html/code_page.h"
#include "html/entities.h"
#include "html/frame.h"
#include "html/render.h"
#include "run/output_file.h"

namespace lumivert {
namespace {

// "-" as an input or output name stands for standard input or output.
constexpr std::string_view StandardStreamName = "-";

constexpr char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::size_t final_component_start(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The index of the last "." of the final path component, or npos.
std::size_t extension_dot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < final_component_start(name))
    return std::string_view::npos;
  return dot;
}

// The code page forced by /p or /r, else the locale's, else 437.
void load_entities(RunState& state, const RunOptions& options, const Console& console) {
  if (!state.code_page_queried) {
    state.process_code_page = query_process_code_page();
    state.code_page_queried = true;
  }
  if (!state.process_code_page) say(console, text::CodePageUnknown);
  const int code_page = options.forced_code_page.value_or(state.process_code_page.value_or(437));
  const File ini = state.ini_path.empty() ? File() : open_regular_file(state.ini_path);
  load_entity_table(state.entities, code_page, ini.get());
  prepare_substitution(state.entities, state.substitution);
}

// "File too long, (more than 8192 lines) sorry. notes.txt", on a line of its own.
void say_too_long(const Console& console, std::string_view input_name) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, MaxLines);
  say(console, text::TooLongHead,
      std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)), text::TooLongTail);
  say(console, input_name, "\n");
}

bool is_same_file(std::FILE* input, const std::string& output_name) {
  struct stat in {};
  struct stat out {};
  if (::fstat(fileno(input), &in) != 0 || ::stat(output_name.c_str(), &out) != 0) return false;
  return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

bool is_directory(std::FILE* input) {
  struct stat info {};
  return ::fstat(fileno(input), &info) == 0 && S_ISDIR(info.st_mode);
}

// The page of input_name goes to options' output name, to standard output for standard input,
// or else to the derived name.
std::string output_name_for(const RunOptions& options, const std::string& input_name) {
  if (options.has_output) return options.output_name;
  if (input_name == StandardStreamName) return std::string(StandardStreamName);
  return derive_output_name(input_name);
}

}  // namespace

bool has_html_extension(std::string_view name) {
  const std::size_t dot = extension_dot(name);
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot + 1);
  constexpr std::string_view Html = "html";
  if (extension.size() < Html.size()) return false;
  for (std::size_t i = 0; i < Html.size(); ++i) {
    if (lower_ascii(extension[i]) != Html[i]) return false;
  }
  return true;
}

std::string derive_output_name(std::string_view input_name) {
  const std::size_t dot = extension_dot(input_name);
  std::string output(input_name.substr(0, dot));
  output.append(".html");
  return output;
}

FileOutcome convert_stream(RunState& state, const RunOptions& options, bool mail, std::FILE* input,
                           const std::string& input_name, const PageFrame& frame, std::FILE* output,
                           const Console& console) {
  load_entities(state, options, console);
  if (!read_document(input, state.document)) {
    say(console, text::ReadInputError, input_name);
    return FileOutcome::Failed;
  }
  state.title.clear();
  const std::string_view document = state.document.text();
  switch (classify_lines(document, mail, state.tables, state.language, state.title)) {
    case ClassifyResult::TooLong: say_too_long(console, input_name); return FileOutcome::TooLong;
    case ClassifyResult::NotMail: return FileOutcome::TooLong;
    case ClassifyResult::Done: break;
  }
  if (options.force_cp866) state.language = Language::Russian;
  if (options.force_cp850) state.language = Language::Unset;

  assign_actions(state.tables);
  state.diagnostics.clear();
  const OpenBlocks open_blocks = check_list_nesting(state.tables, state.diagnostics);
  say(console, state.diagnostics);

  std::string& page = state.page;
  page.clear();
  // Room for a chunk and the lines that overshoot it, so the page never grows by copying.
  page.reserve(2 * PageChunk);
  write_page_start(page, state.title, state.language, state.date, frame.body_line);
  const BodySource body{document, state.tables, state.substitution, state.images,
                        options.smart_anchors};
  render_classic_body(body, state.render, page, output);
  write_page_end(page, open_blocks.preformatted, open_blocks.list_depth, frame.address_section,
                 frame.closing_line);
  flush_page(page, output);
  return FileOutcome::Converted;
}

FileOutcome convert_file(RunState& state, const RunOptions& options, bool mail,
                         const std::string& input_name, Console& console) {
  const bool from_stdin = input_name == StandardStreamName;
  const File input = from_stdin ? File(stdin) : open_file(input_name, "r");
  if (!input || is_directory(input.get())) {
    say(console, text::OpenInputError, input_name);
    return FileOutcome::Failed;
  }
  if (has_html_extension(input_name)) {
    say(console, text::HtmlInputRefused);
    return FileOutcome::Failed;
  }
  const std::string output_name = output_name_for(options, input_name);
  const bool to_stdout = output_name == StandardStreamName;
  if (!to_stdout && is_same_file(input.get(), output_name)) {
    say(console, text::OutputIsInputError, output_name, text::OutputIsInputTail);
    return FileOutcome::Failed;
  }
  std::optional<OutputFile> output =
      to_stdout ? OutputFile::standard_output()
                : OutputFile::create(output_name, mail ? LinkUse::Replace : LinkUse::Follow);
  if (!output) {
    say(console, text::OpenOutputError, output_name, text::FatFree);
    return FileOutcome::Failed;
  }
  if (to_stdout) page_takes_standard_output(console);

  PageFrame frame;
  frame.address_section = options.address_section;
  const FileOutcome outcome = convert_stream(state, options, mail, input.get(), input_name, frame,
                                             output->stream(), console);
  // A page is put in place only when it is whole: a refused or unreadable document leaves an
  // existing page as it was and makes none.
  if (outcome != FileOutcome::Converted) {
    output->abandon();
    return outcome;
  }
  if (!output->close(console)) return FileOutcome::Failed;
  state.last_output_name = output_name;
  state.last_output_is_file = !to_stdout;
  return outcome;
}

}  // namespace lumivert
