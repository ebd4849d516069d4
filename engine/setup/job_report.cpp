/*
 * Turns a job's outcome into an exit status, and a refusal message into a report.
 */
#include "engine/setup/job_report.h"

#include <utility>

#include "engine/trial/outcome.h"

namespace vesk {

int ExitStatusForOutcome(Outcome outcome) {
  // Tested before IsFailingOutcome, so a difference never comes out as kExitChildFailed.
  if (outcome == Outcome::kDifference) return kExitDifference;
  if (outcome == Outcome::kAborted) return kExitInterrupted;
  return IsFailingOutcome(outcome) ? kExitChildFailed : kExitCannotRun;
}

JobReport RefusedJob(std::string message) {
  // The defaults already give kRefused and kExitCannotRun.
  JobReport report;
  report.headline = std::move(message);
  return report;
}

}  // namespace vesk
