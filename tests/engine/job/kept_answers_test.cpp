// The answers of the trial that ends a job, kept beside the input when the
// job asks for it; and the checker's place in a trial.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/job/job_record.h"
#include "engine/trial/outcome.h"
#include "tests/support/test_support.h"
#include "tests/support/timed_job.h"

namespace vesk {
namespace {

using test::Fixture;
using test::ReadFile;
using test::ScratchNamesIn;
using test::TempDir;
using test::TimedJob;

// Runs a whole job for each table row, in a fresh folder, and checks which answer files it leaves
// behind. A row pairs a setup (programs, optional checker, old files, halt) with the ending it
// must give. The one test body applies the setup, starts the job, waits for its end and only then
// looks at the folder and the job record. Both answers must be there after a difference when
// keeping was asked for; in the other rows, old files must be untouched.
constexpr const char* kOld = "old\n";
constexpr const char* kLinesA = "10\n11\n12\n";  // fixture lines_a's answer
constexpr const char* kLinesB = "10\n11\n13\n";  // fixture lines_b's answer

struct KeepRow {
  const char* name;
  const char* prog1;
  const char* prog2;
  const char* checker;  // fixture, or null for the comparison
  bool keep;            // the job asks to keep the answers
  bool oldFiles;        // output.txt.1 and .2 exist before the job
  bool halt;            // halted once trial 3 is shown
  Outcome outcome;
  bool kept;                // .1 and .2 hold the answers afterwards
  std::size_t answersLeft;  // seven-digit names afterwards
};

// GoogleTest finds this by argument type and prints the row's name in failure messages instead of
// the struct's raw bytes.
void PrintTo(const KeepRow& row, std::ostream* out) { *out << row.name; }

class KeptAnswersTest : public ::testing::TestWithParam<KeepRow> {
 protected:
  bool Exists(const std::string& name) { return ::access((dir / name).c_str(), F_OK) == 0; }
  TempDir dir;
};

TEST_P(KeptAnswersTest, OnlyADifferenceLeavesBothAnswers) {
  const KeepRow& row = GetParam();
  if (row.oldFiles) {
    // The old text differs from both answers, so a file left alone can be told from one that was
    // replaced.
    test::WriteFile(dir / "output.txt.1", kOld);
    test::WriteFile(dir / "output.txt.2", kOld);
  }
  TimedJob runner(dir.path());
  JobRecord& record = runner.Record();
  record.programs[Role::kGenerator].copy = Fixture("gen");
  record.programs[Role::kProgram1].copy = Fixture(row.prog1);
  record.programs[Role::kProgram2].copy = Fixture(row.prog2);
  if (row.checker) record.programs[Role::kChecker].copy = Fixture(row.checker);
  record.inputName = "input.txt";
  record.outputName = "output.txt";
  record.limits.cpuMillis = row.outcome == Outcome::kProg2TimeLimit ? test::kSpinLimitMillis : 1000;
  record.keepAnswers = row.keep;
  runner.Start();
  if (row.halt) {
    // Both programs of the halted row agree, so the halt is what ends the job; waiting for count 3
    // makes it come after trials have run.
    ASSERT_TRUE(runner.WaitForCount(3));
    runner.Halt();
  }
  ASSERT_TRUE(runner.WaitForEnd());
  EXPECT_EQ(runner.FinalOutcome(), row.outcome) << OutcomeMessage(runner.FinalOutcome());

  if (row.kept) {
    EXPECT_EQ(ReadFile(dir / "output.txt.1"), kLinesA);
    EXPECT_EQ(ReadFile(dir / "output.txt.2"), kLinesB);
    EXPECT_EQ(record.keptAnswers[0], "output.txt.1");
    EXPECT_EQ(record.keptAnswers[1], "output.txt.2");
  } else {
    // A job that keeps nothing must neither create these files nor remove them, hence the
    // comparison with whether they existed before.
    EXPECT_EQ(Exists("output.txt.1"), row.oldFiles);
    EXPECT_EQ(Exists("output.txt.2"), row.oldFiles);
    if (row.oldFiles) {
      EXPECT_EQ(ReadFile(dir / "output.txt.1"), kOld);
      EXPECT_EQ(ReadFile(dir / "output.txt.2"), kOld);
    }
    EXPECT_TRUE(record.keptAnswers[0].empty());
    EXPECT_TRUE(record.keptAnswers[1].empty());
  }
  // A halt can land at any step of a trial, so these checks on the folder are left out for it.
  if (!row.halt) {
    EXPECT_EQ(ScratchNamesIn(dir.path()).size(), row.answersLeft);
    EXPECT_FALSE(Exists("output.txt"));
    EXPECT_TRUE(Exists("input.txt"));
  }
}

// The rows that keep nothing all start with old files. In NoOutputKeepsNone, lines_a has an answer
// but silent writes none: the job ends with kProg2NoOutput, and output.txt.1 must still hold kOld,
// not kLinesA.
INSTANTIATE_TEST_SUITE_P(
    Ends, KeptAnswersTest,
    ::testing::Values(
        KeepRow{"DifferenceKeepsBoth", "lines_a", "lines_b", nullptr, true, false, false,
                Outcome::kDifference, true, 0},
        KeepRow{"DifferenceReplacesOldFiles", "lines_a", "lines_b", nullptr, true, true, false,
                Outcome::kDifference, true, 0},
        KeepRow{"CheckersDifferenceKeepsBoth", "lines_a", "lines_b", "checker_judge", true, true,
                false, Outcome::kDifference, true, 0},
        KeepRow{"NotAskedKeepsNone", "lines_a", "lines_b", nullptr, false, true, false,
                Outcome::kDifference, false, 0},
        KeepRow{"NoOutputKeepsNone", "lines_a", "silent", nullptr, true, true, false,
                Outcome::kProg2NoOutput, false, 0},
        KeepRow{"OverLimitKeepsNone", "lines_a", "spin", nullptr, true, true, false,
                Outcome::kProg2TimeLimit, false, 0},
        KeepRow{"CheckerFailureKeepsNone", "lines_a", "lines_b", "checker_exit3", true, true,
                false, Outcome::kCheckerFailed, false, 0},
        KeepRow{"HaltKeepsNone", "copy", "copy", nullptr, true, true, true, Outcome::kAborted, false,
                0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk
