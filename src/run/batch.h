// The batch form: many documents in one run, converted by parallel workers.
#pragma once

#include "run/command_line.h"
#include "run/run_state.h"

namespace lumivert {

// Converts every input of options (named files, folders walked for --include's names, the names
// --files-from lists), each page byte for byte as a single run makes it, with options.jobs
// workers. model gives each worker's ini file, date and locale. Returns the exit status: 0 when
// every input was converted or up to date, 1 when some failed, 130 when interrupted.
int run_batch(RunState& model, const RunOptions& options);

}  // namespace lumivert
