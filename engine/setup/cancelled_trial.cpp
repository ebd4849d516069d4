/*
 * Tells a cancelled job from a real failure by looking for a program of the failing trial that
 * died of an interrupt signal.
 */
#include "engine/setup/cancelled_trial.h"

#include <csignal>

#include "engine/job/job_record.h"
#include "engine/trial/outcome.h"

namespace vesk {
namespace {

// A program that catches the signal and exits with a code does not count.
bool EndedByAnInterrupt(const ProgramRun& run) {
  // The tool ends a program over a limit itself, with SIGKILL.
  if (!run.ran || run.exit.exited || run.overLimit || run.overMemory || run.overWall) return false;
  return run.exit.signal == SIGTERM || run.exit.signal == SIGINT || run.exit.signal == SIGHUP;
}

}  // namespace

bool FailureWasTheCancel(const JobRecord& record) {
  // Unless the tool was interrupted too, such a death stays the program's own failure.
  if (!record.interrupted || record.trialBoundReached || !IsFailingOutcome(record.outcome))
    return false;
  const TrialResult& trial = record.failingTrial;
  for (const ProgramRun* run :
       {&trial.generator, &trial.program1, &trial.program2, &trial.checker, &trial.validator}) {
    if (EndedByAnInterrupt(*run)) return true;
  }
  return false;
}

}  // namespace vesk
