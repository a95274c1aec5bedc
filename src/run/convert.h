// The per-file pipeline: from an input file to its page.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "html/frame.h"
#include "run/command_line.h"
#include "run/console.h"
#include "run/run_state.h"

namespace lumivert {

enum class FileOutcome {
  Converted,  // the page is written
  TooLong,    // refused: no page is made (an existing one stays) and the run goes on
  Failed,     // an error that ends the run (message already written)
};

// "report.txt" -> "report.html", "notes" -> "notes.html", "dir.v2/notes" -> "dir.v2/notes.html":
// only the last "." of the final path component counts.
std::string derive_output_name(std::string_view input_name);

// True when the last extension of the final path component begins with "html", in any case.
bool has_html_extension(std::string_view name);

// Converts the named file ("-": standard input) of an ordinary or mail run: refuses *.html
// names, derives and creates the output, and writes the page.
FileOutcome convert_file(RunState& state, const RunOptions& options, bool mail,
                         const std::string& input_name, Console& console);

// What frames a page besides its head.
struct PageFrame {
  std::string_view body_line = DefaultBodyLine;
  std::string_view closing_line = DefaultClosingLine;
  bool address_section = false;
  // A gateway's response: the Content-type header, with the document's character set, comes
  // first, before any message.
  bool gateway_header = false;
  // The folder the page goes to, where the modern page looks for its images: empty for the
  // current one, else ending in "/".
  std::string_view page_folder;
};

// The code page of a run, for documents whose bytes do not decide: the one /p, /r or --charset
// chose, else the locale's, else 437. Asks the locale once per run.
int run_code_page(RunState& state, const RunOptions& options);

// Converts an open input into a page on output: reads it, decides its code page
// (state.code_page), loads the entity table and writes the page; with options.html5 it decodes
// the document to UTF-8 and writes the modern page instead. Closes neither stream; the caller
// checks the output for write errors.
FileOutcome convert_stream(RunState& state, const RunOptions& options, bool mail, std::FILE* input,
                           const std::string& input_name, const PageFrame& frame, std::FILE* output,
                           const Console& console);

}  // namespace lumivert
