#include "engine/trial/outcome.h"

#include "engine/trial/trial.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

struct MessageRow {
  std::int32_t code;
  const char* message;
};

TEST(OutcomeMessage, EveryCodeAndStrayValues) {
  const MessageRow rows[] = {
      {ocNone, "Nothing..."},
      {ocAborted, "Aborted"},
      {ocGenTimeLimit, "Generator TimeLimit Exceed"},
      {ocProg1TimeLimit, "Program1 Timelimit Exceed"},
      {ocProg1NoOutput, "Program1 Has no Output"},
      {ocProg2TimeLimit, "Program2 Timelimit Exceed"},
      {ocProg2NoOutput, "Program2 Has no Output"},
      {ocDifference, "Difference Data Found!"},
      {ocCheckerFailed, "Checker Failed"},
      {7, "Nothing..."},
      {8, "Nothing..."},
      {-2, "Nothing..."},
      {INT32_MAX, "Nothing..."},
      {INT32_MIN, "Nothing..."},
  };
  for (const auto& row : rows)
    EXPECT_EQ(OutcomeMessage(row.code), row.message) << "code " << row.code;
}

TEST(OutcomeMessage, MemoryAndWallTimeLimits) {
  const MessageRow rows[] = {
      {ocGenMemoryLimit, "Generator Memory Limit Exceed"},
      {ocProg1MemoryLimit, "Program1 Memory Limit Exceed"},
      {ocProg2MemoryLimit, "Program2 Memory Limit Exceed"},
      {ocGenWallTime, "Generator Wall Time Exceed"},
      {ocProg1WallTime, "Program1 Wall Time Exceed"},
      {ocProg2WallTime, "Program2 Wall Time Exceed"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(OutcomeMessage(row.code), row.message) << "code " << row.code;
}

// Codes added later keep the numbers they were given.
TEST(OutcomeMessage, NoInputAndRuntimeErrors) {
  const MessageRow rows[] = {
      {18, "Generator Has no Output"},
      {19, "Program1 Runtime Error"},
      {20, "Program2 Runtime Error"},
      {21, "Nothing..."},
  };
  for (const auto& row : rows)
    EXPECT_EQ(OutcomeMessage(row.code), row.message) << "code " << row.code;
  for (const std::int32_t code : {18, 19, 20}) EXPECT_TRUE(IsFailingOutcome(code)) << code;
}

TEST(OutcomeFor, NoInputAndRuntimeErrors) {
  EXPECT_EQ(OutcomeFor(Role::kGenerator, Failure::kNoOutput), ocGenNoOutput);
  EXPECT_EQ(OutcomeFor(Role::kProgram1, Failure::kRuntimeError), ocProg1RuntimeError);
  EXPECT_EQ(OutcomeFor(Role::kProgram2, Failure::kRuntimeError), ocProg2RuntimeError);
}

// Each part over each new limit, and a checker over any limit, which is a
// checker that failed.
TEST(OutcomeFor, MemoryAndWallTimeLimits) {
  struct Row {
    Role part;
    Failure failure;
    std::int32_t outcome;
  };
  const Row rows[] = {
      {Role::kGenerator, Failure::kOverMemoryLimit, ocGenMemoryLimit},
      {Role::kProgram1, Failure::kOverMemoryLimit, ocProg1MemoryLimit},
      {Role::kProgram2, Failure::kOverMemoryLimit, ocProg2MemoryLimit},
      {Role::kGenerator, Failure::kOverWallTime, ocGenWallTime},
      {Role::kProgram1, Failure::kOverWallTime, ocProg1WallTime},
      {Role::kProgram2, Failure::kOverWallTime, ocProg2WallTime},
      {Role::kChecker, Failure::kOverMemoryLimit, ocCheckerFailed},
      {Role::kChecker, Failure::kOverWallTime, ocCheckerFailed},
      {Role::kChecker, Failure::kOverTimeLimit, ocCheckerFailed},
  };
  for (const Row& row : rows) EXPECT_EQ(OutcomeFor(row.part, row.failure), row.outcome);
}

}  // namespace
}  // namespace vesk
