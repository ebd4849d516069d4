#include "engine/trial/outcome.h"

#include "engine/setup/job_report.h"
#include "engine/trial/trial.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

struct MessageRow {
  Outcome code;
  const char* message;
};

TEST(OutcomeMessage, EveryCodeAndStrayValues) {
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

// The output limit, each part over it: failing outcomes, with their
// numbers kept.
TEST(OutcomeFor, OutputLimit) {
  struct Row {
    Role part;
    Outcome outcome;
    std::int32_t code;
    const char* message;
  };
  const Row rows[] = {
      {Role::kProgram1, Outcome::kProg1OutputLimit, 27, "Program1 Output Limit Exceed"},
      {Role::kProgram2, Outcome::kProg2OutputLimit, 28, "Program2 Output Limit Exceed"},
      {Role::kGenerator, Outcome::kGenOutputLimit, 29, "Generator Output Limit Exceed"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(OutcomeFor(row.part, Failure::kOverOutputLimit), row.outcome);
    EXPECT_EQ(static_cast<std::int32_t>(row.outcome), row.code);
    EXPECT_EQ(OutcomeMessage(Outcome{row.code}), row.message);
    EXPECT_TRUE(IsFailingOutcome(row.outcome)) << row.outcome;
  }
  // The checker, the validator and the interactor are not bounded.
  for (const Role part : {Role::kChecker, Role::kValidator, Role::kInteractor})
    EXPECT_EQ(OutcomeFor(part, Failure::kOverOutputLimit), Outcome::kNone);
}

// An interactor's verdicts: program 1 rejected is the reference's fault,
// program 2 rejected the difference looked for; the interactor failing in
// any way is its own failure.
TEST(OutcomeFor, Interactor) {
  EXPECT_EQ(OutcomeFor(Role::kProgram1, Failure::kRejected), Outcome::kProg1WrongAnswer);
  EXPECT_EQ(OutcomeFor(Role::kProgram2, Failure::kRejected), Outcome::kDifference);
  EXPECT_EQ(OutcomeFor(Role::kProgram1, Failure::kIdle), Outcome::kProg1Idleness);
  EXPECT_EQ(OutcomeFor(Role::kProgram2, Failure::kIdle), Outcome::kProg2Idleness);
  for (const Failure failure : {Failure::kBadExit, Failure::kCannotStart, Failure::kOverTimeLimit,
                                Failure::kOverMemoryLimit, Failure::kOverWallTime, Failure::kIdle})
    EXPECT_EQ(OutcomeFor(Role::kInteractor, failure), Outcome::kInteractorFailed);
}

// A validator's verdict on the input: rejected, the generator is at fault;
// the validator failing in any way is its own failure.
TEST(OutcomeFor, Validator) {
  EXPECT_EQ(OutcomeFor(Role::kValidator, Failure::kRejected), Outcome::kGenInvalidInput);
  for (const Failure failure : {Failure::kBadExit, Failure::kOverTimeLimit,
                                Failure::kOverMemoryLimit, Failure::kOverWallTime})
    EXPECT_EQ(OutcomeFor(Role::kValidator, failure), Outcome::kValidatorFailed);
  EXPECT_EQ(ExitStatusForOutcome(Outcome::kGenInvalidInput), kExitChildFailed);
  EXPECT_EQ(ExitStatusForOutcome(Outcome::kValidatorFailed), kExitChildFailed);
}

TEST(OutcomeFor, NoInputAndRuntimeErrors) {
  EXPECT_EQ(OutcomeFor(Role::kGenerator, Failure::kNoOutput), Outcome::kGenNoOutput);
  EXPECT_EQ(OutcomeFor(Role::kProgram1, Failure::kRuntimeError), Outcome::kProg1RuntimeError);
  EXPECT_EQ(OutcomeFor(Role::kProgram2, Failure::kRuntimeError), Outcome::kProg2RuntimeError);
}

// Each part over each new limit, and a checker over any limit, which is a
// checker that failed.
TEST(OutcomeFor, MemoryAndWallTimeLimits) {
  struct Row {
    Role part;
    Failure failure;
    Outcome outcome;
  };
  const Row rows[] = {
      {Role::kGenerator, Failure::kOverMemoryLimit, Outcome::kGenMemoryLimit},
      {Role::kProgram1, Failure::kOverMemoryLimit, Outcome::kProg1MemoryLimit},
      {Role::kProgram2, Failure::kOverMemoryLimit, Outcome::kProg2MemoryLimit},
      {Role::kGenerator, Failure::kOverWallTime, Outcome::kGenWallTime},
      {Role::kProgram1, Failure::kOverWallTime, Outcome::kProg1WallTime},
      {Role::kProgram2, Failure::kOverWallTime, Outcome::kProg2WallTime},
      {Role::kChecker, Failure::kOverMemoryLimit, Outcome::kCheckerFailed},
      {Role::kChecker, Failure::kOverWallTime, Outcome::kCheckerFailed},
      {Role::kChecker, Failure::kOverTimeLimit, Outcome::kCheckerFailed},
  };
  for (const Row& row : rows) EXPECT_EQ(OutcomeFor(row.part, row.failure), row.outcome);
}

}  // namespace
}  // namespace vesk
