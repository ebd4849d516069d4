// `vesk run`: one job, set up, run headless and torn down as the Comparing
// window does it, with its result on standard output.
#pragma once

#include "cli/options.h"

namespace vesk::cli {

// Runs the job described by options in the current directory and returns the
// exit status. Prints "trials: N" and the outcome's message on standard
// output, or a setup error on standard error. Main thread only, with the
// interrupt signals already blocked (BlockInterruptSignals).
int RunCommand(const RunOptions& options);

}  // namespace vesk::cli
