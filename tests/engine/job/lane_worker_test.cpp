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

namespace vesk {
namespace {

using test::Fixture;
using test::TimedJob;
using test::ReadFile;
using test::ScratchNamesIn;
using test::TempDir;

// Waits for the job's end and gives its outcome.
Outcome Finish(TimedJob& job) {
  EXPECT_TRUE(job.WaitForEnd()) << "the job did not end";
  return job.FinalOutcome();
}

class TrialLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { descriptorsBefore_ = test::OpenDescriptorCount(); }
  void TearDown() override {
    EXPECT_TRUE(test::NoChildProcesses()) << "a child or zombie was left behind";
    EXPECT_EQ(test::OpenDescriptorCount(), descriptorsBefore_) << "a descriptor leaked";
  }

  void UsePrograms(TimedJob& runner, const std::string& gen, const std::string& prog1,
                   const std::string& prog2, bool ignoreSpaces = false) {
    test::UseFixtures(runner.Record(), gen, prog1, prog2, ignoreSpaces);
  }

  bool Exists(const std::string& name) { return access((dir / name).c_str(), F_OK) == 0; }
  void MakeFifo(const std::string& name) { ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0); }

  TempDir dir;

 private:
  int descriptorsBefore_ = 0;
};

// Jobs that end by themselves, in the first trial.
struct EndRow {
  const char* name;
  const char* gen;
  const char* prog1;
  const char* prog2;
  bool ignoreSpaces;
  // Left in output.txt before the job, or null; "/" makes output.txt a
  // folder that holds a file.
  const char* staleOutput;
  Outcome outcome;
  std::size_t answersLeft;  // renamed answers still on disk afterwards
  bool outputLeft;          // output.txt still on disk afterwards
};

void PrintTo(const EndRow& row, std::ostream* out) { *out << row.name; }

class JobEndTest : public TrialLoopTest, public ::testing::WithParamInterface<EndRow> {};

TEST_P(JobEndTest, EndsInTheFirstTrialWithItsOutcome) {
  const EndRow& row = GetParam();
  if (row.staleOutput && std::string(row.staleOutput) == "/") {
    ASSERT_EQ(mkdir((dir / "output.txt").c_str(), 0755), 0);
    test::WriteFile(dir / "output.txt/inside", "kept\n");
  } else if (row.staleOutput) {
    test::WriteFile(dir / "output.txt", row.staleOutput);
  }
  // A file that is not a program the system can run.
  test::WriteFile(dir / "notes.txt", "just some text\n");
  chmod((dir / "notes.txt").c_str(), 0755);
  const auto program = [&](const char* name) {
    return name[0] == '@' ? dir / (name + 1) : Fixture(name);
  };

  TimedJob runner(dir.path());
  UsePrograms(runner, program(row.gen), program(row.prog1), program(row.prog2), row.ignoreSpaces);
  if (row.outcome == Outcome::kGenTimeLimit || row.outcome == Outcome::kProg1TimeLimit ||
      row.outcome == Outcome::kProg2TimeLimit)
    runner.Record().limits.cpuMillis = test::kSpinLimitMillis;
  runner.Start();
  EXPECT_EQ(Finish(runner), row.outcome) << OutcomeMessage(runner.Record().outcome);
  EXPECT_EQ(runner.Record().trialCount, 1);
  EXPECT_EQ(runner.LastCount(), 1);
  EXPECT_EQ(ScratchNamesIn(dir.path()).size(), row.answersLeft);
  EXPECT_EQ(Exists("output.txt"), row.outputLeft);
  if (row.outcome == Outcome::kDifference) {
    EXPECT_EQ(runner.Statuses().back(), "Terminating");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, JobEndTest,
    ::testing::Values(
        EndRow{"DifferenceKeepsInputDeletesAnswers", "gen", "copy", "differ", false, nullptr,
               Outcome::kDifference, 0, false},
        EndRow{"ExactModeSeesBlanks", "gen", "copy", "copy_spaced", false, nullptr, Outcome::kDifference,
               0, false},
        EndRow{"Prog1NoOutput", "gen", "silent", "copy", false, nullptr, Outcome::kProg1NoOutput, 0,
               false},
        // However program 2 fails, program 1's renamed answer goes with the trial.
        EndRow{"Prog2NoOutputLeavesNoAnswer", "gen", "copy", "silent", false, nullptr,
               Outcome::kProg2NoOutput, 0, false},
        // An output file from before the trial is never a program's answer.
        EndRow{"StaleOutputIsNoAnswerOfProg1", "gen", "silent", "silent", false, "stale\n",
               Outcome::kProg1NoOutput, 0, false},
        EndRow{"StaleOutputIsNoAnswerOfProg1ThatCrashed", "gen", "crash", "copy", false, "5\n",
               Outcome::kProg1NoOutput, 0, false},
        // An output file the tool cannot remove is its own failure, said as such.
        EndRow{"OutputThatCannotBeRemovedStartsNoProgram", "gen", "copy", "copy", false, "/",
               Outcome::kToolFailed, 0, true},
        EndRow{"CrashWithoutOutputIsNoOutput", "gen", "crash", "copy", false, nullptr,
               Outcome::kProg1NoOutput, 0, false},
        EndRow{"CrashAfterOutputCountsAsFinished", "gen", "crash_after_output", "differ", false,
               nullptr, Outcome::kDifference, 0, false},
        EndRow{"MissingProgramCannotStart", "gen", "@no-such-program", "copy", false, nullptr,
               Outcome::kCannotStart, 0, false},
        EndRow{"TextFileCannotStart", "gen", "copy", "@notes.txt", false, nullptr,
               Outcome::kCannotStart, 0, false},
        EndRow{"GeneratorOverLimitRunsNoProgram", "spin", "copy", "copy", false, nullptr,
               Outcome::kGenTimeLimit, 0, false},
        EndRow{"Prog1OverLimitOnTwoThreads", "gen", "spin_threads", "copy", false, nullptr,
               Outcome::kProg1TimeLimit, 0, false},
        EndRow{"Prog2OverLimitLeavesNoAnswer", "gen", "copy", "spin", false, nullptr,
               Outcome::kProg2TimeLimit, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A job that ends on program 2's time limit leaves the answer program 2 had
// written as output.txt; the next job's program 1, writing nothing, has no
// answer all the same.
TEST_F(TrialLoopTest, OutputLeftByTheLastJobIsNoAnswer) {
  {
    TimedJob first(dir.path());
    UsePrograms(first, Fixture("gen"), Fixture("copy"), Fixture("copy_then_spin"));
    first.Record().limits.cpuMillis = test::kSpinLimitMillis;
    first.Start();
    ASSERT_EQ(Finish(first), Outcome::kProg2TimeLimit);
  }
  ASSERT_TRUE(Exists("output.txt")) << "the state the next job starts from";
  TimedJob next(dir.path());
  UsePrograms(next, Fixture("gen"), Fixture("silent"), Fixture("copy"));
  next.Start();
  EXPECT_EQ(Finish(next), Outcome::kProg1NoOutput) << OutcomeMessage(next.Record().outcome);
  EXPECT_FALSE(Exists("output.txt"));
}

TEST_F(TrialLoopTest, AnOutputThatCannotBeRemovedIsSaidAndLeftAlone) {
  ASSERT_EQ(mkdir((dir / "output.txt").c_str(), 0755), 0);
  TimedJob runner(dir.path());
  UsePrograms(runner, Fixture("gen"), Fixture("copy"), Fixture("copy"));
  runner.Start();
  ASSERT_EQ(Finish(runner), Outcome::kToolFailed);
  const TrialResult& trial = runner.Record().failingTrial;
  EXPECT_EQ(CannotStartMessage(trial, "gen", "slow", "fast"),
            "Error:output.txt could not be removed before slow started: Is a directory");
  EXPECT_EQ(AbnormalEnd("program 1", trial.program1, false),
            "program 1 did not start: its output file could not be removed: Is a directory");
  EXPECT_TRUE(IsDirectory(dir / "output.txt")) << "not the tool's to delete";
  EXPECT_FALSE(Exists("input.txt")) << "the trial leaves nothing of its own";
  EXPECT_EQ(runner.Record().costs.Snapshot().program1.runs, 0);
}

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

TEST_F(TrialLoopTest, StatusesFollowTheStepsOfATrial) {
  TimedJob runner(dir.path());
  UsePrograms(runner, Fixture("gen"), Fixture("copy"), Fixture("differ"));
  runner.Start();
  ASSERT_EQ(Finish(runner), Outcome::kDifference);
  EXPECT_EQ(runner.Statuses(),
            (std::vector<std::string>{"Running Generator", "Running Program 1",
                                      "Running Program 2", "Comparing Difference",
                                      "Deleting Temp Files", "Terminating"}));
}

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
