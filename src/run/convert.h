// The per-file pipeline: from an input file to its page.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "run/command_line.h"
#include "run/console.h"
#include "run/run_state.h"

namespace lumivert {

enum class FileOutcome {
  Converted,  // the page is written
  TooLong,    // refused; its output stays empty and the run goes on
  Failed,     // an error that ends the run (message already written)
};

// "report.txt" -> "report.html", "notes" -> "notes.html", "dir.v2/notes" -> "dir.v2/notes.html":
// only the last "." of the final path component counts.
std::string derive_output_name(std::string_view input_name);

// True when the last extension of the final path component begins with "html", in any case.
bool has_html_extension(std::string_view name);

// Converts the named file (Ordinary and Mail modes): opens it, refuses *.html names, derives and
// creates the output, and writes the page.
FileOutcome convert_file(RunState& state, const RunOptions& options, RunMode mode,
                         const std::string& input_name, Console& console);

// Where a page goes and what frames it.
struct PageTarget {
  std::FILE* output = nullptr;
  std::string name;  // for messages
  std::string_view body_line;
  std::string_view closing_line;
  bool address_section = false;
};

// Converts an open input into target (the steps from loading the entity table on). Does not
// close either stream; the caller checks the output for write errors.
FileOutcome convert_stream(RunState& state, const RunOptions& options, bool mail,
                           std::FILE* input, const std::string& input_name,
                           const PageTarget& target, const Console& console);

}  // namespace lumivert
