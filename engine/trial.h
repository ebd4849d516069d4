// One trial as a unit: run it, and learn what happened.
#pragma once

#include <cstdint>
#include <string>

#include "engine/child_process.h"
#include "engine/compare_outputs.h"

namespace vesk {

class JobControl;
class WatchedChild;

// The parts of a trial, in the order they run.
enum class Role { kGenerator, kProgram1, kProgram2, kComparison };
// How a part of a trial failed.
enum class Failure { kNone, kOverTimeLimit, kNoOutput, kDifference };

// What one program did in a trial.
struct ProgramRun {
  bool ran = false;        // its step was reached and a start attempted
  int startError = 0;      // errno when the system refused to start it
  bool overLimit = false;  // still running when woken: over its CPU-time limit
  ChildExit exit;          // how it ended (killed by the tool, when over its limit)
};

struct TrialResult {
  ProgramRun generator;
  ProgramRun program1;
  ProgramRun program2;
  // The renamed answers, as names in the trial's folder (deleted once
  // compared); empty when not reached.
  std::string answer1;
  std::string answer2;
  std::int32_t verdict = kUnreadable;  // the comparison's, once reached
  // The job was stopped before the trial came to its end; nothing else here
  // is to be judged.
  bool stopped = false;
  // The first part that failed, which ended the trial; kNone when it passed.
  Role failedPart = Role::kComparison;
  Failure failure = Failure::kNone;

  bool Passed() const { return !stopped && failure == Failure::kNone; }
};

// The one table from how a trial failed to the job's outcome: ocNone for a
// trial that passed.
std::int32_t OutcomeFor(Role part, Failure failure);

// What a trial needs from the worker that runs it.
class TrialHost {
 public:
  virtual ~TrialHost() = default;
  // Shows the step about to run; false when the job was stopped first.
  virtual bool ShowStatus(const char* status) = 0;
  // Starts the watchdog's tick for a child still running after one period.
  virtual void ArmWatchdog() = 0;
};

// Where and how a trial runs.
struct TrialSetup {
  // The folder the trial runs in, as the tool reaches it; empty for the
  // tool's own current directory. Children run there.
  std::string directory;
  // The three programs, as paths that resolve from directory.
  std::string generator;
  std::string program1;
  std::string program2;
  std::string outputName;  // relative to directory
  bool ignoreSpaces = false;
  std::int32_t timeLimitSecs = 1;
  int input = 0, output = 1, error = 2;  // the children's standard streams
};

// Runs one trial: the generator, program 1 and its answer renamed aside,
// program 2 and its answer, the comparison, the deletion of both answers.
// It stops at the first part that fails and says which. Before each step it
// passes the control's hold gate; a stop ends it at once (with every child
// it started ended and reaped). The worker's thread.
TrialResult RunTrial(const TrialSetup& setup, JobControl& control, WatchedChild& watched,
                     TrialHost& host);

}  // namespace vesk
