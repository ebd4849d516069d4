#include "engine/trial/outcome.h"

namespace vesk {

std::string_view OutcomeMessage(Outcome outcome) {
  switch (outcome) {
    case Outcome::kAborted: return "Aborted";
    case Outcome::kGenTimeLimit: return "Generator TimeLimit Exceed";
    case Outcome::kProg1TimeLimit: return "Program1 Timelimit Exceed";
    case Outcome::kProg1NoOutput: return "Program1 Has no Output";
    case Outcome::kProg2TimeLimit: return "Program2 Timelimit Exceed";
    case Outcome::kProg2NoOutput: return "Program2 Has no Output";
    case Outcome::kCheckerFailed: return "Checker Failed";
    case Outcome::kGenMemoryLimit: return "Generator Memory Limit Exceed";
    case Outcome::kProg1MemoryLimit: return "Program1 Memory Limit Exceed";
    case Outcome::kProg2MemoryLimit: return "Program2 Memory Limit Exceed";
    case Outcome::kGenWallTime: return "Generator Wall Time Exceed";
    case Outcome::kProg1WallTime: return "Program1 Wall Time Exceed";
    case Outcome::kProg2WallTime: return "Program2 Wall Time Exceed";
    case Outcome::kDifference: return "Difference Data Found!";
    case Outcome::kCannotStart: return "Error:A program cannot be started";
    case Outcome::kGenNoOutput: return "Generator Has no Output";
    case Outcome::kProg1RuntimeError: return "Program1 Runtime Error";
    case Outcome::kProg2RuntimeError: return "Program2 Runtime Error";
    case Outcome::kInteractorFailed: return "Interactor Failed";
    case Outcome::kProg1WrongAnswer: return "Program1 Wrong Answer";
    case Outcome::kProg1Idleness: return "Program1 Idleness Limit Exceed";
    case Outcome::kProg2Idleness: return "Program2 Idleness Limit Exceed";
    case Outcome::kGenInvalidInput: return "Generator Invalid Input";
    case Outcome::kValidatorFailed: return "Validator Failed";
    case Outcome::kToolFailed: return "Error:The tool failed on a file of the job";
    case Outcome::kProg1OutputLimit: return "Program1 Output Limit Exceed";
    case Outcome::kProg2OutputLimit: return "Program2 Output Limit Exceed";
    case Outcome::kGenOutputLimit: return "Generator Output Limit Exceed";
    default: return "Nothing...";
  }
}

bool IsFailingOutcome(Outcome outcome) {
  switch (outcome) {
    case Outcome::kGenTimeLimit:
    case Outcome::kProg1TimeLimit:
    case Outcome::kProg1NoOutput:
    case Outcome::kProg2TimeLimit:
    case Outcome::kProg2NoOutput:
    case Outcome::kCheckerFailed:
    case Outcome::kGenMemoryLimit:
    case Outcome::kProg1MemoryLimit:
    case Outcome::kProg2MemoryLimit:
    case Outcome::kGenWallTime:
    case Outcome::kProg1WallTime:
    case Outcome::kProg2WallTime:
    case Outcome::kGenNoOutput:
    case Outcome::kProg1RuntimeError:
    case Outcome::kProg2RuntimeError:
    case Outcome::kInteractorFailed:
    case Outcome::kProg1WrongAnswer:
    case Outcome::kProg1Idleness:
    case Outcome::kProg2Idleness:
    case Outcome::kGenInvalidInput:
    case Outcome::kValidatorFailed:
    case Outcome::kProg1OutputLimit:
    case Outcome::kProg2OutputLimit:
    case Outcome::kGenOutputLimit:
    case Outcome::kDifference: return true;
    default: return false;
  }
}

std::ostream& operator<<(std::ostream& out, Outcome outcome) {
  return out << '"' << OutcomeMessage(outcome) << "\" (" << static_cast<std::int32_t>(outcome) << ')';
}

}  // namespace vesk
