// The path every job takes in both front ends: options checked, a job
// prepared, hosted headless and finished into its report.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/job/headless_host.h"
#include "engine/job/job_record.h"
#include "engine/setup/job_options.h"
#include "engine/setup/job_pipeline.h"
#include "tests/support/descriptor_limit.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::Fixture;
using test::ListDir;
using test::TempDir;

// Options that run fixture programs.
JobOptions FixtureJob(const std::string& gen, const std::string& prog1, const std::string& prog2) {
  JobOptions options;
  options.generator = Fixture(gen);
  options.program1 = Fixture(prog1);
  options.program2 = Fixture(prog2);
  return options;
}

struct ProblemRow {
  const char* name;
  void (*change)(JobOptions&);
  std::vector<std::string> problems;
};

class ProblemsTest : public ::testing::TestWithParam<ProblemRow> {};

TEST_P(ProblemsTest, SaysEveryProblem) {
  JobOptions options;
  GetParam().change(options);
  EXPECT_EQ(ProblemsWith(options), GetParam().problems);
}

const char* const kLaneNames =
    "Error:With more than one lane, the input and output names must be plain file names";

INSTANTIATE_TEST_SUITE_P(
    Rows, ProblemsTest,
    ::testing::Values(
        ProblemRow{"TheDefaults", [](JobOptions&) {}, {}},
        ProblemRow{"TimeLimitBelowOne",
                   [](JobOptions& o) { o.timeLimitSecs = 0; },
                   {"Error:The time limit must be a whole number of seconds from 1 to 20"}},
        ProblemRow{"TooManyLanes",
                   [](JobOptions& o) { o.lanes = 257; },
                   {"Error:The number of lanes must be a whole number of lanes from 0 to 256"}},
        ProblemRow{"LanesWithAFolderInTheInputName",
                   [](JobOptions& o) {
                     o.lanes = 2;
                     o.inputName = "sub/input.txt";
                   },
                   {kLaneNames}},
        ProblemRow{"OneLaneWithAFolderInTheInputName",
                   [](JobOptions& o) { o.inputName = "sub/input.txt"; },
                   {}},
        ProblemRow{"CheckerChosenButNotNamed",
                   [](JobOptions& o) { o.check = AnswerCheck::kChecker; },
                   {"Error:Comparing by a checker program, but no checker is named"}},
        ProblemRow{"CheckerNamedButNotChosen",
                   [](JobOptions& o) { o.checker = "judge"; },
                   {}},
        ProblemRow{"NegativeTolerance",
                   [](JobOptions& o) {
                     o.check = AnswerCheck::kNumbers;
                     o.numbersEpsilon = -1;
                   },
                   {"Error:The tolerance EPS must be a non-negative decimal number"}},
        ProblemRow{"FirstSeedBeyondTheLargest",
                   [](JobOptions& o) {
                     o.seedArg = true;
                     o.seed = 9223372036854775808ULL;
                   },
                   {"Error:The first seed must be a whole number from 0 to "
                    "9223372036854775807"}},
        ProblemRow{"SeveralAtOnceInTheOrderOfTheFields",
                   [](JobOptions& o) {
                     o.outputName.clear();
                     o.timeLimitSecs = 21;
                     o.memoryLimitMiB = 2 * 1024 * 1024;
                   },
                   {"Error:The output file is not named",
                    "Error:The time limit must be a whole number of seconds from 1 to 20",
                    "Error:The memory limit must be a whole number of MiB from 1 to 1048576"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WithinRanges, BringsEveryNumberIntoItsRange) {
  JobOptions options;
  options.timeLimitSecs = 99;
  options.lanes = -4;
  options.memoryLimitMiB = -1;
  options.wallLimitSecs = 1'000'000;
  options.shrinkSecs = 0;
  options.seed = 9223372036854775808ULL;
  const JobOptions within = WithinRanges(options);
  EXPECT_EQ(within.timeLimitSecs, 20);
  EXPECT_EQ(within.lanes, 0);
  EXPECT_EQ(within.memoryLimitMiB, 0);
  EXPECT_EQ(within.wallLimitSecs, 86400);
  EXPECT_EQ(within.shrinkSecs, 1);
  EXPECT_FALSE(within.seed.has_value());
  EXPECT_TRUE(ProblemsWith(within).empty());
}

class PipelineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(test::NoChildProcesses()) << "a child or zombie was left behind";
    EXPECT_TRUE(test::ScratchNamesIn(dir.path()).empty()) << "a scratch directory was left";
  }

  // Prepares, hosts and finishes a job as a front end does.
  JobReport Run(const JobOptions& options, const ReportWording& wording = {"use --stdio"}) {
    Preparation prepared = PrepareJob(options, dir.path());
    if (!prepared.job) return prepared.refusal;
    HeadlessHost host(dir.path());
    prepared.job->FillRecord(host.TheJob().record);
    host.Go();
    host.Run();
    return FinishJob(*prepared.job, host.TheJob(), wording);
  }

  TempDir dir;
};

TEST_F(PipelineTest, RefusedJobsLeaveNothing) {
  const struct {
    const char* name;
    void (*change)(JobOptions&);
    std::string headline;  // how it begins
  } rows[] = {
      {"a missing program", [](JobOptions& o) { o.program2 = "nothing"; },
       "Error:File Not Exists"},
      {"a missing validator",
       [](JobOptions& o) {
         o.shrink = true;
         o.validator = "nothing";
       },
       "Error:The validator nothing does not exist"},
      {"lanes with a folder in the output name",
       [](JobOptions& o) {
         o.lanes = 2;
         o.outputName = "sub/output.txt";
       },
       kLaneNames},
      {"a source that does not compile", [](JobOptions& o) { o.program2 = "broken.cpp"; },
       "Error:program 2 (broken.cpp) does not compile:"},
  };
  test::WriteFile(dir / "broken.cpp", "int main() { return missing; }\n");
  const TempDir cacheDir;
  const test::ScopedEnv cache("XDG_CACHE_HOME", cacheDir.path());
  for (const auto& row : rows) {
    JobOptions options = FixtureJob("gen", "copy", "copy");
    row.change(options);
    const std::vector<std::string> before = ListDir(dir.path());
    const JobReport report = Run(options);
    EXPECT_EQ(report.kind, JobReport::Kind::kRefused) << row.name;
    EXPECT_EQ(report.exitStatus, kExitCannotRun) << row.name;
    EXPECT_EQ(report.headline.substr(0, row.headline.size()), row.headline) << row.name;
    EXPECT_EQ(ListDir(dir.path()), before) << row.name;
  }
}

TEST_F(PipelineTest, EndedJobsSayWhatTheyCameTo) {
  JobOptions differ = FixtureJob("gen", "copy", "differ");
  JobReport report = Run(differ);
  EXPECT_EQ(report.kind, JobReport::Kind::kEnded);
  EXPECT_EQ(report.headline, "Difference Data Found!");
  EXPECT_EQ(report.exitStatus, kExitDifference);
  EXPECT_EQ(report.trials, 1);
  EXPECT_TRUE(report.notes.empty());
  EXPECT_FALSE(report.kept.has_value());

  JobOptions agree = FixtureJob("gen", "copy", "copy");
  agree.maxTrials = 3;
  report = Run(agree);
  EXPECT_EQ(report.headline, "No difference in 3 trials");
  EXPECT_EQ(report.exitStatus, kExitNoDifference);
  EXPECT_EQ(report.trials, 3);
}

// The notes come in one order in both front ends: the kept answers' first
// difference, the saved case, the costs and, last, the seed.
TEST_F(PipelineTest, NotesComeInOneOrder) {
  JobOptions options = FixtureJob("seed_gen", "copy", "seed_differ");
  options.seedArg = true;
  options.seed = 100;
  options.keepAnswers = true;
  options.saveCasesDir = "cases";
  const JobReport report = Run(options, {"use --stdio", true, true});
  ASSERT_EQ(report.headline, "Difference Data Found!");
  ASSERT_GE(report.notes.size(), 4u);
  EXPECT_EQ(report.notes.front().rfind("first difference: ", 0), 0u) << report.notes.front();
  EXPECT_EQ(report.notes[1], "case saved: " + dir.path() + "/cases/1");
  EXPECT_EQ(report.notes[2].rfind("stats: generator ", 0), 0u) << report.notes[2];
  EXPECT_EQ(report.notes.back(), "seed: 103");
  ASSERT_TRUE(report.kept.has_value());
  EXPECT_EQ(report.kept->input, dir / "input.txt");
  EXPECT_EQ(test::ReadFile(report.kept->answers[1]), test::ReadFile(dir / "output.txt.2"));
}

// Two jobs in one folder would share its input and output files and take
// each other's answers: while one is prepared (until FinishJob), a second is
// refused before it looks at or makes anything, and the lock leaves no file
// of its own. The folder is free again once the first is finished or
// dropped, and a job in another folder is never held up.
TEST_F(PipelineTest, SecondJobInTheSameFolderIsRefused) {
  const JobOptions options = FixtureJob("gen", "copy", "copy");
  const JobOptions second = FixtureJob("gen", "copy", "differ");
  Preparation first = PrepareJob(options, dir.path());
  ASSERT_TRUE(first.job) << first.refusal.headline;
  const std::vector<std::string> held = ListDir(dir.path());

  // The folder itself is locked, however it is reached.
  const TempDir links;
  ASSERT_EQ(::symlink(dir.path().c_str(), (links / "work").c_str()), 0);
  for (const std::string& here : {dir.path(), links / "work"}) {
    SCOPED_TRACE(here);
    const Preparation refused = PrepareJob(second, here);
    EXPECT_FALSE(refused.job);
    EXPECT_EQ(refused.refusal.kind, JobReport::Kind::kRefused);
    EXPECT_EQ(refused.refusal.exitStatus, kExitCannotRun);
    EXPECT_EQ(refused.refusal.headline,
              "Error:Another job is running in this folder (" + here + ")");
    EXPECT_EQ(ListDir(dir.path()), held);
  }

  // Another folder is free all along.
  const TempDir elsewhere;
  EXPECT_TRUE(PrepareJob(second, elsewhere.path()).job);

  // Once the first is finished, the folder takes a job again, and its
  // outcome is its own.
  {
    HeadlessHost host(dir.path());
    first.job->FillRecord(host.TheJob().record);
    host.TheJob().record.maxTrials = 2;
    host.Go();
    host.Run();
    EXPECT_EQ(FinishJob(*first.job, host.TheJob(), {}).headline, "No difference in 2 trials");
  }
  EXPECT_EQ(Run(second).headline, "Difference Data Found!");
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>({"input.txt"}));

  // A dropped job lets the folder go too.
  Preparation dropped = PrepareJob(options, dir.path());
  ASSERT_TRUE(dropped.job);
  EXPECT_FALSE(PrepareJob(options, dir.path()).job);
  dropped.job.reset();
  EXPECT_TRUE(PrepareJob(options, dir.path()).job);
}

// A prepared job that a front end drops (an exception on its side) takes
// its scratch directory with it.
TEST_F(PipelineTest, DroppedJobRemovesItsFiles) {
  JobOptions options = FixtureJob("gen", "copy", "copy");
  options.lanes = 3;
  Preparation prepared = PrepareJob(options, dir.path());
  ASSERT_TRUE(prepared.job);
  EXPECT_EQ(test::ScratchNamesIn(dir.path()).size(), 1u);
  prepared.job.reset();
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>());
}

// Lanes that cannot all be started (no descriptors left) end the job as
// refused, with every lane stopped and nothing left on disk.
TEST_F(PipelineTest, LanesThatCannotStartAreRefused) {
  JobOptions options = FixtureJob("gen", "copy", "copy");
  options.lanes = 200;
  Preparation prepared = PrepareJob(options, dir.path());
  ASSERT_TRUE(prepared.job);
  JobReport report;
  {
    HeadlessHost host(dir.path());
    prepared.job->FillRecord(host.TheJob().record);
    const test::ScopedDescriptorLimit limit(20);
    host.Go();
    host.Run();
    report = FinishJob(*prepared.job, host.TheJob(), {});
  }
  EXPECT_EQ(report.kind, JobReport::Kind::kRefused);
  EXPECT_EQ(report.exitStatus, kExitCannotRun);
  EXPECT_EQ(report.headline.rfind("Error:", 0), 0u) << report.headline;
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>());
}

}  // namespace
}  // namespace vesk
