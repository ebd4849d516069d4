#include "engine/trial/outcome.h"

#include "engine/setup/job_report.h"
#include "engine/trial/trial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {
namespace {

struct MessageRow {
  Outcome code;
  const char* message;
};

TEST(OutcomeMessage, EveryCodeAndStrayValues) {
  // An Outcome can hold numbers that have no name, and these must fall back to the text of kNone
  // rather than fail. The rows try 7 and 8, which lie among the small codes, a negative number,
  // and both ends of the 32-bit range.
  const MessageRow rows[] = {
      {Outcome::kNone, "Nothing..."},
      {Outcome::kAborted, "Aborted"},
      {Outcome::kGenTimeLimit, "Generator TimeLimit Exceed"},
      {Outcome::kProg1TimeLimit, "Program1 Timelimit Exceed"},
      {Outcome::kProg1NoOutput, "Program1 Has no Output"},
      {Outcome::kProg2TimeLimit, "Program2 Timelimit Exceed"},
      {Outcome::kProg2NoOutput, "Program2 Has no Output"},
      {Outcome::kDifference, "Difference Data Found!"},
      {Outcome::kCheckerFailed, "Checker Failed"},
      {Outcome{7}, "Nothing..."},
      {Outcome{8}, "Nothing..."},
      {Outcome{-2}, "Nothing..."},
      {Outcome{INT32_MAX}, "Nothing..."},
      {Outcome{INT32_MIN}, "Nothing..."},
  };
  for (const auto& row : rows)
    EXPECT_EQ(OutcomeMessage(row.code), row.message) << "code " << static_cast<std::int32_t>(row.code);
}

TEST(OutcomeMessage, MemoryAndWallTimeLimits) {
  const MessageRow rows[] = {
      {Outcome::kGenMemoryLimit, "Generator Memory Limit Exceed"},
      {Outcome::kProg1MemoryLimit, "Program1 Memory Limit Exceed"},
      {Outcome::kProg2MemoryLimit, "Program2 Memory Limit Exceed"},
      {Outcome::kGenWallTime, "Generator Wall Time Exceed"},
      {Outcome::kProg1WallTime, "Program1 Wall Time Exceed"},
      {Outcome::kProg2WallTime, "Program2 Wall Time Exceed"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(OutcomeMessage(row.code), row.message) << "code " << static_cast<std::int32_t>(row.code);
}

// Codes added later keep the numbers they were given.
TEST(OutcomeMessage, NoInputAndRuntimeErrors) {
  const MessageRow rows[] = {
      {Outcome{18}, "Generator Has no Output"},
      {Outcome{19}, "Program1 Runtime Error"},
      {Outcome{20}, "Program2 Runtime Error"},
      {Outcome{21}, "Interactor Failed"},
      {Outcome{22}, "Program1 Wrong Answer"},
      {Outcome{23}, "Program1 Idleness Limit Exceed"},
      {Outcome{24}, "Program2 Idleness Limit Exceed"},
      {Outcome{25}, "Generator Invalid Input"},
      {Outcome{26}, "Validator Failed"},
      {Outcome{27}, "Program1 Output Limit Exceed"},
      {Outcome{28}, "Program2 Output Limit Exceed"},
      {Outcome{29}, "Generator Output Limit Exceed"},
      {Outcome{30}, "Error:The tool failed on a file of the job"},
      {Outcome{31}, "Nothing..."},
  };
  for (const auto& row : rows)
    EXPECT_EQ(OutcomeMessage(row.code), row.message) << "code " << row.code;
  for (const std::int32_t code : {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29})
    EXPECT_TRUE(IsFailingOutcome(Outcome{code})) << code;
  // The tool's own failure is no failing case of the programs.
  EXPECT_FALSE(IsFailingOutcome(Outcome::kToolFailed));
}

// The output limit's outcomes: failing outcomes, with their numbers kept.
TEST(OutcomeMessage, OutputLimit) {
  struct Row {
    Outcome outcome;
    std::int32_t code;
    const char* message;
  };
  const Row rows[] = {
      {Outcome::kProg1OutputLimit, 27, "Program1 Output Limit Exceed"},
      {Outcome::kProg2OutputLimit, 28, "Program2 Output Limit Exceed"},
      {Outcome::kGenOutputLimit, 29, "Generator Output Limit Exceed"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(static_cast<std::int32_t>(row.outcome), row.code);
    EXPECT_EQ(OutcomeMessage(Outcome{row.code}), row.message);
    EXPECT_TRUE(IsFailingOutcome(row.outcome)) << row.outcome;
  }
}

// Each part of a trial and every way RunTrial (and RunConversations) can
// end a trial on it (the MarkFailed calls in trial.cpp, program_run.cpp,
// trial_files.cpp and interaction.cpp).
struct PartFailures {
  Role part;
  std::vector<Failure> failures;
};

const std::vector<PartFailures>& FailuresATrialGives() {
  static const std::vector<PartFailures> parts = {
      {Role::kGenerator,
       {Failure::kOverTimeLimit, Failure::kOverMemoryLimit, Failure::kOverWallTime,
        Failure::kOverOutputLimit, Failure::kNoOutput, Failure::kCannotStart,
        Failure::kToolFault}},
      {Role::kProgram1,
       {Failure::kOverTimeLimit, Failure::kOverMemoryLimit, Failure::kOverWallTime,
        Failure::kOverOutputLimit, Failure::kNoOutput, Failure::kRuntimeError,
        Failure::kRejected, Failure::kIdle, Failure::kCannotStart, Failure::kToolFault}},
      {Role::kProgram2,
       {Failure::kOverTimeLimit, Failure::kOverMemoryLimit, Failure::kOverWallTime,
        Failure::kOverOutputLimit, Failure::kNoOutput, Failure::kRuntimeError,
        Failure::kRejected, Failure::kIdle, Failure::kCannotStart, Failure::kToolFault}},
      {Role::kComparison, {Failure::kDifference, Failure::kToolFault}},
      {Role::kChecker,
       {Failure::kDifference, Failure::kBadExit, Failure::kOverTimeLimit,
        Failure::kOverMemoryLimit, Failure::kOverWallTime, Failure::kToolFault}},
      {Role::kValidator,
       {Failure::kRejected, Failure::kBadExit, Failure::kOverTimeLimit,
        Failure::kOverMemoryLimit, Failure::kOverWallTime, Failure::kToolFault}},
      {Role::kInteractor,
       {Failure::kBadExit, Failure::kCannotStart, Failure::kOverTimeLimit,
        Failure::kOverMemoryLimit, Failure::kOverWallTime, Failure::kIdle,
        Failure::kToolFault}},
  };
  return parts;
}

// However a trial fails, the job ends on an outcome: a failing case, or
// one that is no verdict on the programs (a program that cannot start, the
// tool failing on a file). A pass is no outcome.
TEST(OutcomeFor, EveryFailureOfATrialHasAnOutcome) {
  for (const PartFailures& part : FailuresATrialGives()) {
    EXPECT_EQ(OutcomeFor(part.part, Failure::kNone), Outcome::kNone);
    for (const Failure failure : part.failures) {
      const Outcome outcome = OutcomeFor(part.part, failure);
      EXPECT_NE(outcome, Outcome::kNone)
          << "part " << static_cast<int>(part.part) << ", failure " << static_cast<int>(failure);
      EXPECT_TRUE(IsFailingOutcome(outcome) || outcome == Outcome::kCannotStart ||
                  outcome == Outcome::kToolFailed)
          << outcome;
    }
  }
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

// The generator's and the programs' own failures are theirs, each named
// after the part and the failure: "Program1 Memory Limit Exceed" (the
// messages' odd capitalisation aside).
TEST(OutcomeFor, AProgramsOwnFailureIsNamedAfterIt) {
  const std::pair<Failure, const char*> words[] = {
      {Failure::kOverTimeLimit, "timelimit exceed"},
      {Failure::kOverMemoryLimit, "memory limit exceed"},
      {Failure::kOverWallTime, "wall time exceed"},
      {Failure::kOverOutputLimit, "output limit exceed"},
      {Failure::kNoOutput, "has no output"},
      {Failure::kRuntimeError, "runtime error"},
      {Failure::kIdle, "idleness limit exceed"},
  };
  const std::pair<Role, const char*> names[] = {
      {Role::kGenerator, "generator"}, {Role::kProgram1, "program1"}, {Role::kProgram2, "program2"}};
  int named = 0;
  for (const PartFailures& part : FailuresATrialGives()) {
    const auto name = std::find_if(std::begin(names), std::end(names),
                                   [&](const auto& entry) { return entry.first == part.part; });
    if (name == std::end(names)) continue;
    for (const auto& [failure, said] : words) {
      if (std::find(part.failures.begin(), part.failures.end(), failure) == part.failures.end())
        continue;
      EXPECT_EQ(Lowered(OutcomeMessage(OutcomeFor(part.part, failure))),
                std::string(name->second) + " " + said);
      ++named;
    }
  }
  // 5 for the generator, 7 for each program.
  EXPECT_EQ(named, 19);
}

// Where the outcome is a choice, not the part's own failure by name.
TEST(OutcomeFor, Decisions) {
  struct Row {
    Role part;
    std::vector<Failure> failures;
    Outcome outcome;
  };
  const Row rows[] = {
      // A difference, whoever judged it.
      {Role::kComparison, {Failure::kDifference}, Outcome::kDifference},
      {Role::kChecker, {Failure::kDifference}, Outcome::kDifference},
      // An interactor's verdicts: program 1 rejected is the reference's
      // fault, program 2 rejected the difference looked for.
      {Role::kProgram1, {Failure::kRejected}, Outcome::kProg1WrongAnswer},
      {Role::kProgram2, {Failure::kRejected}, Outcome::kDifference},
      // A validator's verdict on the input: rejected, the generator is at
      // fault.
      {Role::kValidator, {Failure::kRejected}, Outcome::kGenInvalidInput},
      // A judge that fails in any way is one that failed.
      {Role::kChecker,
       {Failure::kBadExit, Failure::kCannotStart, Failure::kOverTimeLimit,
        Failure::kOverMemoryLimit, Failure::kOverWallTime},
       Outcome::kCheckerFailed},
      {Role::kInteractor,
       {Failure::kBadExit, Failure::kCannotStart, Failure::kOverTimeLimit,
        Failure::kOverMemoryLimit, Failure::kOverWallTime, Failure::kIdle},
       Outcome::kInteractorFailed},
      {Role::kValidator,
       {Failure::kBadExit, Failure::kOverTimeLimit, Failure::kOverMemoryLimit,
        Failure::kOverWallTime},
       Outcome::kValidatorFailed},
      // A program the system refused to start is no verdict on it.
      {Role::kGenerator, {Failure::kCannotStart}, Outcome::kCannotStart},
      {Role::kProgram1, {Failure::kCannotStart}, Outcome::kCannotStart},
      {Role::kProgram2, {Failure::kCannotStart}, Outcome::kCannotStart},
      // The checker, the validator and the interactor are not bounded by
      // the output limit.
      {Role::kChecker, {Failure::kOverOutputLimit}, Outcome::kNone},
      {Role::kValidator, {Failure::kOverOutputLimit}, Outcome::kNone},
      {Role::kInteractor, {Failure::kOverOutputLimit}, Outcome::kNone},
  };
  for (const Row& row : rows) {
    for (const Failure failure : row.failures)
      EXPECT_EQ(OutcomeFor(row.part, failure), row.outcome)
          << "part " << static_cast<int>(row.part) << ", failure " << static_cast<int>(failure);
  }
  // The tool's own failure on a file, in whichever part's step it came.
  for (const Role part : {Role::kGenerator, Role::kProgram1, Role::kProgram2, Role::kComparison,
                          Role::kChecker, Role::kValidator, Role::kInteractor})
    EXPECT_EQ(OutcomeFor(part, Failure::kToolFault), Outcome::kToolFailed);
  EXPECT_EQ(ExitStatusForOutcome(Outcome::kGenInvalidInput), kExitChildFailed);
  EXPECT_EQ(ExitStatusForOutcome(Outcome::kValidatorFailed), kExitChildFailed);
}

}  // namespace
}  // namespace vesk
