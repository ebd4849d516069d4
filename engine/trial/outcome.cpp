/*
 * Turns the way a trial failed into one job outcome, then into the words and the yes-or-no that
 * are reported for it. OutcomeFor looks up a pair of role and failure in a constant table;
 * OutcomeMessage, IsFailingOutcome and the stream operator each take the resulting outcome and
 * work independently of one another. Nothing here keeps mutable state, so the calls need no lock
 * and no set order. A new outcome has to be entered in the table and in both switches, since each
 * of the three has a silent fallback for what it does not list.
 */
#include "engine/trial/outcome.h"

#include "engine/trial/trial.h"

namespace vesk {
namespace {

// One rule of the table: a failure charged to a part gives this outcome. The rows are filled by
// position, so the order of the fields matters.
struct OutcomeRow {
  // The part the failure was recorded against, which need not be the one the outcome blames: a
  // validator's kRejected becomes kGenInvalidInput, a verdict on the generator's input.
  Role part;
  Failure failure;
  Outcome outcome;
};

// Each pair of part and failure occurs once, so the order of the rows does not affect the result;
// a second row for the same pair would never be reached. Several pairs may share an outcome:
// kDifference comes from the comparison, from the checker, and from an interactor that rejects
// program 2, while a rejected program 1 gets kProg1WrongAnswer.
constexpr OutcomeRow kOutcomes[] = {
    {Role::kGenerator, Failure::kOverTimeLimit, Outcome::kGenTimeLimit},
    {Role::kProgram1, Failure::kOverTimeLimit, Outcome::kProg1TimeLimit},
    {Role::kProgram1, Failure::kNoOutput, Outcome::kProg1NoOutput},
    {Role::kProgram2, Failure::kOverTimeLimit, Outcome::kProg2TimeLimit},
    {Role::kProgram2, Failure::kNoOutput, Outcome::kProg2NoOutput},
    {Role::kComparison, Failure::kDifference, Outcome::kDifference},
    {Role::kChecker, Failure::kDifference, Outcome::kDifference},
    {Role::kChecker, Failure::kOverTimeLimit, Outcome::kCheckerFailed},
    {Role::kChecker, Failure::kBadExit, Outcome::kCheckerFailed},
    {Role::kChecker, Failure::kCannotStart, Outcome::kCheckerFailed},
    {Role::kGenerator, Failure::kCannotStart, Outcome::kCannotStart},
    {Role::kProgram1, Failure::kCannotStart, Outcome::kCannotStart},
    {Role::kProgram2, Failure::kCannotStart, Outcome::kCannotStart},
    {Role::kGenerator, Failure::kOverMemoryLimit, Outcome::kGenMemoryLimit},
    {Role::kProgram1, Failure::kOverMemoryLimit, Outcome::kProg1MemoryLimit},
    {Role::kProgram2, Failure::kOverMemoryLimit, Outcome::kProg2MemoryLimit},
    {Role::kGenerator, Failure::kOverWallTime, Outcome::kGenWallTime},
    {Role::kProgram1, Failure::kOverWallTime, Outcome::kProg1WallTime},
    {Role::kProgram2, Failure::kOverWallTime, Outcome::kProg2WallTime},
    // A checker that fails in any way is one that failed.
    {Role::kChecker, Failure::kOverMemoryLimit, Outcome::kCheckerFailed},
    {Role::kChecker, Failure::kOverWallTime, Outcome::kCheckerFailed},
    {Role::kGenerator, Failure::kNoOutput, Outcome::kGenNoOutput},
    {Role::kProgram1, Failure::kRuntimeError, Outcome::kProg1RuntimeError},
    {Role::kProgram2, Failure::kRuntimeError, Outcome::kProg2RuntimeError},
    // An interactor's verdicts, and its own failures in any way.
    {Role::kProgram1, Failure::kRejected, Outcome::kProg1WrongAnswer},
    {Role::kProgram2, Failure::kRejected, Outcome::kDifference},
    {Role::kProgram1, Failure::kIdle, Outcome::kProg1Idleness},
    {Role::kProgram2, Failure::kIdle, Outcome::kProg2Idleness},
    {Role::kInteractor, Failure::kBadExit, Outcome::kInteractorFailed},
    {Role::kInteractor, Failure::kCannotStart, Outcome::kInteractorFailed},
    {Role::kInteractor, Failure::kOverTimeLimit, Outcome::kInteractorFailed},
    {Role::kInteractor, Failure::kOverMemoryLimit, Outcome::kInteractorFailed},
    {Role::kInteractor, Failure::kOverWallTime, Outcome::kInteractorFailed},
    {Role::kInteractor, Failure::kIdle, Outcome::kInteractorFailed},
    // The validator's verdict on the input, and its own failures in any way.
    {Role::kValidator, Failure::kRejected, Outcome::kGenInvalidInput},
    {Role::kValidator, Failure::kBadExit, Outcome::kValidatorFailed},
    {Role::kValidator, Failure::kOverTimeLimit, Outcome::kValidatorFailed},
    {Role::kValidator, Failure::kOverMemoryLimit, Outcome::kValidatorFailed},
    {Role::kValidator, Failure::kOverWallTime, Outcome::kValidatorFailed},
    // The tool's own failure on a file, in whichever part's step it came.
    {Role::kGenerator, Failure::kToolFault, Outcome::kToolFailed},
    {Role::kProgram1, Failure::kToolFault, Outcome::kToolFailed},
    {Role::kProgram2, Failure::kToolFault, Outcome::kToolFailed},
    {Role::kComparison, Failure::kToolFault, Outcome::kToolFailed},
    {Role::kChecker, Failure::kToolFault, Outcome::kToolFailed},
    {Role::kValidator, Failure::kToolFault, Outcome::kToolFailed},
    {Role::kInteractor, Failure::kToolFault, Outcome::kToolFailed},
    {Role::kGenerator, Failure::kOverOutputLimit, Outcome::kGenOutputLimit},
    {Role::kProgram1, Failure::kOverOutputLimit, Outcome::kProg1OutputLimit},
    {Role::kProgram2, Failure::kOverOutputLimit, Outcome::kProg2OutputLimit},
};

}  // namespace

// Scans the table from the top and returns at the first match. For example, kProgram2 with kIdle
// gives kProg2Idleness, and kInteractor with kIdle gives kInteractorFailed.
Outcome OutcomeFor(Role part, Failure failure) {
  for (const OutcomeRow& row : kOutcomes) {
    // Both fields must match, because the same failure means different outcomes for different
    // parts.
    if (row.part == part && row.failure == failure) return row.outcome;
  }
  // A pair without a row, such as kGenerator with kDifference, is not an error here: the caller
  // gets kNone and has to allow for it.
  return Outcome::kNone;
}


// The views point at string literals, so they stay valid for the whole run and callers may keep
// them without copying.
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
    // The text names no program, as this outcome also covers program 2 being rejected by the
    // interactor.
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
    // Takes kNone and any outcome without a case above. With a default present, compilers' usual
    // switch warning does not point out a missing enumerator.
    default: return "Nothing...";
  }
}

// Of the outcomes that have a message above, three give false: kAborted, kCannotStart and
// kToolFailed. A checker or interactor that cannot start still counts as failing, because the
// table has already turned that into kCheckerFailed or kInteractorFailed.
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
    // An outcome added to the enum counts as not failing until it is listed above.
    default: return false;
  }
}

std::ostream& operator<<(std::ostream& out, Outcome outcome) {
  // Prints the quoted message, then the number in parentheses, which still tells apart outcomes
  // that share the fallback text. The cast is needed: streaming the outcome itself would call this
  // operator again without end.
  return out << '"' << OutcomeMessage(outcome) << "\" (" << static_cast<std::int32_t>(outcome) << ')';
}

}  // namespace vesk
