// The batch form: many documents in one run, converted by parallel workers.
#pragma once

#include "engine/engine.h"
#include "program/command_line.h"

namespace lumivert {

// Converts every input of options (named files, folders walked for the names the selection takes,
// the names --files-from lists), each page byte for byte as a single run makes it, with
// options.jobs workers, which share the run's settings. Inputs that are not text are skipped.
// Returns the exit status: 0 when every input was converted, up to date or skipped, 1 when some
// failed, 2 when named inputs would meet under --output-dir, 130 when interrupted.
int run_batch(const RunSettings& settings, const RunOptions& options);

}  // namespace lumivert
