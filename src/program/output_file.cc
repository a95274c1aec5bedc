// The program's output files, closed with a report of what was lost.
#include "program/output_file.h"

namespace lumivert {

bool close_reporting(OutputFile& output, const Console& console) {
  const bool standard_output = output.is_standard_output();
  if (output.close()) return true;
  say(console_for_write_error(console, standard_output), text::WriteOutputError, output.name());
  return false;
}

}  // namespace lumivert
