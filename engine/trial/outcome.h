// How a job ended, and the one place where that is turned into text.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace vesk {

// How a job ended. The values are stable (saved cases and scripts see them
// through the messages and exit statuses); 7 to 9 are left unused, and a
// value outside this list reads as "Nothing...".
enum class Outcome : std::int32_t {
  kNone = 0,
  kAborted = 1,
  kGenTimeLimit = 2,
  kProg1TimeLimit = 3,
  kProg1NoOutput = 4,
  kProg2TimeLimit = 5,
  kProg2NoOutput = 6,
  kCheckerFailed = 10,  // the checker went over a limit, crashed or gave no verdict
  // Memory and wall-clock limits.
  kGenMemoryLimit = 11,
  kProg1MemoryLimit = 12,
  kProg2MemoryLimit = 13,
  kGenWallTime = 14,
  kProg1WallTime = 15,
  kProg2WallTime = 16,
  kDifference = -1,
  // A program the system refused to start: the front ends say which and why,
  // from the failing trial.
  kCannotStart = 17,
  // With standard streams, a generator that printed nothing: the input is
  // empty, and every trial would agree on it.
  kGenNoOutput = 18,
  // A program ended by a signal or with an exit status other than 0, when
  // the job judges runtime errors (TrialSetup::runtimeErrors).
  kProg1RuntimeError = 19,
  kProg2RuntimeError = 20,
  // With an interactor: it crashed, went over its limits or exited with a
  // status other than 0, 1 or 2 (the tool's setup is at fault, not a
  // program); it rejected program 1's conversation (the reference is
  // wrong); a conversation stalled, neither side using CPU time.
  kInteractorFailed = 21,
  kProg1WrongAnswer = 22,
  kProg1Idleness = 23,
  kProg2Idleness = 24,
  // With a validator, which judges every input before the programs run: it
  // rejected the input (an exit status other than 0), which stays on disk;
  // it was ended by a signal, went over its limits or could not be started
  // (the tool's setup is at fault, not the input).
  kGenInvalidInput = 25,
  kValidatorFailed = 26,
  // The tool failed on a file of a trial (it could not move, open or read
  // it, its folder went away, the disk filled up): not a verdict on any
  // program. The front ends say which file and why, from the failing trial.
  kToolFailed = 30,
  // A program, or the generator, that wrote more than the output limit
  // (Limits::outputMiB) into a file: what it printed, with
  // stdio, or a file it wrote itself.
  kProg1OutputLimit = 27,
  kProg2OutputLimit = 28,
  kGenOutputLimit = 29,
};

// The message shown to the user for an outcome; any unknown value gives
// "Nothing...". The texts are fixed, including their odd capitalisation.
std::string_view OutcomeMessage(Outcome outcome);

// Whether a job that ended on outcome found a failing case: any failure of
// a trial (a difference, a program over a limit, without output or with a
// runtime error, the checker or the validator failing, an input the
// validator rejected), not a halt, a trial bound or a program that cannot
// start.
bool IsFailingOutcome(Outcome outcome);

// The parts of a trial and how they fail (trial.h).
enum class Role;
enum class Failure;

// The one table from how a trial failed to the job's outcome: Outcome::kNone for a
// trial that passed.
Outcome OutcomeFor(Role part, Failure failure);

// Its message and its number, for logs and test failures.
std::ostream& operator<<(std::ostream& out, Outcome outcome);

}  // namespace vesk
