// Which failures are the cancel of the whole job by its scheduler.
#include "engine/setup/cancelled_trial.h"

#include <gtest/gtest.h>

#include <csignal>

#include "engine/job/job_record.h"
#include "engine/trial/trial.h"

namespace vesk {
namespace {

// Fills job records by hand and asks FailureWasTheCancel whether the failure they hold counts as
// the cancel. The first test runs a table of Row values through program 2, varying the interrupt,
// outcome, signal and limit; the second uses program 1 and changes nothing but the trial bound
// between its two checks.
struct Row {
  const char* name;
  bool interrupted;
  Outcome outcome;
  int signal;       // that ended program 2, 0: it exited
  bool overLimit;   // program 2 was over its CPU-time limit (the tool's SIGKILL)
  bool cancel;
};

TEST(FailureWasTheCancel, AnInterruptTheToolDidNotSendToAProgramOfATool) {
  const Row rows[] = {
      {"SIGTERM while the tool was interrupted", true, Outcome::kProg2RuntimeError, SIGTERM, false,
       true},
      {"SIGINT", true, Outcome::kProg2RuntimeError, SIGINT, false, true},
      {"SIGHUP", true, Outcome::kProg2RuntimeError, SIGHUP, false, true},
      {"the tool not interrupted", false, Outcome::kProg2RuntimeError, SIGTERM, false, false},
      {"a crash of its own", true, Outcome::kProg2RuntimeError, SIGSEGV, false, false},
      {"killed by the tool over its limit", true, Outcome::kProg2TimeLimit, SIGKILL, true, false},
      {"SIGTERM, yet over its limit", true, Outcome::kProg2TimeLimit, SIGTERM, true, false},
      {"an exit", true, Outcome::kDifference, 0, false, false},
      {"no failure", true, Outcome::kAborted, SIGTERM, false, false},
  };
  // The record is made anew for each row, so nothing set for one case leaks into the next.
  for (const Row& row : rows) {
    JobRecord record;
    record.interrupted = row.interrupted;
    record.outcome = row.outcome;
    ProgramRun& run = record.failingTrial.program2;
    run.ran = true;
    // Derived from the signal, so that a row cannot claim both endings: 0 gives an exit, SIGTERM
    // gives none.
    run.exit.exited = row.signal == 0;
    run.exit.signal = row.signal;
    run.overLimit = row.overLimit;
    EXPECT_EQ(FailureWasTheCancel(record), row.cancel) << row.name;
  }
}

TEST(FailureWasTheCancel, NotOnceTheTrialBoundWasReached) {
  JobRecord record;
  record.interrupted = true;
  record.trialBoundReached = true;
  record.outcome = Outcome::kProg1RuntimeError;
  record.failingTrial.program1.ran = true;
  record.failingTrial.program1.exit.signal = SIGTERM;
  EXPECT_FALSE(FailureWasTheCancel(record));
  // With this flag alone changed the answer turns true, which shows that the bound, not the signal
  // or outcome, decided the check before.
  record.trialBoundReached = false;
  EXPECT_TRUE(FailureWasTheCancel(record));
}

}  // namespace
}  // namespace vesk
