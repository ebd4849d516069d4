// Saved cases run again before the random trials, in one lane or several:
// real fixture programs on a headless host.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/job/job_record.h"
#include "engine/job/lane_files.h"
#include "engine/setup/saved_cases.h"
#include "engine/trial/outcome.h"
#include "tests/support/test_support.h"
#include "tests/support/timed_job.h"

namespace vesk {
namespace {

using test::ReadFile;
using test::TempDir;
using test::TimedJob;

// Saves each row's inputs as cases, runs one job that replays them ahead of its random trials, and
// checks the outcome, the input left behind and how many replays were done. The cases must be
// saved before the job's record is filled, since the list to replay is taken from their folder.
constexpr const char* kScratch = "scratch";

struct ReplayRow {
  const char* name;
  std::vector<const char*> cases;  // saved inputs, in order
  std::int32_t lanes;
  Outcome outcome;
  const char* input;  // the input file afterwards; null: not checked
  std::int32_t replaysRun;
};

void PrintTo(const ReplayRow& row, std::ostream* out) { *out << row.name; }

class ReplayTable : public ::testing::TestWithParam<ReplayRow> {};

// The generator ("gen") writes inputs on which both programs agree; only a
// saved case with a negative number fails.
TEST_P(ReplayTable, SavedCasesRunBeforeRandomTrials) {
  const ReplayRow& row = GetParam();
  TempDir dir;
  const std::string cases = dir / "cases";
  for (const char* input : row.cases) {
    test::WriteFile(dir / "case", input);
    CaseToSave files;
    files.input = dir / "case";
    // The label is the same even for inputs on which the programs agree: the row's outcome must
    // come from running the case again, not from what was saved with it.
    files.outcome = "Difference Data Found!";
    std::string error;
    ASSERT_FALSE(SaveCase(cases, files, error).empty()) << error;
  }
  // This file was rewritten for each case; with it gone, the replay has just the saved copies to
  // read.
  std::filesystem::remove(dir / "case");
  TimedJob job(dir.path());
  JobRecord& record = job.Record();
  test::UseFixtures(record, "gen", "sum_ref", "sum_skip_neg");
  // Bounds the job when no case fails; the programs agree on random inputs, so they would not end
  // it.
  record.maxTrials = 5;
  record.replayCases = CasesToReplay(cases);
  record.lanes = row.lanes;
  if (row.lanes > 1) {
    std::filesystem::create_directory(dir / kScratch);
    ASSERT_TRUE(MakeLaneDirs(kScratch, row.lanes, dir.path(), record.laneDirs));
  }
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  // With several lanes, this brings the failing lane's input out to input.txt, so it must come
  // before the file is read below.
  TearDownLaneDirs(record, dir.path());
  EXPECT_EQ(job.FinalOutcome(), row.outcome) << OutcomeMessage(job.FinalOutcome());
  if (row.input != nullptr) {
    EXPECT_EQ(ReadFile(dir / "input.txt"), row.input);
  }
  if (row.outcome == Outcome::kNone) {
    EXPECT_TRUE(record.trialBoundReached);
  }
  EXPECT_EQ(record.replaysDone, row.replaysRun);
  EXPECT_TRUE(test::NoChildProcesses());
}

// For "1\n-7\n" sum_ref answers -7 while sum_skip_neg leaves the number out, so they differ. In
// the second row "2\n1 2\n" gives 3 from both, the -7 case ends the job, and the -9 case is not
// reached: 2 replays.
const ReplayRow kReplayRows[] = {
    {"a_failing_case_ends_the_job_at_once", {"1\n-5\n"}, 1, Outcome::kDifference, "1\n-5\n", 1},
    {"the_first_still_failing_case_ends_it",
     {"2\n1 2\n", "1\n-7\n", "1\n-9\n"},
     1,
     Outcome::kDifference,
     "1\n-7\n",
     2},
    {"fixed_cases_then_random_trials", {"2\n1 2\n", "1\n3\n"}, 1, Outcome::kNone, nullptr, 2},
    {"in_lanes", {"2\n1 2\n", "1\n-7\n"}, 2, Outcome::kDifference, "1\n-7\n", 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReplayTable, ::testing::ValuesIn(kReplayRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk
