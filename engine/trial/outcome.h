// How a job ended, and the one place where that is turned into text.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

// A job's result code. Plain integers on purpose: the job record holds any
// 32-bit value, and every value outside this list reads as "Nothing...".
enum OutcomeCode : std::int32_t {
  ocNone = 0,
  ocAborted = 1,
  ocGenTimeLimit = 2,
  ocProg1TimeLimit = 3,
  ocProg1NoOutput = 4,
  ocProg2TimeLimit = 5,
  ocProg2NoOutput = 6,
  // 7 is left unused: it has always read as "Nothing...".
  ocCheckerFailed = 10,  // the checker went over a limit, crashed or gave no verdict
  // Memory and wall-clock limits, beyond the classic codes.
  ocGenMemoryLimit = 11,
  ocProg1MemoryLimit = 12,
  ocProg2MemoryLimit = 13,
  ocGenWallTime = 14,
  ocProg1WallTime = 15,
  ocProg2WallTime = 16,
  ocDifference = -1,
  // Beyond the classic codes (which leave 7 to 9 unused). A program the
  // system refused to start: the front ends say which and why, from the
  // failing trial.
  ocCannotStart = 17,
  // With standard streams, a generator that printed nothing: the input is
  // empty, and every trial would agree on it.
  ocGenNoOutput = 18,
  // A program ended by a signal or with an exit status other than 0, when
  // the job judges runtime errors (TrialSetup::runtimeErrors).
  ocProg1RuntimeError = 19,
  ocProg2RuntimeError = 20,
};

// The message shown to the user for an outcome code; any unknown code gives
// "Nothing...". The texts are fixed, including their odd capitalisation.
std::string_view OutcomeMessage(std::int32_t outcome);

// Whether a job that ended on outcome found a failing case: any failure of
// a trial (a difference, a program over a limit, without output or with a
// runtime error, the checker failing), not a halt, a trial bound or a
// program that cannot start.
bool IsFailingOutcome(std::int32_t outcome);

}  // namespace vesk
