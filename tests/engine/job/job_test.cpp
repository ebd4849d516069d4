// Jobs with several lanes, on the headless host with real child programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/job/job_record.h"
#include "engine/job/lane_files.h"
#include "engine/trial/outcome.h"
#include "tests/support/test_support.h"
#include "tests/support/timed_job.h"

namespace vesk {
namespace {

using test::ListDir;
using test::TempDir;
using test::TimedJob;

constexpr const char* kScratch = "scratch";

class LanesTest : public ::testing::Test {
 protected:
  void SetUp() override { descriptorsBefore_ = test::OpenDescriptorCount(); }
  void TearDown() override {
    EXPECT_TRUE(test::NoChildProcesses()) << "a child or zombie was left behind";
    EXPECT_EQ(test::OpenDescriptorCount(), descriptorsBefore_) << "a descriptor leaked";
  }

  // A job of fixture programs on lanes lanes, in folders of their own.
  void UsePrograms(TimedJob& job, const std::string& prog2, std::int32_t lanes,
                   std::int32_t maxTrials = 0) {
    JobRecord& record = job.Record();
    test::UseFixtures(record, "gen", "copy", prog2);
    record.lanes = lanes;
    record.maxTrials = maxTrials;
    std::filesystem::create_directory(dir / kScratch);
    ASSERT_TRUE(MakeLaneDirs(kScratch, lanes, dir.path(), record.laneDirs));
  }

  Outcome Finish(TimedJob& job) {
    EXPECT_TRUE(job.WaitForEnd()) << "the job did not end";
    return job.FinalOutcome();
  }

  TempDir dir;

 private:
  int descriptorsBefore_ = 0;
};

TEST_F(LanesTest, AgreeingLanesRunExactlyTheTrialBound) {
  TimedJob job(dir.path());
  UsePrograms(job, "copy", 2, 25);
  job.Start();
  EXPECT_EQ(Finish(job), Outcome::kNone);
  EXPECT_TRUE(job.Record().trialBoundReached);
  EXPECT_EQ(job.Record().finishedTrials, 25);
  EXPECT_EQ(job.Record().trialCount, 25);
  EXPECT_EQ(job.Record().failingLane, -1);
  // Nothing was made outside the lanes' folders.
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{kScratch});
  TearDownLaneDirs(job.Record(), dir.path());
  EXPECT_TRUE(ListDir(dir / kScratch).empty());
}

// Lane 2 finds the difference while lane 1's program waits for ever: the job
// ends at once, lane 1's child is ended, and the failing input comes out.
TEST_F(LanesTest, AFailureInOneLaneEndsEveryLane) {
  TimedJob job(dir.path());
  UsePrograms(job, "differ_in_lane_2", 2);
  job.Start();
  EXPECT_EQ(Finish(job), Outcome::kDifference);
  EXPECT_EQ(job.Record().failingLane, 1);
  EXPECT_EQ(job.Record().finishedTrials, 1);
  const std::string failing = test::ReadFile(dir / (std::string(kScratch) + "/lane-2/input.txt"));
  TearDownLaneDirs(job.Record(), dir.path());
  EXPECT_EQ(test::ReadFile(dir / "input.txt"), failing);
  EXPECT_TRUE(ListDir(dir / kScratch).empty());
}

TEST_F(LanesTest, HoldParksEveryLaneAndReleaseGoesOn) {
  TimedJob job(dir.path());
  UsePrograms(job, "copy", 2);
  job.Start();
  ASSERT_TRUE(job.WaitForCount(4));
  job.Host().Hold();
  ASSERT_TRUE(job.Host().TheJob().control.WaitUntilParked(test::kPatience, 2));
  const std::int32_t held = job.Record().trialCount;
  job.Host().Release();
  ASSERT_TRUE(job.WaitForCount(held + 2));
  job.Halt();
  EXPECT_EQ(Finish(job), Outcome::kAborted);
  EXPECT_EQ(job.Record().failingLane, -1);
}

// Both lanes wait on a program that sleeps; a halt ends both children.
TEST_F(LanesTest, HaltEndsEveryLane) {
  TimedJob job(dir.path());
  UsePrograms(job, "copy", 2);
  job.Record().programs[Role::kProgram1].copy = test::Fixture("sleep");
  job.Start();
  ASSERT_TRUE(job.WaitForStatus("Running Program 1", 2));
  job.Halt();
  EXPECT_EQ(Finish(job), Outcome::kAborted);
  EXPECT_EQ(job.Record().finishedTrials, 0);
}

}  // namespace
}  // namespace vesk
