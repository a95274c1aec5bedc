// The per-file pipeline: from an input file to its page.
#include "run/convert.h"

#include <sys/stat.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

#include "analysis/blocks.h"
#include "analysis/classify.h"
#include "analysis/decode.h"
#include "analysis/encoding.h"
#include "analysis/line_reader.h"
#include "analysis/structure.h"
#include "html/code_page.h"
#include "html/entities.h"
#include "html/frame.h"
#include "html/modern_frame.h"
#include "html/modern_render.h"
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

// Loads the entity table of the document's code page, with the ini file's mappings.
void load_entities(RunState& state) {
  const File ini = state.ini_path.empty() ? File() : open_regular_file(state.ini_path);
  load_entity_table(state.entities, state.code_page, ini.get());
  prepare_substitution(state.entities, state.substitution);
}

// The code page the document's own bytes show: UTF-8 with a multi-byte sequence is 1208, any
// other byte above 0x7F makes it 437 (Latin-1), plain ASCII keeps the run's code page. A
// byte-order mark decides alone: it is dropped, and UTF-16 and UTF-32 are converted to UTF-8.
// False when the converted text is not valid in its encoding.
bool decide_code_page(RunState& state, std::FILE* input) {
  Document& document = state.document;
  const ByteOrderMark mark = find_byte_order_mark(document.text());
  switch (mark) {
    case ByteOrderMark::None: {
      normalize_line_ends(document);
      const Utf8Check check = check_utf8(document.text());
      if (check == Utf8Check::MultiByte) state.code_page = 1208;
      if (check == Utf8Check::Invalid) state.code_page = 437;
      return true;
    }
    case ByteOrderMark::Utf8: {
      const std::size_t mark_size = byte_order_mark_size(mark);
      document.size -= mark_size;
      std::memmove(document.storage.data(), document.storage.data() + mark_size, document.size);
      break;
    }
    case ByteOrderMark::Utf16Le:
    case ByteOrderMark::Utf16Be:
    case ByteOrderMark::Utf32Le:
    case ByteOrderMark::Utf32Be:
      if (!transcode_to_utf8(mark, document, input, state.transcoded)) return false;
      std::swap(document, state.transcoded);
      break;
  }
  normalize_line_ends(document);
  state.code_page = 1208;
  return true;
}

// Reads input into state.document and decides its code page (state.code_page). False when it
// cannot be read, or its UTF-16 or UTF-32 is not valid.
bool read_input(RunState& state, const RunOptions& options, std::FILE* input) {
  state.code_page = run_code_page(state, options);
  if (!read_document_bytes(input, state.document)) return false;
  // Line ends are looked at only once UTF-16 and UTF-32 are converted: there the bytes 0D 0A
  // may lie inside characters.
  if (state.per_document_code_page && !options.forced_code_page) {
    return decide_code_page(state, input);
  }
  normalize_line_ends(state.document);
  return true;
}

// "Content-type: text/html; charset=UTF-8" and an empty line; a page of 850 names none.
void say_gateway_header(const Console& console, int code_page) {
  const std::string_view charset = declared_charset(code_page);
  if (charset.empty()) {
    say(console, text::GatewayHeader);
  } else {
    say(console, text::GatewayCharsetHeader, charset, text::GatewayCharsetHeaderEnd);
  }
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

// Both analysis passes: classes, title and language, then actions. The outcome when the
// document is refused.
std::optional<FileOutcome> analyse(RunState& state, const RunOptions& options, bool mail,
                                   std::string_view document, std::string_view input_name,
                                   const Console& console) {
  state.title.clear();
  switch (classify_lines(document, mail, state.tables, state.language, state.title)) {
    case ClassifyResult::TooLong: say_too_long(console, input_name); return FileOutcome::TooLong;
    case ClassifyResult::NotMail: return FileOutcome::TooLong;
    case ClassifyResult::Done: break;
  }
  if (options.force_cp866) state.language = Language::Russian;
  if (options.force_cp850) state.language = Language::Unset;
  assign_actions(state.tables);
  return std::nullopt;
}

// --- The modern page ---

// The encoding of documents that are neither marked nor UTF-8: the one /p, /r or --charset
// chose, else the locale's when it is a single-byte one, else Windows-1252, which holds Latin-1.
const char* fallback_charset(RunState& state, const RunOptions& options) {
  run_code_page(state, options);
  if (!options.forced_charset.empty()) return options.forced_charset.data();
  if (!state.per_document_code_page && !state.locale_charset.empty()) {
    return state.locale_charset.c_str();
  }
  return "WINDOWS-1252";
}

// The modern page has no limit of lines or line length; a document of more bytes than this is
// refused all the same, so that its decoded text (at most three bytes for each byte read) stays
// within the 4 GiB the structure pass can address.
constexpr std::size_t MaxModernDocumentBytes = std::size_t{1} << 30;

// The document read as UTF-8: its own bytes when they are that already (less the "\r" of each
// "\r\n"), else decoded into state.decoded, and the bytes read are let go: no more than one copy
// of a document is held while its structure is found and its page written.
std::string_view modern_text(RunState& state, const RunOptions& options) {
  Document& document = state.document;
  if (is_decoded_utf8(document.text())) {
    normalize_line_ends(document);
    return document.text();
  }
  // A locale's character set that iconv does not know leaves Windows-1252.
  if (!decode_to_utf8(document.text(), fallback_charset(state, options), state.decoded)) {
    decode_to_utf8(document.text(), "WINDOWS-1252", state.decoded);
  }
  document = Document();
  return state.decoded;
}

// "File too long, (more than 1073741824 bytes) sorry. notes.txt", on a line of its own.
void say_too_many_bytes(const Console& console, std::string_view input_name) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, MaxModernDocumentBytes);
  say(console, text::TooLongHead,
      std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)),
      text::TooLongBytesTail);
  say(console, input_name, "\n");
}

// A mail's body: what follows the first empty line.
std::string_view mail_body(std::string_view mail) {
  const std::size_t end = mail.find("\n\n");
  return end == std::string_view::npos ? std::string_view() : mail.substr(end + 2);
}

// text as valid UTF-8: a title cut to its length may have cut a character in two.
std::string valid_utf8(std::string_view text) {
  std::string valid;
  if (check_utf8(text) == Utf8Check::Invalid) {
    decode_to_utf8(text, "UTF-8", valid);
  } else {
    valid.assign(text);
  }
  return valid;
}

bool has_visible_character(std::string_view text) {
  return text.find_first_not_of(" \t\n") != std::string_view::npos;
}

// --title's text, else the title the classifier found, else the input's name.
std::string modern_title(const RunState& state, const RunOptions& options,
                         std::string_view input_name) {
  if (options.title && has_visible_character(*options.title)) return valid_utf8(*options.title);
  if (has_visible_character(state.title)) return valid_utf8(state.title);
  const std::string_view name = input_name.substr(final_component_start(input_name));
  return name.empty() || name == StandardStreamName ? "Untitled" : valid_utf8(name);
}

FileOutcome convert_modern(RunState& state, const RunOptions& options, bool mail, std::FILE* input,
                           const std::string& input_name, const PageFrame& frame, std::FILE* output,
                           const Console& console) {
  const bool read = read_document_bytes(input, state.document, MaxModernDocumentBytes);
  if (frame.gateway_header) say(console, text::ModernGatewayHeader);
  if (!read) {
    say(console, text::ReadInputError, input_name);
    return FileOutcome::Failed;
  }
  // A document that fills the reader's limit may go on past it: it is too long, not cut.
  if (state.document.size >= MaxModernDocumentBytes) {
    say_too_many_bytes(console, input_name);
    return FileOutcome::TooLong;
  }
  const std::string_view document = modern_text(state, options);
  // As on the classic page, a file whose first line does not mark it as a mail is passed over.
  if (mail && !is_mail_start(document.substr(0, document.find('\n')))) return FileOutcome::TooLong;
  DocumentBlocks& blocks = state.blocks;
  if (!find_blocks(document, mail, blocks)) {
    say_too_many_bytes(console, input_name);
    return FileOutcome::TooLong;
  }
  state.language = guess_utf8_language(mail ? mail_body(document) : document);
  if (options.force_cp866) state.language = Language::Russian;
  if (options.force_cp850) state.language = Language::Unset;
  state.title.clear();
  if (!blocks.title_line.empty()) capture_title(blocks.title_line, state.title);

  const std::string title = modern_title(state, options, input_name);
  ModernFrame page_frame;
  page_frame.title = title;
  page_frame.lang = !options.lang.empty()                 ? std::string_view(options.lang)
                    : state.language == Language::Russian ? "ru"
                                                          : "en";
  page_frame.date = state.date;
  page_frame.css = &options.css;
  page_frame.style = !options.no_style;
  page_frame.fragment = options.fragment;
  page_frame.address_section = frame.address_section;

  std::string& page = state.page;
  page.clear();
  page.reserve(2 * PageChunk);
  write_modern_start(page_frame, page);
  ImageLookup images{frame.page_folder, state.modern_images};
  // --title's text heads a page whose document has no title line of its own.
  const bool given_title = options.title && has_visible_character(*options.title);
  const std::string_view heading = given_title && !blocks.has_title ? std::string_view(title) : "";
  const ModernBodySource body{document, blocks, images, heading, options.toc};
  render_modern_body(body, page, output);
  write_modern_end(page_frame, page);
  flush_page(page, output);
  return FileOutcome::Converted;
}

}  // namespace

int run_code_page(RunState& state, const RunOptions& options) {
  if (!state.code_page_queried) {
    LocaleCodePage locale = query_locale_code_page();
    state.process_code_page = locale.code_page;
    state.per_document_code_page = locale.per_document;
    state.locale_charset = std::move(locale.charset);
    state.code_page_queried = true;
  }
  return options.forced_code_page.value_or(state.process_code_page.value_or(437));
}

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
  if (options.html5) {
    return convert_modern(state, options, mail, input, input_name, frame, output, console);
  }
  const bool read = read_input(state, options, input);
  // The header comes first, and names the code page the document turned out to have.
  if (frame.gateway_header) say_gateway_header(console, state.code_page);
  if (!state.process_code_page) say(console, text::CodePageUnknown);
  if (!read) {
    say(console, text::ReadInputError, input_name);
    return FileOutcome::Failed;
  }
  load_entities(state);
  const std::string_view document = state.document.text();
  if (const auto refused = analyse(state, options, mail, document, input_name, console)) {
    return *refused;
  }
  if (options.title) state.title = *options.title;
  state.diagnostics.clear();
  const OpenBlocks open_blocks = check_list_nesting(state.tables, state.diagnostics);
  say(console, state.diagnostics);

  std::string& page = state.page;
  page.clear();
  // Room for a chunk and the lines that overshoot it, so the page never grows by copying.
  page.reserve(2 * PageChunk);
  write_page_start(page, state.title, state.language, state.date, state.code_page, frame.body_line);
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
  const std::string_view folder = output_name;
  if (!to_stdout) frame.page_folder = folder.substr(0, final_component_start(folder));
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
