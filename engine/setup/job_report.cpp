#include "engine/setup/job_report.h"

#include <utility>

#include "engine/trial/outcome.h"

namespace vesk {

int ExitStatusForOutcome(std::int32_t outcome) {
  if (outcome == ocDifference) return kExitDifference;
  if (outcome == ocAborted) return kExitInterrupted;
  return IsFailingOutcome(outcome) ? kExitChildFailed : kExitCannotRun;
}

JobReport RefusedJob(std::string message) {
  JobReport report;
  report.headline = std::move(message);
  return report;
}

}  // namespace vesk
