// One file of an ordinary, mail or batch run: open it, name and create its page, convert it with
// the engine and put the page in place, and say what happened.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "program/console.h"

namespace lumivert {

// One message, in the pieces the console writes one after the other: a text of the program's
// own, a name (an input's or a page's), and the text after it.
struct Message {
  std::string head;
  std::string name;
  std::string tail;
};

enum class FileStatus {
  Converted,  // the page is in place
  Refused,    // the document is too long or no mail: no page, an old one stays, the run goes on
  Failed,     // no page: an error that ends an ordinary or mail run
};

struct FileResult {
  FileStatus status = FileStatus::Failed;
  std::string output_name;
  bool output_is_file = false;    // the page went to a file, not to standard output
  int code_page = 437;            // the code page the page declares
  std::string title;              // the page's title, in the bytes of code_page (1208: UTF-8)
  std::vector<Message> messages;  // in the order they came
};

// What one conversion of the program works with: the run's settings, the thread's scratch, and
// where messages are said as they come (nullptr: only kept in the result).
struct FileRun {
  const RunSettings& settings;
  Scratch& scratch;
  Console* console = nullptr;
};

class OutputFile;

// Whose folder the names of convert_file lie in.
enum class Sharing {
  Own,     // the user's: links are followed, to the input and to the page (an ordinary run)
  Shared,  // one that others may write to (mail mode): the input is opened only when it is a
           // regular file, never through a symbolic link and never waiting; a link at the page's
           // name is replaced, never followed
};

// Converts the named file ("-": standard input) into its page: output_name when given, else
// standard output for standard input, else the derived name. A page is replaced whole or not at
// all.
FileResult convert_file(const FileRun& run, const PageOptions& options,
                        const std::string& input_name,
                        const std::optional<std::string>& output_name, Sharing sharing);

// Reads input, open for reading, and converts it into output, made for the page named
// result.output_name; the page is put in place only when it is whole. result receives the
// status and the messages.
void convert_into(const FileRun& run, const PageOptions& options, std::FILE* input,
                  const std::string& input_name, OutputFile& output, FileResult& result);

// Writes a page to the stream output through the engine's sink, saying the outcome's notes on
// run_console as the page begins; with header, the CGI header comes first. The messages are
// kept in kept too.
struct StreamSink {
  StreamSink(std::FILE* output, const PageOptions& page_options, Console* run_console,
             std::vector<Message>& kept, bool header);
  Sink sink() { return Sink{this, begin_page, write_piece}; }

  // Says the end of a conversion whose page never began: the header, notes and the refusal.
  void say_unbegun(const Outcome& outcome, std::string_view input_name);
  // Says that input_name could not be read, after the header and notes a page would have had.
  void say_read_error(int code_page, bool code_page_unknown, std::string_view input_name);

  std::FILE* stream;
  const PageOptions& options;
  Console* console;
  std::vector<Message>& messages;
  bool gateway_header;
  bool begun = false;

 private:
  static void begin_page(void* context, const Outcome& outcome);
  static bool write_piece(void* context, std::string_view piece);
  void say_start(int code_page, bool code_page_unknown);
};

Message message(std::string_view head, std::string_view name = {}, std::string_view tail = {});

// Keeps the message told and says it on console, when there is one.
void tell(Console* console, std::vector<Message>& messages, Message told);

// A result's messages as one line for a list of many files, each message's parts trimmed of
// their layout and joined by spaces: "ERROR in opening output file out/notes.html Note! this
// program is FAT-free!". A part that begins with a colon follows the one before it directly:
// "site/notes.html: not replaced".
std::string joined_messages(const std::vector<Message>& messages);

}  // namespace lumivert
