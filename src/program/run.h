// Run control: mode selection, the command line and the file loop.
#pragma once

namespace lumivert {

// Runs the program for argv and returns the process's exit status: 1 after a completed run, 0
// after the usage text or an error.
int run(int argc, const char* const* argv);

}  // namespace lumivert
