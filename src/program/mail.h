// Mail mode: every mail file of the current directory, and the mail list page.
#pragma once

#include "program/command_line.h"
#include "program/console.h"
#include "program/run_state.h"

namespace lumivert {

// Runs a whole mail-mode run and returns its exit status.
int run_mail_mode(RunState& state, const RunOptions& options, Console& console);

}  // namespace lumivert
