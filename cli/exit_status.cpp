#include "cli/exit_status.h"

#include "engine/outcome.h"

namespace vesk::cli {

int ExitStatusForOutcome(std::int32_t outcome) {
  switch (outcome) {
    case ocDifference: return kExitDifference;
    case ocAborted: return kExitInterrupted;
    case ocGenTimeLimit:
    case ocProg1TimeLimit:
    case ocProg1NoOutput:
    case ocProg2TimeLimit:
    case ocProg2NoOutput:
    case ocCheckerFailed:
    case ocGenMemoryLimit:
    case ocProg1MemoryLimit:
    case ocProg2MemoryLimit:
    case ocGenWallTime:
    case ocProg1WallTime:
    case ocProg2WallTime: return kExitChildFailed;
    default: return kExitCannotRun;
  }
}

}  // namespace vesk::cli
