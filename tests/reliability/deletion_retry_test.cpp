// A renamed answer that cannot be deleted: the worker keeps retrying until
// halted and then ends cleanly, or until the answer can go and then goes on.
// As root two things stop a deletion: the immutable attribute on the answer
// (made while the comparison is announced; needs CAP_LINUX_IMMUTABLE and a
// file system that keeps it), or a seccomp filter that refuses every
// deletion of the worker's thread (needs nothing, but cannot be lifted).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/trial/outcome.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/test_support.h"
#include "tests/support/timed_job.h"

namespace vesk {
namespace {

using test::Fixture;
using test::kHangGuard;
using test::ReadFile;
using test::ScratchNamesIn;
using test::TempDir;
using test::TimedJob;

// Long enough for several attempts (one every 20 ms); nothing is waited for.
constexpr std::chrono::milliseconds kLetItRetry{150};

enum class Stuck { kFirstAnswer, kSecondAnswer, kBoth, kEveryDeletionRefused };

struct Row {
  const char* name;
  Stuck stuck;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class DeletionRetryTest : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    const bool filter = GetParam().stuck == Stuck::kEveryDeletionRefused;
    if (!filter && !test::ImmutableSupported(dir.path()))
      GTEST_SKIP() << "this file system or user cannot make a file immutable";
    descriptorsBefore_ = test::OpenDescriptorCount();
    job.emplace(dir.path());
    if (filter) {
      job->onHostThreadStart = [this] { filterInstalled = test::RefuseDeletionsFromThisThreadOn(); };
    }
    // The two programs agree only with blanks ignored, so their answers can
    // be told apart on disk: program 1's is the bare input.
    test::UseFixtures(job->Record(), "gen", "copy", "copy_spaced", /*ignoreSpaces=*/true);
    // While the comparison is announced both answers exist; make the row's
    // ones immutable. Then hold the worker as the deletion is announced.
    job->onStatus = [this](const std::string& status, int nth) {
      if (nth != 1) return;
      if (status == "Comparing Difference") {
        const std::string input = ReadFile(dir / "input.txt");
        for (const std::string& name : ScratchNamesIn(dir.path())) {
          const bool first = ReadFile(dir / name) == input;
          (first ? firstAnswer : secondAnswer) = name;
          const Stuck stuck = GetParam().stuck;
          if (stuck == Stuck::kBoth ||
              (stuck != Stuck::kEveryDeletionRefused && first == (stuck == Stuck::kFirstAnswer))) {
            EXPECT_TRUE(immutable.Add(dir / name));
          }
        }
      } else if (status == "Deleting Temp Files") {
        job->Host().Hold();
      }
    };
  }

  void TearDown() override {
    if (!job) return;
    job.reset();
    immutable.ClearAll();
    EXPECT_TRUE(test::NoChildProcesses());
    EXPECT_EQ(test::OpenDescriptorCount(), descriptorsBefore_);
  }

  // Runs the job into the deletion loop: the worker is parked at the hold
  // gate inside it, the answers still there; then lets it retry a while.
  void RunIntoTheDeletionLoop() {
    job->Start();
    ASSERT_TRUE(job->WaitForStatus("Deleting Temp Files"));
    if (GetParam().stuck == Stuck::kEveryDeletionRefused) {
      ASSERT_TRUE(filterInstalled) << "the system refused the seccomp filter";
    }
    ASSERT_TRUE(job->Host().TheJob().control.WaitUntilParked(kHangGuard));
    ASSERT_FALSE(firstAnswer.empty());
    ASSERT_FALSE(secondAnswer.empty());
    job->Host().Release();
    std::this_thread::sleep_for(kLetItRetry);
  }

  bool Exists(const std::string& name) { return IsRegularFile(dir / name); }

  TempDir dir;
  test::ImmutableFiles immutable;
  std::optional<TimedJob> job;
  std::string firstAnswer, secondAnswer;
  bool filterInstalled = false;  // set on the host's thread before its loop

 private:
  int descriptorsBefore_ = 0;
};

TEST_P(DeletionRetryTest, RetriesUntilHaltedThenEndsCleanly) {
  RunIntoTheDeletionLoop();
  EXPECT_EQ(job->LastCount(), 1) << "the worker gave up and went on";
  job->Halt();
  ASSERT_TRUE(job->WaitForEnd());
  EXPECT_EQ(job->FinalOutcome(), Outcome::kAborted);
  EXPECT_EQ(job->Record().trialCount, 1);
  EXPECT_EQ(job->LastStatus(), "Deleting Temp Files");
  // The first answer is deleted first; the second is not reached while the
  // first cannot go, but the halt takes it with the trial when it can go.
  EXPECT_EQ(Exists(firstAnswer), GetParam().stuck != Stuck::kSecondAnswer);
  EXPECT_EQ(Exists(secondAnswer), GetParam().stuck != Stuck::kFirstAnswer);
  if (Exists(secondAnswer)) {
    EXPECT_FALSE(ReadFile(dir / secondAnswer).empty()) << "an answer lost its content";
  }
}

// Only the immutable attribute can be lifted while the worker retries.
class DeletionRecoveryTest : public DeletionRetryTest {};

TEST_P(DeletionRecoveryTest, DeletesOnceItCanAndGoesOn) {
  RunIntoTheDeletionLoop();
  immutable.ClearAll();
  ASSERT_TRUE(job->WaitForCount(2)) << "the worker did not finish deleting";
  EXPECT_FALSE(Exists(firstAnswer));
  EXPECT_FALSE(Exists(secondAnswer));
  job->Halt();
  ASSERT_TRUE(job->WaitForEnd());
  EXPECT_EQ(job->FinalOutcome(), Outcome::kAborted);
}

const Row kImmutableRows[] = {{"FirstStuck", Stuck::kFirstAnswer},
                              {"SecondStuck", Stuck::kSecondAnswer},
                              {"BothStuck", Stuck::kBoth}};

INSTANTIATE_TEST_SUITE_P(Answers, DeletionRetryTest,
                         ::testing::Values(kImmutableRows[0], kImmutableRows[1],
                                           kImmutableRows[2],
                                           Row{"EveryDeletionRefused",
                                               Stuck::kEveryDeletionRefused}),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Answers, DeletionRecoveryTest, ::testing::ValuesIn(kImmutableRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk
