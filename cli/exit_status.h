// The exit statuses of vesk: `vesk run` exits with its job's and `vesk
// report` with the one a single job would have had (both as in
// engine/setup/job_report.h); `vesk compare` with the three below, and any
// command with kExitCannotRun for a bad command line.
#pragma once

#include "engine/setup/job_report.h"

namespace vesk::cli {

using vesk::kExitCannotRun;
using vesk::kExitChildFailed;
using vesk::kExitDifference;
using vesk::kExitInterrupted;
using vesk::kExitNoDifference;

// vesk compare
inline constexpr int kExitSame = 0;
inline constexpr int kExitDifferent = 1;
inline constexpr int kExitUnreadable = 2;

}  // namespace vesk::cli
