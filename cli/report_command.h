// `vesk report FILES...`: the reports of many jobs (the shards of one seed
// range) summed and shown as one job's result.
#pragma once

#include "cli/options.h"

namespace vesk::cli {

// Prints the sum on standard output (reports, trials, trials per second,
// each outcome's count, the first failing seed and the command that repeats
// it, the outcome) and returns the exit status one job would have. A file
// that is no readable report is named on standard error.
int ReportCommand(const ReportOptions& options);

}  // namespace vesk::cli
