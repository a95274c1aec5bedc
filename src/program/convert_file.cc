// One file of an ordinary, mail or batch run.
#include "program/convert_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>

#include "classic/line_tables.h"
#include "common/code_page.h"
#include "common/file.h"
#include "common/page_name.h"
#include "program/input_file.h"
#include "program/output_file.h"

namespace lumivert {
namespace {

// "-" as an input or output name stands for standard input or output.
constexpr std::string_view StandardStreamName = "-";

// Compares device and inode rather than names, so "a.txt", "./a.txt" and a link to it all count as
// one file. An output name where stat fails, such as a page not yet made, gives false.
bool is_same_file(std::FILE* input, const std::string& output_name) {
  struct stat in {};
  struct stat out {};
  if (::fstat(fileno(input), &in) != 0 || ::stat(output_name.c_str(), &out) != 0) return false;
  return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

// Asks the open stream and not the name, so the answer holds for the very file that will be read.
bool is_directory(std::FILE* input) {
  struct stat info {};
  return ::fstat(fileno(input), &info) == 0 && S_ISDIR(info.st_mode);
}

// "8192" for the classic page's limit of lines, "1073741824" for the modern page's of bytes.
template <typename Number>
std::string digits_of(Number number) {
  // 24 characters hold any 64-bit integer (at most 20 with its sign), so the conversion cannot run
  // out of room and its error code need not be looked at.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  return std::string(digits, static_cast<std::size_t>(result.ptr - digits));
}

// Strips spaces and newlines only. The result is a view into text, so it lasts no longer than the
// characters it was given.
std::string_view trim_layout(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \n") - first + 1);
}

}  // namespace

Message message(std::string_view head, std::string_view name, std::string_view tail) {
  return Message{std::string(head), std::string(name), std::string(tail)};
}

// Keeps the message even with a null console, so a run without one still has its messages in the
// result. The console comes first because the move then empties told of its strings.
void tell(Console* console, std::vector<Message>& messages, Message told) {
  if (console != nullptr) say(*console, told.head, told.name, told.tail);
  messages.push_back(std::move(told));
}

// Flattens the messages into one line: the head " ERROR in opening input file ", the name "a.txt"
// and the tail ": it is a symbolic link" become "ERROR in opening input file a.txt: it is a
// symbolic link".
std::string joined_messages(const std::vector<Message>& messages) {
  std::string line;
  const auto add = [&line](std::string_view part) {
    // A text of several lines (the notes on list nesting) gives a part for each.
    for (std::size_t start = 0; start <= part.size();) {
      std::size_t end = part.find('\n', start);
      if (end == std::string_view::npos) end = part.size();
      const std::string_view piece = trim_layout(part.substr(start, end - start));
      if (!piece.empty()) {
        // A piece that opens with a colon joins what stands before it without a space.
        line.append(line.empty() || piece.front() == ':' ? "" : " ").append(piece);
      }
      // For the last piece end is part.size(), so start passes the size and the loop ends; an
      // empty part takes one turn and adds nothing.
      start = end + 1;
    }
  };
  for (const Message& message : messages) {
    add(message.head);
    // A name is shown as it is, spaces and all.
    if (!message.name.empty()) line.append(line.empty() ? "" : " ").append(message.name);
    add(message.tail);
  }
  return line;
}

// --- Writing a page to a stream ---

StreamSink::StreamSink(std::FILE* output, const PageOptions& page_options, Console* run_console,
                       std::vector<Message>& kept, bool header)
    : stream(output),
      options(page_options),
      console(run_console),
      messages(kept),
      gateway_header(header) {}

// Has to run before any other message of the document, or a gateway's header would not come first.
// The header goes out through say and not tell, so it never enters the kept messages.
void StreamSink::say_start(int code_page, bool code_page_unknown) {
  // A gateway's response begins with its header, which names the page's character set; a
  // modern page is always UTF-8.
  if (gateway_header && console != nullptr) {
    if (options.html5()) {
      say(*console, text::ModernGatewayHeader);
    } else if (const std::string_view charset = declared_charset(code_page); charset.empty()) {
      say(*console, text::GatewayHeader);
    } else {
      say(*console, text::GatewayCharsetHeader, charset, text::GatewayCharsetHeaderEnd);
    }
  }
  if (!options.html5() && code_page_unknown)
    tell(console, messages, message(text::CodePageUnknown));
}

// A callback with no object of its own: context must point to a StreamSink, as the cast is
// unchecked. Setting begun tells convert_into that the opening messages are out, so say_unbegun
// must not repeat them.
void StreamSink::begin_page(void* context, const Outcome& outcome) {
  auto& self = *static_cast<StreamSink*>(context);
  self.begun = true;
  self.say_start(outcome.code_page, outcome.code_page_unknown);
  if (!outcome.list_notes.empty()) {
    // The notes are the engine's text, kept here for as long as the result lives.
    self.messages.push_back(Message{outcome.list_notes, {}, {}});
    if (self.console != nullptr) say(*self.console, outcome.list_notes);
  }
}

// False means a short write. True means only that the stream took the bytes; buffered ones can
// still fail later, which is why convert_into also checks close().
bool StreamSink::write_piece(void* context, std::string_view piece) {
  auto& self = *static_cast<StreamSink*>(context);
  return std::fwrite(piece.data(), 1, piece.size(), self.stream) == piece.size();
}

void StreamSink::say_read_error(int code_page, bool code_page_unknown,
                                std::string_view input_name) {
  say_start(code_page, code_page_unknown);
  tell(console, messages, message(text::ReadInputError, std::string(input_name), ""));
}

// Speaks for a document that ended before begin_page ran, so each case that reports anything goes
// through say_start first.
void StreamSink::say_unbegun(const Outcome& outcome, std::string_view input_name) {
  switch (outcome.status) {
    case Status::BadEncoding:
      say_read_error(outcome.code_page, outcome.code_page_unknown, input_name);
      return;
    case Status::TooManyLines:
      say_start(outcome.code_page, outcome.code_page_unknown);
      // Two messages, as one holds a single name: together they read "File too long, (more than
      // 8192 lines) sorry. notes.txt".
      tell(console, messages, message(text::TooLongHead, digits_of(MaxLines), text::TooLongTail));
      tell(console, messages, message({}, std::string(input_name), "\n"));
      return;
    case Status::TooManyBytes:
      say_start(outcome.code_page, outcome.code_page_unknown);
      tell(console, messages,
           message(text::TooLongHead, digits_of(MaxModernDocumentBytes), text::TooLongBytesTail));
      tell(console, messages, message({}, std::string(input_name), "\n"));
      return;
    case Status::NotMail: say_start(outcome.code_page, outcome.code_page_unknown); return;
    case Status::Converted:
    case Status::SinkRefused: return;
  }
}

// --- One file ---

FileResult convert_file(const FileRun& run, const PageOptions& options,
                        const std::string& input_name,
                        const std::optional<std::string>& output_name, Sharing sharing) {
  // The early returns below leave status as FileResult starts it; only convert_into changes it.
  FileResult result;
  Console* const console = run.console;
  const bool from_stdin = input_name == StandardStreamName;
  File input;
  if (from_stdin) {
    input = File(stdin);
  } else if (sharing == Sharing::Shared) {
    OpenedInput opened = open_input(AT_FDCWD, input_name);
    if (!opened.file) {
      tell(console, result.messages,
           message(text::OpenInputError, input_name, problem_tail(opened.problem)));
      return result;
    }
    input = std::move(opened.file);
  } else {
    input = open_file(input_name, "r");
  }
  // Opening a folder for reading can succeed on POSIX systems, with only the reads failing, so it
  // is caught here. The null test must come first, since is_directory needs an open stream.
  if (!input || is_directory(input.get())) {
    tell(console, result.messages, message(text::OpenInputError, input_name));
    return result;
  }
  // Judged by name alone and after the opening, so a missing "page.html" is reported as an opening
  // error, not as refused.
  if (has_html_extension(input_name)) {
    tell(console, result.messages, message(text::HtmlInputRefused));
    return result;
  }
  // A name that was given wins, even for standard input; without one, standard input goes to
  // standard output and a file gets a derived name.
  result.output_name = output_name  ? *output_name
                       : from_stdin ? std::string(StandardStreamName)
                                    : derive_output_name(input_name);
  const bool to_stdout = result.output_name == StandardStreamName;
  // Must precede OutputFile::create, so that a page never takes the place of the text it is made
  // from.
  if (!to_stdout && is_same_file(input.get(), result.output_name)) {
    tell(console, result.messages,
         message(text::OutputIsInputError, result.output_name, text::OutputIsInputTail));
    return result;
  }
  std::optional<OutputFile> output =
      to_stdout
          ? OutputFile::standard_output()
          : OutputFile::create(result.output_name,
                               sharing == Sharing::Shared ? LinkUse::Replace : LinkUse::Follow);
  if (!output) {
    tell(console, result.messages, message(text::OpenOutputError, result.output_name, ""));
    tell(console, result.messages, message(text::FatFree));
    return result;
  }
  convert_into(run, options, input.get(), input_name, *output, result);
  return result;
}

void convert_into(const FileRun& run, const PageOptions& options, std::FILE* input,
                  const std::string& input_name, OutputFile& output, FileResult& result) {
  Console* const console = run.console;
  const bool to_stdout = output.is_standard_output();
  // Changes the caller's own console, so later messages through it move as well. It must happen
  // before the sink says anything, or messages would mix with the page.
  if (to_stdout && console != nullptr) page_takes_standard_output(*console);

  StreamSink sink(output.stream(), options, console, result.messages, false);
  Scratch& scratch = run.scratch;
  if (!read_document_for(options, input, scratch.document)) {
    // No Outcome exists yet to supply the code page, so it is worked out here for the opening
    // messages.
    const int code_page = options.html5() ? 1208 : run_code_page(options, run.settings);
    sink.say_read_error(code_page, !run.settings.locale.code_page.has_value(), input_name);
    output.abandon();
    return;
  }
  const std::string_view folder = result.output_name;
  // The source holds views into scratch.document and result.output_name, so neither may change
  // until convert_document returns. For "site/a.html" the folder part is what stands before
  // "a.html"; standard output has none.
  const Source source{
      scratch.document.text(), input_name,
      to_stdout ? std::string_view() : folder.substr(0, final_component_start(folder))};
  const Outcome outcome = convert_document(options, run.settings, source, scratch, sink.sink());
  result.code_page = outcome.code_page;
  if (!sink.begun) sink.say_unbegun(outcome, input_name);
  // A page is put in place only when it is whole: a refused or unreadable document leaves an
  // existing page as it was and makes none.
  if (outcome.status != Status::Converted && outcome.status != Status::SinkRefused) {
    output.abandon();
    // TooManyLines, TooManyBytes and NotMail count as refusals; BadEncoding was reported as a read
    // error and leaves status alone, like the failed read above.
    if (outcome.status != Status::BadEncoding) result.status = FileStatus::Refused;
    return;
  }
  const std::string written_name = output.name();
  // SinkRefused arrives here too, so close() alone decides between a written page and a write
  // error.
  if (!output.close()) {
    Console errors = console != nullptr ? console_for_write_error(*console, to_stdout) : Console{};
    tell(console != nullptr ? &errors : nullptr, result.messages,
         message(text::WriteOutputError, written_name, ""));
    return;
  }
  // Set only after close() succeeds, so a result marked Converted has its page fully written.
  result.status = FileStatus::Converted;
  result.output_is_file = !to_stdout;
  result.title = outcome.title;
}

}  // namespace lumivert
