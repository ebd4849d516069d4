// A job's exit status from its outcome, and a refused job's report.
#include "engine/setup/job_report.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(ExitStatusForOutcome, OnlyAnAgreementIsSuccess) {
  const struct {
    Outcome outcome;
    int status;
  } rows[] = {
      {Outcome::kDifference, kExitDifference},
      {Outcome::kAborted, kExitInterrupted},
      {Outcome::kProg1TimeLimit, kExitChildFailed},
      {Outcome::kProg2RuntimeError, kExitChildFailed},
      {Outcome::kCheckerFailed, kExitChildFailed},
      {Outcome::kGenOutputLimit, kExitChildFailed},
      {Outcome::kCannotStart, kExitCannotRun},
      {Outcome::kToolFailed, kExitCannotRun},
      // No job ends with these: never taken for an agreement.
      {Outcome::kNone, kExitCannotRun},
      {static_cast<Outcome>(99), kExitCannotRun},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ExitStatusForOutcome(row.outcome), row.status) << static_cast<int>(row.outcome);
}

TEST(RefusedJob, SaysWhyAndCannotRun) {
  const JobReport report = RefusedJob("Error: no generator");
  EXPECT_EQ(report.kind, JobReport::Kind::kRefused);
  EXPECT_EQ(report.exitStatus, kExitCannotRun);
  EXPECT_EQ(report.headline, "Error: no generator");
  EXPECT_EQ(report.trials, 0);
  EXPECT_TRUE(report.notes.empty());
  EXPECT_FALSE(report.kept.has_value());
}

}  // namespace
}  // namespace vesk
