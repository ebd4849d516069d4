// The worker and its headless host, driven with real child programs.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/base/file_ops.h"
#include "engine/job/job_record.h"
#include "engine/setup/job_notes.h"
#include "engine/trial/outcome.h"
#include "tests/support/test_support.h"
#include "tests/support/timed_job.h"
#include "tests/support/trial_loop.h"

namespace vesk {
namespace {

using test::Finish;
using test::Fixture;
using test::TimedJob;
using test::ReadFile;
using test::ScratchNamesIn;
using test::TempDir;
using test::TrialLoopTest;

// Programs that always agree run until the user halts.
struct AgreeRow {
  const char* name;
  const char* prog2;
  bool ignoreSpaces;
};

void PrintTo(const AgreeRow& row, std::ostream* out) { *out << row.name; }

class AgreeingJobTest : public TrialLoopTest, public ::testing::WithParamInterface<AgreeRow> {};

TEST_P(AgreeingJobTest, RunsUntilHaltedThenAborted) {
  TimedJob runner(dir.path());
  UsePrograms(runner, Fixture("gen"), Fixture("copy"), Fixture(GetParam().prog2),
        GetParam().ignoreSpaces);
  runner.Start();
  ASSERT_TRUE(runner.WaitForCount(4));
  runner.Halt();
  EXPECT_EQ(Finish(runner), Outcome::kAborted);
  EXPECT_GE(runner.Record().trialCount, 4);
  EXPECT_EQ(runner.LastCount(), runner.Record().trialCount);
  EXPECT_TRUE(Exists("input.txt"));
}

INSTANTIATE_TEST_SUITE_P(Modes, AgreeingJobTest,
                         ::testing::Values(AgreeRow{"Exact", "copy", false},
                                           AgreeRow{"IgnoringSpaces", "copy_spaced", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// As vesk run hosts a job: the worker does not wait for its updates to be
// shown, and the host shows them in batches. None is lost, none comes out of
// order, the last of all included, and one made while a program runs on is
// shown while it runs.
TEST_F(TrialLoopTest, UpdatesNotAwaitedAreShownInOrderAndNoneLost) {
  {
    TimedJob runner(dir.path());
    runner.Host().awaitDisplayUpdates = false;
    UsePrograms(runner, Fixture("gen"), Fixture("copy"), Fixture("copy"));
    runner.Record().maxTrials = 40;
    runner.Start();
    ASSERT_EQ(Finish(runner), Outcome::kNone);
    EXPECT_EQ(runner.LastCount(), 40);
    const std::vector<std::string> statuses = runner.Statuses();
    const std::vector<std::string> trial = {"Running Generator", "Running Program 1",
                                            "Running Program 2", "Comparing Difference",
                                            "Deleting Temp Files"};
    ASSERT_GE(statuses.size(), 40 * trial.size());
    for (std::size_t i = 0; i < 40 * trial.size(); ++i)
      ASSERT_EQ(statuses[i], trial[i % trial.size()]) << "status " << i;
  }
  {
    TimedJob runner(dir.path());
    runner.Host().awaitDisplayUpdates = false;
    UsePrograms(runner, Fixture("gen"), Fixture("sleep"), Fixture("copy"));
    runner.Start();
    ASSERT_TRUE(runner.WaitForStatus("Running Program 1"));
    runner.Halt();
    EXPECT_EQ(Finish(runner), Outcome::kAborted);
  }
}

TEST_F(TrialLoopTest, SleepingChildIsNeverStoppedByTheWatchdog) {
  TimedJob runner(dir.path());
  UsePrograms(runner, Fixture("gen"), Fixture("sleep"), Fixture("copy"));
  runner.Start();
  ASSERT_TRUE(runner.WaitForStatus("Running Program 1"));
  // More ticks than the one-second limit has 50 ms ticks.
  ASSERT_TRUE(runner.WaitForTicks(30));
  EXPECT_EQ(runner.Record().outcome, Outcome::kNone);
  runner.Halt();
  EXPECT_EQ(Finish(runner), Outcome::kAborted);
}

// However program 1's child ends (over its limit, halted, finished), the
// grandchild it started goes with it, even one in a session of its own.
struct GrandchildRow {
  const char* name;
  const char* prog1;
  const char* prog2;
  bool halt;             // halt once the grandchild is known to run
  Outcome outcome;
};

void PrintTo(const GrandchildRow& row, std::ostream* out) { *out << row.name; }

class GrandchildTest : public TrialLoopTest, public ::testing::WithParamInterface<GrandchildRow> {};

TEST_P(GrandchildTest, IsGoneWhenTheJobEnds) {
  const GrandchildRow& row = GetParam();
  if (row.halt) MakeFifo("ready.fifo");
  TimedJob runner(dir.path());
  UsePrograms(runner, "gen", row.prog1, row.prog2);
  if (row.outcome == Outcome::kProg1TimeLimit)
    runner.Record().limits.cpuMillis = test::kSpinLimitMillis;
  runner.Start();
  int grandchild = 0;
  if (row.halt) {
    // Blocks until the child has started its grandchild and says so.
    grandchild = std::stoi(ReadFile(dir / "ready.fifo"));
    runner.Halt();
  }
  ASSERT_EQ(Finish(runner), row.outcome);
  if (!row.halt) grandchild = std::stoi(ReadFile(dir / "grandchild.pid"));
  EXPECT_TRUE(test::WaitUntilGone(grandchild, test::kPatienceMs));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, GrandchildTest,
    ::testing::Values(
        GrandchildRow{"AfterATimeOut", "grandchild_spin", "copy", false, Outcome::kProg1TimeLimit},
        GrandchildRow{"AfterAHalt", "grandchild_sleep", "copy", true, Outcome::kAborted},
        GrandchildRow{"AfterItsParentFinished", "grandchild_copy", "differ", false,
                      Outcome::kDifference},
        GrandchildRow{"InASessionOfItsOwn", "escaping_grandchild_copy", "differ", false,
                      Outcome::kDifference}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrialLoopTest, HoldWhileAChildRunsStopsTheNextStepUntilRelease) {
  MakeFifo("gate.fifo");
  TimedJob runner(dir.path());
  UsePrograms(runner, Fixture("gen"), Fixture("gate_copy"), Fixture("differ"));
  runner.Start();
  // Opening the fifo waits until the child has opened it: the child runs.
  const int gate = open((dir / "gate.fifo").c_str(), O_WRONLY);
  ASSERT_GE(gate, 0);
  runner.Host().Hold();
  // Let the child finish: it waits for the writer to go.
  close(gate);
  ASSERT_TRUE(runner.Host().TheJob().control.WaitUntilParked(test::kHangGuard));
  // The child has answered, but its answer has not been renamed aside.
  EXPECT_TRUE(Exists("output.txt"));
  EXPECT_TRUE(ScratchNamesIn(dir.path()).empty());
  EXPECT_EQ(runner.Statuses().back(), "Running Program 1");
  runner.Host().Release();
  EXPECT_EQ(Finish(runner), Outcome::kDifference);
}

TEST_F(TrialLoopTest, HeldWorkerJudgesTheChildOnlyOnRelease) {
  TimedJob runner(dir.path());
  MakeFifo("ready.fifo");
  UsePrograms(runner, Fixture("gen"), Fixture("grandchild_spin"), Fixture("copy"));
  runner.Start();
  // Blocks until the child runs (and is about to spin).
  ReadFile(dir / "ready.fifo");
  runner.Host().Hold();
  // The watchdog goes on timing the child and wakes the worker, which parks.
  ASSERT_TRUE(runner.Host().TheJob().control.WaitUntilParked(test::kHangGuard));
  EXPECT_EQ(runner.Record().outcome, Outcome::kNone);
  runner.Host().Release();
  EXPECT_EQ(Finish(runner), Outcome::kProg1TimeLimit);
}

TEST_F(TrialLoopTest, HaltWhileHeld) {
  TimedJob runner(dir.path());
  UsePrograms(runner, Fixture("gen"), Fixture("copy"), Fixture("copy"));
  runner.Start();
  ASSERT_TRUE(runner.WaitForCount(2));
  runner.Host().Hold();
  ASSERT_TRUE(runner.Host().TheJob().control.WaitUntilParked(test::kHangGuard));
  runner.Halt();
  EXPECT_EQ(Finish(runner), Outcome::kAborted);
}

TEST_F(TrialLoopTest, HaltBeforeGoStartsNoWorker) {
  TimedJob runner(dir.path());
  UsePrograms(runner, Fixture("gen"), Fixture("copy"), Fixture("copy"));
  runner.Start(/*go=*/false);
  runner.Halt();
  EXPECT_EQ(Finish(runner), Outcome::kAborted);
  EXPECT_EQ(runner.Record().firstWorkerThread.load(), std::thread::id());
  EXPECT_EQ(runner.Record().trialCount, 0);
  EXPECT_FALSE(Exists("input.txt"));
}

// A halt that meets the worker's own end, at each step of the last trial:
// the job still ends once, with one of the two outcomes.
TEST_F(TrialLoopTest, HaltMeetingTheWorkersOwnEndGivesOneOutcome) {
  for (const char* step : {"Comparing Difference", "Deleting Temp Files", "Terminating"}) {
    TimedJob runner(dir.path());
    UsePrograms(runner, Fixture("gen"), Fixture("copy"), Fixture("differ"));
    runner.onStatus = [&, step](const std::string& status, int) {
      if (status == step) runner.Halt();
    };
    runner.Start();
    const Outcome outcome = Finish(runner);
    EXPECT_TRUE(outcome == Outcome::kAborted || outcome == Outcome::kDifference) << step << ": " << outcome;
    if (std::string(step) == "Terminating") {
      EXPECT_EQ(outcome, Outcome::kDifference);
    }
  }
}

}  // namespace
}  // namespace vesk
