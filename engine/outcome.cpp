/*
 * Maps a numeric outcome code to fixed English text through a single stateless switch.
 */
#include "engine/outcome.h"

namespace vesk {

// Each view refers to a string literal, so it stays valid after the call.
std::string_view OutcomeMessage(std::int32_t outcome) {
  switch (outcome) {
    case ocAborted: return "Aborted";
    case ocGenTimeLimit: return "Generator TimeLimit Exceed";
    case ocProg1TimeLimit: return "Program1 Timelimit Exceed";
    case ocProg1NoOutput: return "Program1 Has no Output";
    case ocProg2TimeLimit: return "Program2 Timelimit Exceed";
    case ocProg2NoOutput: return "Program2 Has no Output";
    case ocCheckerFailed: return "Checker Failed";
    case ocDifference: return "Difference Data Found!";
    case ocCannotStart: return "Error:A program cannot be started";
    // Any code without its own case lands here, so the result is never empty.
    default: return "Nothing...";
  }
}

}  // namespace vesk
