#include "engine/trial/outcome.h"

namespace vesk {

std::string_view OutcomeMessage(std::int32_t outcome) {
  switch (outcome) {
    case ocAborted: return "Aborted";
    case ocGenTimeLimit: return "Generator TimeLimit Exceed";
    case ocProg1TimeLimit: return "Program1 Timelimit Exceed";
    case ocProg1NoOutput: return "Program1 Has no Output";
    case ocProg2TimeLimit: return "Program2 Timelimit Exceed";
    case ocProg2NoOutput: return "Program2 Has no Output";
    case ocCheckerFailed: return "Checker Failed";
    case ocGenMemoryLimit: return "Generator Memory Limit Exceed";
    case ocProg1MemoryLimit: return "Program1 Memory Limit Exceed";
    case ocProg2MemoryLimit: return "Program2 Memory Limit Exceed";
    case ocGenWallTime: return "Generator Wall Time Exceed";
    case ocProg1WallTime: return "Program1 Wall Time Exceed";
    case ocProg2WallTime: return "Program2 Wall Time Exceed";
    case ocDifference: return "Difference Data Found!";
    case ocCannotStart: return "Error:A program cannot be started";
    case ocGenNoOutput: return "Generator Has no Output";
    case ocProg1RuntimeError: return "Program1 Runtime Error";
    case ocProg2RuntimeError: return "Program2 Runtime Error";
    default: return "Nothing...";
  }
}

bool IsFailingOutcome(std::int32_t outcome) {
  switch (outcome) {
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
    case ocProg2WallTime:
    case ocGenNoOutput:
    case ocProg1RuntimeError:
    case ocProg2RuntimeError:
    case ocDifference: return true;
    default: return false;
  }
}

}  // namespace vesk
