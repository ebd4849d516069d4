// One trial, in jobs of real fixture programs on a headless host: how each
// way a trial ends gives its outcome and what it leaves, the statuses of its
// steps, the limits of its children (memory, wall-clock time, CPU time judged
// at reaping), the seeds the generator is given, what each program cost, and
// the validator, which judges every input before the programs run.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/job/job_record.h"
#include "engine/job/lane_files.h"
#include "engine/process/lane_groups.h"
#include "engine/process/spawn_options.h"
#include "engine/setup/job_notes.h"
#include "engine/setup/job_options.h"
#include "engine/trial/outcome.h"
#include "engine/trial/trial.h"
#include "tests/support/test_support.h"
#include "tests/support/timed_job.h"
#include "tests/support/trial_loop.h"

namespace vesk {
namespace {

using test::Finish;
using test::Fixture;
using test::ReadFile;
using test::ScratchNamesIn;
using test::TempDir;
using test::TimedJob;
using test::TrialLoopTest;
using test::WriteFile;

constexpr std::int64_t kLimitMiB = 64;

class LimitsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(test::NoChildProcesses()) << "a child or zombie was left behind";
  }

  TempDir dir;
};

// One job on fixture programs; the files name what the fixtures do (how many
// MiB touch.txt asks for, how many ms of CPU burn.txt and of sleep nap.txt).
struct LimitRow {
  const char* name;
  const char* gen;
  const char* prog1;
  const char* prog2;
  const char* checker;  // or null
  std::int64_t memoryMiB;
  std::int32_t wallSecs;
  const char* touchMiB;  // under a cgroup; null for none
  const char* burnMs;
  const char* napMs;
  Outcome outcome;  // Outcome::kNone: two trials pass
  // Under the address-space fallback: what touch.txt holds instead (its
  // bound counts mapped memory, more than what is resident), and whether the
  // row holds there at all (a child's memory is its own there).
  const char* touchMiBByAddressSpace = nullptr;
  bool needsCgroup = false;
};

void PrintTo(const LimitRow& row, std::ostream* out) { *out << row.name; }

const LimitRow kLimitRows[] = {
    {"program 2 touches 300 MiB at once", "gen", "copy", "touch", nullptr, kLimitMiB, 0, "300",
     nullptr, nullptr, Outcome::kProg2MemoryLimit},
    {"program 1 touches 300 MiB at once", "gen", "touch", "copy", nullptr, kLimitMiB, 0, "300",
     nullptr, nullptr, Outcome::kProg1MemoryLimit},
    {"the generator touches 300 MiB at once", "touch", "copy", "copy", nullptr, kLimitMiB, 0, "300",
     nullptr, nullptr, Outcome::kGenMemoryLimit},
    {"a peak just under the limit passes", "gen", "copy", "touch", nullptr, kLimitMiB, 0, "56",
     nullptr, nullptr, Outcome::kNone, "24"},
    {"a child it starts touches 300 MiB", "gen", "copy", "fork_touch", nullptr, kLimitMiB, 0, "300",
     nullptr, nullptr, Outcome::kProg2MemoryLimit, nullptr, true},
    {"the checker over the memory limit fails", "gen", "copy", "copy", "touch", kLimitMiB, 0, "300",
     nullptr, nullptr, Outcome::kCheckerFailed},
};

class MemoryLimitTest
    : public LimitsTest,
      public ::testing::WithParamInterface<std::tuple<LimitRow, MemoryEnforcement>> {};

TEST_P(MemoryLimitTest, EndsTheJobWithItsVerdict) {
  const auto& [row, wish] = GetParam();
  // What this machine allows, as the job will find it.
  const MemoryEnforcement enforced = LaneGroups(row.memoryMiB, 1, wish).Enforcement();
  const bool fallback = enforced == MemoryEnforcement::kAddressSpace;
  if (row.needsCgroup && fallback)
    GTEST_SKIP() << "no cgroup here: a child's memory is its own under an address-space bound";

  WriteFile(dir / "touch.txt",
            fallback && row.touchMiBByAddressSpace ? row.touchMiBByAddressSpace : row.touchMiB);
  TimedJob job(dir.path());
  JobRecord& limited = job.Record();
  test::UseFixtures(limited, row.gen, row.prog1, row.prog2);
  if (row.checker) limited.programs[Role::kChecker].copy = Fixture(row.checker);
  limited.limits.memoryMiB = row.memoryMiB;
  limited.memoryWish = wish;
  limited.maxTrials = 2;
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  EXPECT_EQ(job.FinalOutcome(), row.outcome) << "enforced by " << EnforcementName(enforced);
  EXPECT_EQ(limited.memoryEnforced, enforced);
  EXPECT_EQ(limited.trialBoundReached.load(), row.outcome == Outcome::kNone);
}

INSTANTIATE_TEST_SUITE_P(Rows, MemoryLimitTest,
                         ::testing::Combine(::testing::ValuesIn(kLimitRows),
                                            ::testing::Values(MemoryEnforcement::kAuto,
                                                              MemoryEnforcement::kAddressSpace)),
                         [](const auto& info) {
                           std::string name = std::get<0>(info.param).name;
                           name += std::get<1>(info.param) == MemoryEnforcement::kAuto
                                       ? " best here"
                                       : " fallback";
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Wall-clock and CPU-time limits: the edges on both sides.
const LimitRow kTimeRows[] = {
    {"program 2 sleeps past the wall limit", "gen", "copy", "sleep", nullptr, 0, 1, nullptr,
     nullptr, nullptr, Outcome::kProg2WallTime},
    {"the generator sleeps past the wall limit", "sleep", "copy", "copy", nullptr, 0, 1, nullptr,
     nullptr, nullptr, Outcome::kGenWallTime},
    {"program 1 sleeps past the wall limit", "gen", "sleep", "copy", nullptr, 0, 1, nullptr,
     nullptr, nullptr, Outcome::kProg1WallTime},
    {"a short sleep under the wall limit passes", "gen", "copy", "nap", nullptr, 0, 30, nullptr,
     nullptr, "100", Outcome::kNone},
    {"a checker past the wall limit fails", "gen", "copy", "copy", "sleep", 0, 1, nullptr, nullptr,
     nullptr, Outcome::kCheckerFailed},
    {"just over the CPU limit, then an exit between ticks", "gen", "copy", "burn", nullptr, 0, 0,
     nullptr, "1010", nullptr, Outcome::kProg2TimeLimit},
    {"CPU time just under the limit is never cut short", "gen", "copy", "burn", nullptr, 0, 0,
     nullptr, "900", nullptr, Outcome::kNone},
};

class TimeLimitTest : public LimitsTest, public ::testing::WithParamInterface<LimitRow> {};

TEST_P(TimeLimitTest, EndsTheJobWithItsVerdict) {
  const LimitRow& row = GetParam();
  if (row.burnMs) WriteFile(dir / "burn.txt", row.burnMs);
  if (row.napMs) WriteFile(dir / "nap.txt", row.napMs);
  TimedJob job(dir.path());
  JobRecord& record = job.Record();
  test::UseFixtures(record, row.gen, row.prog1, row.prog2);
  if (row.checker) record.programs[Role::kChecker].copy = Fixture(row.checker);
  record.limits.wallSecs = row.wallSecs;
  record.maxTrials = 2;
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  EXPECT_EQ(job.FinalOutcome(), row.outcome);
  EXPECT_EQ(record.trialBoundReached.load(), row.outcome == Outcome::kNone);
  EXPECT_EQ(record.memoryEnforced, MemoryEnforcement::kAuto) << "no memory limit, no probe";
}

INSTANTIATE_TEST_SUITE_P(Rows, TimeLimitTest, ::testing::ValuesIn(kTimeRows), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

// The output limit: what a program prints with stdio, a file it writes
// itself, or what it prints in files mode (the capture of it), each past
// the limit, ends the job as its outcome; a file of just the limit passes.
// big.txt says how many MiB the fixtures print or write.
constexpr std::int64_t kOutputLimitMiB = 1;
constexpr std::int64_t kOutputLimitBytes = kOutputLimitMiB << 20;

struct OutputLimitRow {
  const char* name;
  const char* gen;
  const char* prog1;
  const char* prog2;
  const char* checker;     // or null
  const char* interactor;  // or null
  bool stdio;
  std::int64_t limitMiB;  // 0: none
  const char* bigMiB;
  Outcome outcome;  // Outcome::kNone: two trials pass
  // The one file that may be left over the limit (cut at one byte past it):
  // one a program wrote itself; null for none.
  const char* leftOver = nullptr;
};

void PrintTo(const OutputLimitRow& row, std::ostream* out) { *out << row.name; }

const OutputLimitRow kOutputLimitRows[] = {
    {"stdio, program 2 prints past the limit", "print_gen", "cat", "print_big", nullptr, nullptr,
     true, kOutputLimitMiB, "3", Outcome::kProg2OutputLimit},
    {"stdio, program 1 prints past the limit", "print_gen", "print_big", "cat", nullptr, nullptr,
     true, kOutputLimitMiB, "3", Outcome::kProg1OutputLimit},
    {"stdio, the generator prints past the limit", "print_big", "cat", "cat", nullptr, nullptr,
     true, kOutputLimitMiB, "3", Outcome::kGenOutputLimit},
    {"stdio, printing just the limit passes", "print_big", "cat", "cat", nullptr, nullptr, true,
     kOutputLimitMiB, "1", Outcome::kNone},
    {"stdio, one that ignores SIGXFSZ and exits 0 is over all the same", "print_gen", "cat",
     "print_big_no_sigxfsz", nullptr, nullptr, true, kOutputLimitMiB, "3",
     Outcome::kProg2OutputLimit},
    {"stdio, without a limit 3 MiB pass", "print_big", "cat", "cat", nullptr, nullptr, true, 0, "3",
     Outcome::kNone},
    {"files, program 2 writes past the limit", "gen", "copy", "write_big", nullptr, nullptr, false,
     kOutputLimitMiB, "3", Outcome::kProg2OutputLimit, "output.txt"},
    {"files, the generator writes past the limit", "write_big_input", "copy", "copy", nullptr,
     nullptr, false, kOutputLimitMiB, "3", Outcome::kGenOutputLimit, "input.txt"},
    {"files, program 1 prints past the limit", "gen", "print_big", "copy", nullptr, nullptr, false,
     kOutputLimitMiB, "3", Outcome::kProg1OutputLimit},
    {"files, writing just the limit passes", "gen", "write_big", "write_big", nullptr, nullptr,
     false, kOutputLimitMiB, "1", Outcome::kNone},
    {"a checker is not bounded", "gen", "copy", "copy", "print_big", nullptr, false,
     kOutputLimitMiB, "3", Outcome::kNone},
    {"an interactive program writes a file past the limit", "guess_gen", "guess_search",
     "write_big", nullptr, "guess_interactor", false, kOutputLimitMiB, "3",
     Outcome::kProg2OutputLimit, "output.txt"},
};

class OutputLimitTest : public LimitsTest, public ::testing::WithParamInterface<OutputLimitRow> {};

TEST_P(OutputLimitTest, EndsTheJobWithItsVerdictAndKeepsNothingThatLarge) {
  const OutputLimitRow& row = GetParam();
  WriteFile(dir / "big.txt", row.bigMiB);
  ASSERT_EQ(::mkdir((dir / "scratch").c_str(), 0755), 0);
  TimedJob job(dir.path());
  JobRecord& record = job.Record();
  test::UseFixtures(record, row.gen, row.prog1, row.prog2);
  if (row.checker) record.programs[Role::kChecker].copy = Fixture(row.checker);
  if (row.interactor) record.programs[Role::kInteractor].copy = Fixture(row.interactor);
  record.stdio = row.stdio;
  // As a prepared job has it: what the programs print in files mode is
  // captured in the scratch directory.
  if (!row.stdio) record.captureDir = "scratch";
  record.streams.output = kNullDevice;
  record.limits.outputMiB = row.limitMiB;
  record.maxTrials = 2;
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  EXPECT_EQ(job.FinalOutcome(), row.outcome);
  EXPECT_EQ(record.trialBoundReached.load(), row.outcome == Outcome::kNone);
  const TrialResult& trial = record.failingTrial;
  if (row.outcome != Outcome::kNone) {
    EXPECT_EQ(trial.failure, Failure::kOverOutputLimit);
    const ProgramRun& run = trial.failedPart == Role::kGenerator  ? trial.generator
                            : trial.failedPart == Role::kProgram1 ? trial.program1
                                                                  : trial.program2;
    EXPECT_TRUE(run.overOutput);
    EXPECT_EQ(AbnormalEnd("it", run, true), "it went over its output limit");
  }
  if (row.limitMiB == 0) return;
  // Nothing the tool made of what a program printed is left that large; a
  // file a program wrote itself is left as it was, cut at the limit.
  for (const std::string& name : test::ListDir(dir.path())) {
    struct stat st;
    ASSERT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
    if (!S_ISREG(st.st_mode)) continue;
    if (row.leftOver != nullptr && name == row.leftOver) {
      EXPECT_EQ(st.st_size, kOutputLimitBytes + 1) << name;
    } else {
      EXPECT_LE(st.st_size, kOutputLimitBytes) << name;
    }
  }
  // With stdio the generator's input was cut short: the last trial's is no
  // input of this one either.
  if (row.stdio && row.outcome == Outcome::kGenOutputLimit) {
    EXPECT_FALSE(IsRegularFile(dir / "input.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, OutputLimitTest, ::testing::ValuesIn(kOutputLimitRows),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Trial k gets seed S + k - 1, whichever lane runs it, and the input of the
// failing trial is the one its seed makes.
class SeedTest : public LimitsTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(SeedTest, TheFailingTrialsSeedMadeItsInput) {
  const std::int32_t lanes = GetParam();
  TimedJob job(dir.path());
  JobRecord& record = job.Record();
  test::UseFixtures(record, "seed_gen", "copy", "seed_differ");
  record.seedArg = true;
  record.seed = 100;
  record.lanes = lanes;
  if (lanes > 1) {
    for (std::int32_t lane = 0; lane < lanes; ++lane) {
      const std::string name = "lane-" + std::to_string(lane + 1);
      ASSERT_EQ(::mkdir((dir / name).c_str(), 0755), 0);
      record.laneDirs.push_back(name);
    }
  }
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  ASSERT_EQ(job.FinalOutcome(), Outcome::kDifference);
  ASSERT_TRUE(record.failingTrial.seed.has_value());
  const std::uint64_t seed = *record.failingTrial.seed;
  EXPECT_EQ(seed % 5, 3U) << "only such seeds fail";
  const std::string laneDir =
      lanes > 1 ? dir / ("lane-" + std::to_string(record.failingLane + 1)) : dir.path();
  EXPECT_EQ(ReadFile(laneDir + "/input.txt"), std::to_string(seed) + "\n");
  if (lanes == 1) {
    EXPECT_EQ(seed, 103U) << "trial 4 of a job from seed 100";
    EXPECT_EQ(record.trialCount.load(), 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Lanes, SeedTest, ::testing::Values(1, 2));

// Seeds wrap modulo 2^63, so that the failing trial's seed is always one a
// job accepts, and that seed alone makes the failing input again. Only seeds
// that leave 3 when divided by 5 fail; 2^63 - 1 leaves 2.
struct WrapRow {
  const char* name;
  std::uint64_t first;
  std::int32_t failingTrial;
  std::uint64_t failingSeed;
};

void PrintTo(const WrapRow& row, std::ostream* out) { *out << row.name; }

const WrapRow kWrapRows[] = {
    {"the_largest_seed_is_followed_by_0", kSeedRange.high, 5, 3},
    {"a_seed_near_the_top_wraps_within_the_job", kSeedRange.high - 1, 6, 3},
    {"the_top_of_the_range_comes_before_the_wrap", kSeedRange.high - 6, 3, kSeedRange.high - 4},
};

class SeedWrapTest : public LimitsTest, public ::testing::WithParamInterface<WrapRow> {};

TEST_P(SeedWrapTest, TheFailingSeedIsOneAJobAccepts) {
  const WrapRow& row = GetParam();
  std::uint64_t failingSeed = 0;
  {
    TimedJob job(dir.path());
    JobRecord& record = job.Record();
    test::UseFixtures(record, "seed_gen", "copy", "seed_differ");
    record.seedArg = true;
    record.seed = row.first;
    job.Start();
    ASSERT_TRUE(job.WaitForEnd());
    ASSERT_EQ(job.FinalOutcome(), Outcome::kDifference);
    EXPECT_EQ(record.trialCount.load(), row.failingTrial);
    ASSERT_TRUE(record.failingTrial.seed.has_value());
    failingSeed = *record.failingTrial.seed;
    EXPECT_EQ(failingSeed, row.failingSeed);
    EXPECT_LE(failingSeed, static_cast<std::uint64_t>(kSeedRange.high));
    EXPECT_EQ(ReadFile(dir / "input.txt"), std::to_string(failingSeed) + "\n");
  }
  // The seed printed, given as the first: that trial again, at once.
  TimedJob again(dir.path());
  test::UseFixtures(again.Record(), "seed_gen", "copy", "seed_differ");
  again.Record().seedArg = true;
  again.Record().seed = failingSeed;
  again.Record().maxTrials = 1;
  again.Start();
  ASSERT_TRUE(again.WaitForEnd());
  EXPECT_EQ(again.FinalOutcome(), Outcome::kDifference);
  EXPECT_EQ(*again.Record().failingTrial.seed, failingSeed);
}

INSTANTIATE_TEST_SUITE_P(Rows, SeedWrapTest, ::testing::ValuesIn(kWrapRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LimitsTest, WithoutSeedsTheGeneratorGetsNoArgument) {
  TimedJob job(dir.path());
  test::UseFixtures(job.Record(), "seed_gen", "copy", "copy");
  job.Record().maxTrials = 1;
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  EXPECT_EQ(ReadFile(dir / "input.txt"), "no seed\n");
  EXPECT_FALSE(job.Record().failingTrial.seed.has_value());
}

TEST_F(LimitsTest, AFirstSeedNotGivenIsDrawnWhenTheJobStarts) {
  TimedJob job(dir.path());
  test::UseFixtures(job.Record(), "seed_gen", "copy", "copy");
  job.Record().seedArg = true;
  job.Record().maxTrials = 1;
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  ASSERT_TRUE(job.Record().seed.has_value());
  EXPECT_LT(*job.Record().seed, kDrawnSeedBound);
  EXPECT_EQ(ReadFile(dir / "input.txt"), std::to_string(*job.Record().seed) + "\n");
}

// The engine keeps a limit of part of a second to the millisecond, though
// the front ends give whole seconds: the watchdog and the verdict at reaping
// compare milliseconds, and the children's own backstop covers the limit.
TEST_F(LimitsTest, ALimitOfPartOfASecondIsKeptToTheMillisecond) {
  struct Row {
    const char* burnMs;
    Outcome outcome;
  };
  for (const Row& row : {Row{"350", Outcome::kProg2TimeLimit}, Row{"40", Outcome::kNone}}) {
    SCOPED_TRACE(row.burnMs);
    WriteFile(dir / "burn.txt", row.burnMs);
    TimedJob job(dir.path());
    test::UseFixtures(job.Record(), "gen", "copy", "burn");
    job.Record().limits.cpuMillis = test::kSpinLimitMillis;
    job.Record().maxTrials = 2;
    job.Start();
    ASSERT_TRUE(job.WaitForEnd());
    EXPECT_EQ(job.FinalOutcome(), row.outcome) << OutcomeMessage(job.FinalOutcome());
  }
}

TEST_F(LimitsTest, CostsCountEveryRunWithItsCpuTimeAndMemory) {
  WriteFile(dir / "burn.txt", "200");
  TimedJob job(dir.path());
  test::UseFixtures(job.Record(), "gen", "copy", "burn");
  job.Record().maxTrials = 3;
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  const CostSnapshot costs = job.Record().costs.Snapshot();
  for (const ProgramCost* cost : {&costs.generator, &costs.program1, &costs.program2}) {
    EXPECT_EQ(cost->runs, 3);
    EXPECT_GT(cost->maxMemoryKiB, 0);
    EXPECT_LE(cost->MeanCpuMillis(), static_cast<double>(cost->maxCpuMillis));
  }
  EXPECT_GE(costs.program2.maxCpuMillis, 200);
  EXPECT_GE(costs.program2.MeanCpuMillis(), 200.0);
  EXPECT_LT(costs.program1.maxCpuMillis, 200) << "copy burns nothing to speak of";
  EXPECT_EQ(costs.checker.runs, 0);
}

// A program that is a shell script: the CPU time of what it starts counts,
// for the watchdog, for the verdict at reaping and for the costs, where the
// lane's group counts it. (Without a group only the script's own time and
// that of the children it waited for count, once reaped: these would run
// for ever.)
struct ScriptRow {
  const char* name;
  const char* script;  // FIXTURES stands for the fixtures' folder
  const char* burnMs;  // for fx_burn, or null
  Outcome outcome;
  // Program 2's most CPU time, once reaped, is at least this: the child's time
  // counted, not the script's few milliseconds (the group and the child's own
  // clock differ by a few milliseconds).
  std::int64_t costAtLeastMs;
};

void PrintTo(const ScriptRow& row, std::ostream* out) { *out << row.name; }

const ScriptRow kScriptRows[] = {
    {"a_child_that_spins", "#!/bin/sh\nFIXTURES/fx_spin\n", nullptr, Outcome::kProg2TimeLimit,
     test::kSpinLimitMillis},
    {"a_child_in_the_background_that_spins", "#!/bin/sh\nFIXTURES/fx_spin &\nwait\n", nullptr,
     Outcome::kProg2TimeLimit, test::kSpinLimitMillis},
    {"a_child_that_left_the_group_and_spins",
     "#!/bin/sh\nsetsid FIXTURES/fx_spin &\nexec FIXTURES/fx_sleep\n", nullptr,
     Outcome::kProg2TimeLimit, test::kSpinLimitMillis},
    {"a_child_just_over_then_an_exit_between_ticks", "#!/bin/sh\nFIXTURES/fx_burn\n", "1010",
     Outcome::kProg2TimeLimit, 900},
    {"a_child_under_the_limit_passes_with_its_time_counted", "#!/bin/sh\nFIXTURES/fx_burn\n",
     "300", Outcome::kNone, 250},
};

class ScriptCpuTest : public LimitsTest, public ::testing::WithParamInterface<ScriptRow> {};

TEST_P(ScriptCpuTest, EverythingTheProgramStartsIsTimed) {
  const ScriptRow& row = GetParam();
  if (LaneGroups(0, 1).CpuGroups() == GroupKind::kNone)
    GTEST_SKIP() << "no cgroup here: only the script's own CPU time and its waited children's";
  std::string script = row.script;
  const std::string fixtures = Fixture("spin").substr(0, Fixture("spin").rfind('/'));
  for (std::size_t at; (at = script.find("FIXTURES")) != std::string::npos;)
    script.replace(at, 8, fixtures);
  WriteFile(dir / "wrapper.sh", script);
  ASSERT_EQ(::chmod((dir / "wrapper.sh").c_str(), 0755), 0);
  if (row.burnMs) WriteFile(dir / "burn.txt", row.burnMs);

  TimedJob job(dir.path());
  JobRecord& record = job.Record();
  test::UseFixtures(record, "gen", "copy", dir / "wrapper.sh");
  record.maxTrials = 1;
  // The spinning rows end at a shorter limit; fx_burn's are about 1 s.
  if (row.burnMs == nullptr) record.limits.cpuMillis = test::kSpinLimitMillis;
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  EXPECT_EQ(job.FinalOutcome(), row.outcome) << OutcomeMessage(job.FinalOutcome());
  EXPECT_NE(record.cpuCounted, GroupKind::kNone);
  EXPECT_GE(record.costs.Snapshot().program2.maxCpuMillis, row.costAtLeastMs);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptCpuTest, ::testing::ValuesIn(kScriptRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The memory a program's costs show is its own, not the tool's: the test
// makes its own peak large first, as a window's is, which a child shares
// until its exec.
struct MemoryFigureRow {
  const char* name;
  const char* prog2;
  const char* touchMiB;
  std::int64_t atLeastMiB;
  std::int64_t belowMiB;
};

void PrintTo(const MemoryFigureRow& row, std::ostream* out) { *out << row.name; }

constexpr std::size_t kToolPeakMiB = 96;

const MemoryFigureRow kMemoryFigureRows[] = {
    {"a_small_program_is_not_the_tools_size", "copy", "0", 0, kToolPeakMiB / 2},
    {"a_program_that_touches_160_MiB", "touch", "160", 160, 1024},
    {"a_child_it_waits_for_touches_160_MiB", "fork_touch", "160", 160, 1024},
};

class MemoryFigureTest
    : public LimitsTest,
      public ::testing::WithParamInterface<std::tuple<MemoryFigureRow, MemoryEnforcement>> {
 protected:
  static void SetUpTestSuite() {
    static std::vector<char> ballast(kToolPeakMiB << 20, 1);
    volatile char sink = ballast[ballast.size() / 2];
    (void)sink;
  }
};

TEST_P(MemoryFigureTest, TheFigureIsTheProgramsOwn) {
  const auto& [row, wish] = GetParam();
#ifdef VESK_SANITIZED
  // Without a group the figure is the program's only when it is above the
  // tool's own peak, which a sanitizer's shadow memory makes far larger.
  if (wish == MemoryEnforcement::kAddressSpace)
    GTEST_SKIP() << "the sanitizers' runtime makes the tool's own peak too large";
#endif
  WriteFile(dir / "touch.txt", row.touchMiB);
  TimedJob job(dir.path());
  JobRecord& record = job.Record();
  test::UseFixtures(record, "gen", "copy", row.prog2);
  // Touching 160 MiB is the kernel's work on page faults, charged as the
  // program's CPU time, and a loaded virtual machine has taken it past the
  // usual second: the time limit is not what this test is about.
  record.limits.cpuMillis = 20'000;
  // The fallback is asked for with a limit far above what any row uses.
  if (wish == MemoryEnforcement::kAddressSpace) record.limits.memoryMiB = 4096;
  record.memoryWish = wish;
  record.maxTrials = 2;
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  ASSERT_TRUE(record.trialBoundReached.load()) << OutcomeMessage(job.FinalOutcome());
  const std::int64_t kib = record.costs.Snapshot().program2.maxMemoryKiB;
  EXPECT_GE(kib, row.atLeastMiB * 1024) << "counted by " << GroupKindName(record.memoryCounted);
  EXPECT_LT(kib, row.belowMiB * 1024) << "counted by " << GroupKindName(record.memoryCounted);
  if (wish == MemoryEnforcement::kAddressSpace) {
    EXPECT_EQ(record.memoryCounted, GroupKind::kNone);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, MemoryFigureTest,
                         ::testing::Combine(::testing::ValuesIn(kMemoryFigureRows),
                                            ::testing::Values(MemoryEnforcement::kAuto,
                                                              MemoryEnforcement::kAddressSpace)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == MemoryEnforcement::kAuto
                                       ? "_best_here"
                                       : "_without_a_memory_group");
                         });

// What fixture list_gen writes: a count, then the list.
constexpr const char* kList = "8\n5 3 9 -4 7 1 -6 2\n";
constexpr const char* kScratch = "scratch";

class ValidatorJobTest : public ::testing::Test {
 protected:
  void SetUp() override { descriptorsBefore_ = test::OpenDescriptorCount(); }
  void TearDown() override {
    EXPECT_TRUE(test::NoChildProcesses()) << "a child or zombie was left behind";
    EXPECT_EQ(test::OpenDescriptorCount(), descriptorsBefore_) << "a descriptor leaked";
  }

  // A job of fixture programs judged by the validator (a fixture, or a file
  // of dir after "@"), in lanes.
  void UsePrograms(TimedJob& job, const std::string& prog2, const std::string& validator,
                   std::int32_t lanes = 1) {
    JobRecord& record = job.Record();
    test::UseFixtures(record, "list_gen", "sum_ref", prog2);
    record.programs[Role::kValidator].copy =
        validator[0] == '@' ? dir / validator.substr(1) : Fixture(validator);
    record.lanes = lanes;
    if (lanes > 1) {
      std::filesystem::create_directory(dir / kScratch);
      ASSERT_TRUE(MakeLaneDirs(kScratch, lanes, dir.path(), record.laneDirs));
    }
  }

  TempDir dir;

 private:
  int descriptorsBefore_ = 0;
};

struct ValidatorRow {
  const char* name;
  const char* validator;  // fixture, or "@" and a file of the test's folder
  std::int32_t lanes;
  Outcome outcome;
  const char* line;  // the validator's first line
  const char* end;   // AbnormalEnd of the validator, as the job's end says it
};

void PrintTo(const ValidatorRow& row, std::ostream* out) { *out << row.name; }

class ValidatorTable : public ValidatorJobTest,
                       public ::testing::WithParamInterface<ValidatorRow> {};

// The generator's input is judged before the programs run: accepted, the
// trial goes on (and program 2 skips the negatives: a difference); anything
// else ends the job on that input, left on disk, with no program run.
const ValidatorRow kValidatorRows[] = {
    {"accepted_the_trial_goes_on", "valid_at_least_3", 1, Outcome::kDifference, "", ""},
    // It reads the count on its standard input: the input is there.
    {"rejected_saying_why", "valid_stdin_at_most_5", 1, Outcome::kGenInvalidInput, "n is 8, over 5",
     "validator exited with status 1"},
    {"rejected_in_a_lane_of_two", "valid_stdin_at_most_5", 2, Outcome::kGenInvalidInput,
     "n is 8, over 5", "validator exited with status 1"},
    {"crashed", "crash", 1, Outcome::kValidatorFailed, "",
     "validator was ended by signal 11 (Segmentation fault)"},
    {"over_its_time_limit", "spin", 1, Outcome::kValidatorFailed, "",
     "validator went over its time limit"},
    {"cannot_be_started", "@notes.txt", 1, Outcome::kValidatorFailed, "",
     "validator could not be started: Exec format error"},
};

TEST_P(ValidatorTable, JudgesTheGeneratorsInput) {
  const ValidatorRow& row = GetParam();
  // A file that is not a program the system can run.
  test::WriteFile(dir / "notes.txt", "just some text\n");
  ::chmod((dir / "notes.txt").c_str(), 0755);
  TimedJob job(dir.path());
  UsePrograms(job, "sum_skip_neg", row.validator, row.lanes);
  JobRecord& record = job.Record();
  if (std::string(row.validator) == "spin") record.limits.cpuMillis = test::kSpinLimitMillis;
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  TearDownLaneDirs(record, dir.path());
  EXPECT_EQ(job.FinalOutcome(), row.outcome) << OutcomeMessage(job.FinalOutcome());
  // Each lane ends on its first trial.
  EXPECT_LE(record.trialCount, row.lanes);

  const TrialResult& trial = record.failingTrial;
  EXPECT_TRUE(trial.validator.ran);
  EXPECT_EQ(trial.validatorLine, row.line);
  EXPECT_EQ(AbnormalEnd("validator", trial.validator, true), row.end);
  const bool judged = row.outcome != Outcome::kDifference;
  EXPECT_EQ(trial.program1.ran, !judged);
  EXPECT_EQ(ReadFile(dir / "input.txt"), kList);
  if (judged) {
    EXPECT_FALSE(std::filesystem::exists(dir / "output.txt"));
    EXPECT_TRUE(IsFailingOutcome(row.outcome));
  }
  // What it printed went to files of the tool's, removed since.
  EXPECT_TRUE(test::ScratchNamesIn(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Inputs, ValidatorTable, ::testing::ValuesIn(kValidatorRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A saved case run again is judged by the same validator before the
// programs run, as the generator's inputs are.
TEST_F(ValidatorJobTest, ASavedCaseReplayedIsJudgedToo) {
  test::WriteFile(dir / "saved.txt", "2\n1 -2\n");
  TimedJob job(dir.path());
  UsePrograms(job, "sum_skip_neg", "valid_at_least_3");
  JobRecord& record = job.Record();
  record.replayCases = {{dir / "saved.txt", "1", std::nullopt}};
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  EXPECT_EQ(job.FinalOutcome(), Outcome::kGenInvalidInput) << OutcomeMessage(job.FinalOutcome());
  EXPECT_EQ(AbnormalEnd("validator", record.failingTrial.validator, true),
            "validator exited with status 1");
  EXPECT_FALSE(record.failingTrial.program1.ran);
  EXPECT_EQ(ReadFile(dir / "input.txt"), "2\n1 -2\n");
}

// Without a validator nothing is judged before the programs: the trial
// has no validator's run.
TEST_F(ValidatorJobTest, NoneNamedRunsNone) {
  TimedJob job(dir.path());
  test::UseFixtures(job.Record(), "list_gen", "sum_ref", "sum_skip_neg");
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  EXPECT_EQ(job.FinalOutcome(), Outcome::kDifference);
  EXPECT_FALSE(job.Record().failingTrial.validator.ran);
}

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

}  // namespace
}  // namespace vesk
