// The exit statuses of vesk, and how a job's outcome maps onto them.
#pragma once

#include <cstdint>

namespace vesk::cli {

// vesk run
inline constexpr int kExitNoDifference = 0;  // --max-trials reached, every trial agreed
inline constexpr int kExitDifference = 1;    // the two answers differ
inline constexpr int kExitChildFailed = 2;   // a child over its limit, or no output
inline constexpr int kExitCannotRun = 3;     // bad command line, missing program, no scratch
inline constexpr int kExitInterrupted = 130; // SIGINT, SIGTERM or SIGHUP halted the job

// vesk compare
inline constexpr int kExitSame = 0;
inline constexpr int kExitDifferent = 1;
inline constexpr int kExitUnreadable = 2;

// The exit status for a job's outcome code. Aborted reads as interrupted;
// the caller decides when an abort was its own --max-trials stop. A code that
// no job should end with (ocNone, unknown values) is never taken for success.
int ExitStatusForOutcome(std::int32_t outcome);

}  // namespace vesk::cli
