// The program's output files: the common writer, whose losses are reported on the console.
#pragma once

#include "common/output_file.h"
#include "program/console.h"

namespace lumivert {

// Closes output as OutputFile::close does; a loss is reported on console, as a write error.
bool close_reporting(OutputFile& output, const Console& console);

}  // namespace lumivert
