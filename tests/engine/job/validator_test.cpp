// A job with a validator, which judges every input before the programs run:
// real fixture programs on a headless host.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/job/job_record.h"
#include "engine/job/lane_files.h"
#include "engine/setup/job_notes.h"
#include "engine/trial/outcome.h"
#include "engine/trial/trial.h"
#include "tests/support/test_support.h"
#include "tests/support/timed_job.h"

namespace vesk {
namespace {

using test::Fixture;
using test::ReadFile;
using test::TempDir;
using test::TimedJob;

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

}  // namespace
}  // namespace vesk
