/*
 * Maps a job's outcome to its exit status, testing ocDifference and ocAborted before
 * IsFailingOutcome sorts the rest.
 */
#include "cli/exit_status.h"

#include "engine/outcome.h"

namespace vesk::cli {

int ExitStatusForOutcome(std::int32_t outcome) {
  if (outcome == ocDifference) return kExitDifference;
  if (outcome == ocAborted) return kExitInterrupted;
  return IsFailingOutcome(outcome) ? kExitChildFailed : kExitCannotRun;
}

}  // namespace vesk::cli
