// Run control: mode selection, the command line and the file loop.
#pragma once

#include "html/frame.h"

namespace lumivert {

// The date pages are made on: today's, or the UTC date of SOURCE_DATE_EPOCH when that is a whole
// number.
Date creation_date();

// Runs the program for argv and returns the process's exit status: 1 after a completed run, 0
// after the usage text or an error.
int run(int argc, const char* const* argv);

}  // namespace lumivert
