// The exit statuses of vesk: `vesk run` exits with its job's (see
// engine/job_report.h), `vesk compare` with these.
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
