// The per-file pipeline: from an input file to its page.
#include "run/convert.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstring>

#include "analysis/classify.h"
#include "analysis/line_reader.h"
#include "analysis/structure.h"
#include "html/code_page.h"
#include "html/entities.h"
#include "html/frame.h"
#include "html/links.h"
#include "html/markup.h"

namespace lumivert {
namespace {

// The page is written in pieces of about this size, so memory stays bounded on pages that grow
// far beyond their input.
constexpr std::size_t PageChunk = 1 << 16;

constexpr std::string_view StandardOutputName = "-";

constexpr char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::size_t final_component_start(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The index of the last "." of the final path component, or npos.
std::size_t extension_dot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < final_component_start(name)) return std::string_view::npos;
  return dot;
}

void flush_page(std::string& page, std::FILE* output) {
  std::fwrite(page.data(), 1, page.size(), output);
  page.clear();
}

void load_entities(RunState& state, const Console& console) {
  if (!state.code_page_queried) {
    state.process_code_page = query_process_code_page();
    state.code_page_queried = true;
  }
  if (!state.process_code_page) say(console, text::CodePageUnknown);
  if (state.code_page == 437) state.code_page = state.process_code_page.value_or(437);
  std::FILE* ini = state.ini_path.empty() ? nullptr : std::fopen(state.ini_path.c_str(), "r");
  load_entity_table(state.entities, state.code_page, ini);
  if (ini) std::fclose(ini);
  prepare_substitution(state.entities, state.substitution);
}

void say_too_long(const Console& console) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, MaxLines);
  say(console, text::TooLongHead, std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)),
      text::TooLongTail);
}

// Where the next of each of a few bytes lies in a document. Each is looked up with memchr and
// looked up again only once the lines have passed it, so the document is read about once per
// byte, however many lines hold it.
struct ByteLookahead {
  std::string_view text;
  std::string_view bytes;  // at most FewBytesLimit
  std::array<std::size_t, FewBytesLimit> next{};
  std::size_t first = 0;  // the nearest of them
};

std::size_t find_byte(std::string_view text, std::size_t from, char c) {
  const void* hit = std::memchr(text.data() + from, c, text.size() - from);
  return hit == nullptr ? text.size()
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// Looks up again the bytes the lines have passed.
void refresh(ByteLookahead& ahead, std::size_t start) {
  ahead.first = ahead.text.size();
  for (std::size_t i = 0; i < ahead.bytes.size(); ++i) {
    if (ahead.next[i] < start) ahead.next[i] = find_byte(ahead.text, start, ahead.bytes[i]);
    ahead.first = std::min(ahead.first, ahead.next[i]);
  }
}

ByteLookahead start_lookahead(std::string_view text, std::string_view bytes) {
  assert(bytes.size() <= FewBytesLimit);
  ByteLookahead ahead{text, bytes};
  refresh(ahead, 0);
  return ahead;
}

// The first of the bytes at or after start, or the size of the text.
std::size_t next_byte(ByteLookahead& ahead, std::size_t start) {
  if (ahead.first < start) refresh(ahead, start);
  return ahead.first;
}

// Where the next byte with an entity lies: found with a lookahead over the few bytes with rows,
// or else with the substitution's own search, looked up again once the lines have passed it.
struct EntityLookahead {
  const Substitution& substitution;
  std::string_view text;
  ByteLookahead few;  // when few bytes have rows
  std::size_t next;   // otherwise
};

EntityLookahead start_entity_lookahead(const Substitution& substitution, std::string_view text) {
  if (substitution.search == ReplacedBytes::Few) {
    return {substitution, text, start_lookahead(text, substitution.few_bytes), 0};
  }
  return {substitution, text, {}, find_replaced(substitution, text, 0)};
}

std::size_t next_entity_byte(EntityLookahead& ahead, std::size_t start) {
  if (ahead.substitution.search == ReplacedBytes::Few) return next_byte(ahead.few, start);
  if (ahead.next < start) ahead.next = find_replaced(ahead.substitution, ahead.text, start);
  return ahead.next;
}

// The lines are the ones the classification read, where it noted them. Most need neither
// entities nor links.
void write_lines(RunState& state, const RunOptions& options, std::FILE* output) {
  const LineTables& tables = state.tables;
  const std::string_view document = state.document.text();
  EntityLookahead entity_bytes = start_entity_lookahead(state.substitution, document);
  ByteLookahead link_marks = start_lookahead(document, LinkMarks);
  // The built-in entity texts hold no link mark; a text from the ini file may.
  const bool texts_add_marks =
      state.substitution.texts.find_first_of(LinkMarks) != std::string::npos;
  for (std::size_t index = 0; index < static_cast<std::size_t>(tables.lines_read); ++index) {
    const LineAction action = tables.actions[index];
    if (action == LineAction::Skip) continue;
    const std::size_t start = tables.line_starts[index];
    const std::size_t end = start + tables.line_lengths[index];
    const std::string_view line = document.substr(start, end - start);
    std::string_view text = line;
    const bool substituted = next_entity_byte(entity_bytes, start) < end;
    if (substituted) {
      state.converted.clear();
      substitute_entities(state.substitution, text, state.converted);
      text = state.converted;
    }
    // Markup adds no link mark, so a line without one needs no link step; one that markup
    // keeps as it is goes to the page in a single append.
    const bool keeps_line = markup_keeps_line(action);
    const bool has_marks =
        next_byte(link_marks, start) < end || (substituted && texts_add_marks);
    if (!has_marks) {
      if (keeps_line) {
        state.page.append(text);
      } else {
        apply_markup(text, action, state.page);
      }
    } else if (keeps_line) {
      link_line(text, options.smart_anchors, state.page);
    } else {
      state.marked.clear();
      apply_markup(text, action, state.marked);
      link_line(state.marked, options.smart_anchors, state.page);
    }
    if (state.page.size() >= PageChunk) flush_page(state.page, output);
  }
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

// Closes output (standard output is only flushed); false when anything written was lost.
bool finish_output(std::FILE* output) {
  if (output == stdout) return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  const bool ok = std::fflush(output) == 0 && std::ferror(output) == 0;
  return std::fclose(output) == 0 && ok;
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

FileOutcome convert_stream(RunState& state, const RunOptions& options, bool mail,
                           std::FILE* input, const std::string& input_name,
                           const PageTarget& target, const Console& console) {
  load_entities(state, console);

  if (!read_document(input, state.document)) {
    say(console, text::ReadInputError, input_name);
    return FileOutcome::Failed;
  }
  int line_count = 0;
  state.title.clear();
  const ClassifyResult classified = classify_lines(state.document.text(), mail, state.tables,
                                                   state.language, line_count, state.title);
  if (classified == ClassifyResult::TooLong) {
    say_too_long(console);
    return FileOutcome::TooLong;
  }
  if (classified == ClassifyResult::NotMail) return FileOutcome::TooLong;

  if (options.force_cp866) state.language = Language::Russian;
  if (options.force_cp850) state.language = Language::Unset;

  assign_actions(state.tables, line_count);
  state.diagnostics.clear();
  const int list_depth = check_list_nesting(state.tables, line_count, state.diagnostics);
  say(console, state.diagnostics);

  state.page.clear();
  // Room for a chunk and the lines that overshoot it, so the page never grows by copying.
  state.page.reserve(2 * PageChunk);
  write_page_start(state.page, state.title, state.language, state.date, target.body_line);
  write_lines(state, options, target.output);
  const bool pre_open =
      state.tables.actions[static_cast<std::size_t>(line_count)] == LineAction::PreClose;
  write_page_end(state.page, pre_open, list_depth, target.address_section, target.closing_line);
  flush_page(state.page, target.output);
  return FileOutcome::Converted;
}

FileOutcome convert_file(RunState& state, const RunOptions& options, RunMode mode,
                         const std::string& input_name, Console& console) {
  const bool from_stdin = input_name == StandardOutputName;
  std::FILE* input = from_stdin ? stdin : std::fopen(input_name.c_str(), "r");
  if (input == nullptr || is_directory(input)) {
    if (input != nullptr) std::fclose(input);
    say(console, text::OpenInputError, input_name);
    return FileOutcome::Failed;
  }
  auto close_input = [&] {
    if (!from_stdin) std::fclose(input);
  };
  if (has_html_extension(input_name)) {
    close_input();
    say(console, text::HtmlInputRefused);
    return FileOutcome::Failed;
  }

  std::string output_name = options.has_output ? options.output_name
                            : from_stdin       ? std::string(StandardOutputName)
                                               : derive_output_name(input_name);
  const bool to_stdout = output_name == StandardOutputName;
  if (!to_stdout && is_same_file(input, output_name)) {
    close_input();
    say(console, text::OutputIsInputError, output_name, text::OutputIsInputTail);
    return FileOutcome::Failed;
  }
  std::FILE* output = to_stdout ? stdout : std::fopen(output_name.c_str(), "w");
  if (output == nullptr) {
    close_input();
    say(console, text::OpenOutputError, output_name, text::FatFree);
    return FileOutcome::Failed;
  }
  if (to_stdout) console.messages = stderr;
  state.last_output_name = output_name;
  state.last_output_is_file = !to_stdout;

  PageTarget target;
  target.output = output;
  target.name = output_name;
  target.body_line = DefaultBodyLine;
  target.closing_line = DefaultClosingLine;
  target.address_section = options.address_section;
  FileOutcome outcome =
      convert_stream(state, options, mode == RunMode::Mail, input, input_name, target, console);
  close_input();
  if (!finish_output(output) && outcome != FileOutcome::Failed) {
    say(to_stdout ? Console{stderr} : console, text::WriteOutputError,
        to_stdout ? std::string_view("(standard output)") : std::string_view(output_name));
    outcome = FileOutcome::Failed;
  }
  return outcome;
}

}  // namespace lumivert
