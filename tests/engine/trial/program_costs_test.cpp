// What the programs' costs count: every run that started and was reaped,
// nothing of a trial a halt cut short.
#include "engine/trial/program_costs.h"

#include <gtest/gtest.h>

#include "engine/trial/trial.h"

namespace vesk {
namespace {

ProgramRun ReapedRun(std::int64_t cpuMillis, std::int64_t maxRssKiB) {
  ProgramRun run;
  run.ran = true;
  run.exit.exited = true;
  run.exit.cpuMillis = cpuMillis;
  run.exit.maxRssKiB = maxRssKiB;
  return run;
}

TEST(ProgramCosts, CountsReapedRunsOnly) {
  ProgramCosts costs;
  TrialResult first;
  first.generator = ReapedRun(1, 100);
  first.program1 = ReapedRun(10, 2000);
  first.program2 = ReapedRun(30, 500);
  costs.Add(first);
  TrialResult second;
  second.generator = ReapedRun(3, 50);
  second.program1 = ReapedRun(20, 1000);
  second.program2.ran = true;
  second.program2.startError = 2;  // the system refused to start it
  second.interactor1 = ReapedRun(7, 70);  // no costs kept for the interactor
  costs.Add(second);
  TrialResult halted;
  halted.generator = ReapedRun(500, 9000);
  halted.stopped = true;
  costs.Add(halted);
  TrialResult cleared;
  cleared.program2.ran = true;
  cleared.program2.clearError = 13;  // its output could not be removed: it never started
  costs.Add(cleared);

  const CostSnapshot snapshot = costs.Snapshot();
  EXPECT_EQ(snapshot.generator.runs, 2);
  EXPECT_EQ(snapshot.generator.maxCpuMillis, 3);
  EXPECT_EQ(snapshot.generator.maxMemoryKiB, 100);
  EXPECT_DOUBLE_EQ(snapshot.generator.MeanCpuMillis(), 2.0);
  EXPECT_EQ(snapshot.program1.runs, 2);
  EXPECT_EQ(snapshot.program1.maxCpuMillis, 20);
  EXPECT_EQ(snapshot.program1.totalCpuMillis, 30);
  EXPECT_EQ(snapshot.program1.maxMemoryKiB, 2000);
  EXPECT_EQ(snapshot.program2.runs, 1);
  EXPECT_EQ(snapshot.program2.totalCpuMillis, 30);
  EXPECT_EQ(snapshot.checker.runs, 0);
  EXPECT_DOUBLE_EQ(snapshot.checker.MeanCpuMillis(), 0.0);
}

}  // namespace
}  // namespace vesk
