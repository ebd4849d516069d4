// A job that shrinks its failing input: real fixture programs on a headless
// host.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/job/job_record.h"
#include "engine/job/lane_files.h"
#include "engine/job/shrink_stage.h"
#include "engine/setup/job_files.h"
#include "engine/setup/job_notes.h"
#include "engine/setup/saved_cases.h"
#include "engine/shrink/shrink_state.h"
#include "engine/trial/outcome.h"
#include "tests/support/test_support.h"
#include "tests/support/timed_job.h"

namespace vesk {
namespace {

using test::Fixture;
using test::ReadFile;
using test::TempDir;
using test::TimedJob;

// What fixture list_gen writes: a count, then the list.
constexpr const char* kOriginal = "8\n5 3 9 -4 7 1 -6 2\n";
constexpr const char* kScratch = "scratch";

// The items of a list input, when it is well-formed: the first line's one
// number counts the numbers of the second line, and nothing follows.
bool ReadList(const std::string& text, std::vector<long long>& items) {
  std::istringstream in(text);
  std::string first, second, rest;
  if (!std::getline(in, first) || !std::getline(in, second) || std::getline(in, rest)) return false;
  long long count = 0;
  if (!(std::istringstream(first) >> count)) return false;
  items.clear();
  std::istringstream numbers(second);
  for (long long item; numbers >> item;) items.push_back(item);
  return static_cast<long long>(items.size()) == count;
}

class ShrinkJobTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(test::NoChildProcesses()) << "a child or zombie was left behind";
  }

  // A job of fixture programs that shrinks its failing input.
  void UsePrograms(TimedJob& job, const std::string& prog1, const std::string& prog2,
                   const std::string& validator = {}, std::int32_t lanes = 1) {
    JobRecord& record = job.Record();
    test::UseFixtures(record, "list_gen", prog1, prog2);
    record.keepAnswers = true;
    record.shrink.enabled = true;
    if (!validator.empty()) record.programs[Role::kValidator].copy = Fixture(validator);
    record.lanes = lanes;
    // As a prepared job has it: with one lane, candidates run in a folder
    // of the scratch directory.
    std::filesystem::create_directory(dir / kScratch);
    record.scratchDir = kScratch;
    if (lanes > 1) {
      ASSERT_TRUE(MakeLaneDirs(kScratch, lanes, dir.path(), record.laneDirs));
    }
  }

  TempDir dir;
};

struct ShrinkJobRow {
  const char* name;
  const char* prog1;
  const char* prog2;
  const char* validator;  // fixture, or null for none
  std::int32_t lanes;
  std::size_t items;  // in the smallest input that fails the same way
};

void PrintTo(const ShrinkJobRow& row, std::ostream* out) { *out << row.name; }

class ShrinkJobTable : public ShrinkJobTest, public ::testing::WithParamInterface<ShrinkJobRow> {};

// Program 2 leaves out negative numbers: one negative number is the smallest
// difference, unless a smaller input fails otherwise or is refused.
const ShrinkJobRow kShrinkRows[] = {
    {"difference_shrinks_to_one_negative", "sum_ref", "sum_skip_neg", nullptr, 1, 1},
    // Below 3 items program 2 writes nothing: a different failure.
    {"a_different_failure_is_no_candidate", "sum_ref", "sum_skip_neg_silent_small", nullptr, 1, 3},
    // Below 3 items the reference crashes after writing its answer.
    {"the_references_crash_rejects", "sum_ref_crash_small", "sum_skip_neg", nullptr, 1, 3},
    {"the_validator_rejects", "sum_ref", "sum_skip_neg", "valid_at_least_3", 1, 3},
    {"two_lanes_at_once", "sum_ref", "sum_skip_neg", nullptr, 2, 1},
    {"three_lanes_with_a_validator", "sum_ref", "sum_skip_neg", "valid_at_least_3", 3, 3},
    {"three_lanes_the_references_crash", "sum_ref_crash_small", "sum_skip_neg", nullptr, 3, 3},
};

TEST_P(ShrinkJobTable, TheSmallestInputThatFailsTheSameWay) {
  const ShrinkJobRow& row = GetParam();
  TimedJob job(dir.path());
  UsePrograms(job, row.prog1, row.prog2, row.validator ? row.validator : "", row.lanes);
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  EXPECT_EQ(job.FinalOutcome(), Outcome::kDifference) << OutcomeMessage(job.FinalOutcome());
  JobRecord& record = job.Record();
  TearDownLaneDirs(record, dir.path());

  const std::string shrunk = ReadFile(dir / "input.txt");
  std::vector<long long> items;
  ASSERT_TRUE(ReadList(shrunk, items)) << shrunk;
  EXPECT_EQ(items.size(), row.items) << shrunk;
  long long sum = 0, negatives = 0;
  for (long long item : items) {
    sum += item;
    negatives += item < 0;
  }
  EXPECT_GE(negatives, 1) << shrunk;
  EXPECT_EQ(ReadFile(dir / "input.txt.orig"), kOriginal);
  // The kept answers are the shrunk input's.
  EXPECT_EQ(ReadFile(dir / "output.txt.1"), std::to_string(sum) + "\n");
  EXPECT_EQ(record.failingTrial.failure, Failure::kDifference);
  EXPECT_TRUE(record.shrinking.done);
  EXPECT_FALSE(record.shrinking.active);
  EXPECT_FALSE(record.shrinking.stoppedAtLimit);
  EXPECT_EQ(record.shrinking.bytesBefore, static_cast<std::int64_t>(std::string(kOriginal).size()));
  EXPECT_EQ(record.shrinking.bytesNow, static_cast<std::int64_t>(shrunk.size()));
  EXPECT_GT(record.shrinking.candidates, 0);
  // No renamed answer of a candidate is left behind, nor their folder.
  EXPECT_TRUE(test::ScratchNamesIn(dir.path()).empty());
  EXPECT_FALSE(std::filesystem::exists(dir / (std::string(kScratch) + "/candidates")));
  // The case a saved-cases folder would keep.
  JobOptions settings;
  settings.inputName = "input.txt";
  settings.program2 = "fast";
  const CaseToSave files = CaseOfJob(record, settings, dir.path());
  EXPECT_EQ(files.input, dir / "input.txt");
  EXPECT_EQ(files.original, dir / "input.txt.orig");
  EXPECT_EQ(files.answers[0], dir / "output.txt.1");
  EXPECT_EQ(files.answers[1], dir / "output.txt.2");
  EXPECT_EQ(files.outcome, "Difference Data Found!");
  EXPECT_EQ(files.program2, "fast");
}

INSTANTIATE_TEST_SUITE_P(Candidates, ShrinkJobTable, ::testing::ValuesIn(kShrinkRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Contest problems of four shapes with a planted bug each (fixtures
// <shape>_gen, _ref, _wrong, _valid): the job shrinks the generator's input,
// with the problem's validator, to a small input that validator accepts.
struct ShapeJobRow {
  const char* shape;
  std::size_t mostBytes;  // of the shrunk input
};

void PrintTo(const ShapeJobRow& row, std::ostream* out) { *out << row.shape; }

class ShrinkShapeTable : public ShrinkJobTest, public ::testing::WithParamInterface<ShapeJobRow> {};

const ShapeJobRow kShapeRows[] = {
    {"points", 24},   // 1 case of 1 point: "1\n1\n-1000 -1000\n"
    {"graph", 24},    // one loop at s: "1 1 1 1\n1 1\n"
    {"queries", 24},  // "1 1\n-1000000000\n1 1\n"
    {"four", 48},     // the line stays four numbers; how small they get depends on double
};

TEST_P(ShrinkShapeTable, ShrinksToAValidSmallInput) {
  const std::string shape = GetParam().shape;
  TimedJob job(dir.path());
  JobRecord& record = job.Record();
  test::UseFixtures(record, shape + "_gen", shape + "_ref", shape + "_wrong");
  record.shrink.enabled = true;
  // The search ends when no step helps, however slow the machine.
  record.shrink.timeSecs = 600;
  record.programs[Role::kValidator].copy = Fixture(shape + "_valid");
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  EXPECT_EQ(job.FinalOutcome(), Outcome::kDifference) << OutcomeMessage(job.FinalOutcome());
  const std::string shrunk = ReadFile(dir / "input.txt");
  EXPECT_LE(shrunk.size(), GetParam().mostBytes) << shrunk;
  EXPECT_GT(record.shrinking.bytesBefore, record.shrinking.bytesNow);
  EXPECT_TRUE(record.shrinking.note.empty()) << record.shrinking.note;
  // The problem's own validator accepts it.
  const std::string validate = "cd '" + dir.path() + "' && '" + Fixture(shape + "_valid") + "'";
  EXPECT_EQ(std::system(validate.c_str()), 0) << shrunk;
}

INSTANTIATE_TEST_SUITE_P(Contest, ShrinkShapeTable, ::testing::ValuesIn(kShapeRows),
                         [](const auto& info) { return std::string(info.param.shape); });

TEST_F(ShrinkJobTest, WithoutShrinkingTheInputStaysAsGenerated) {
  TimedJob job(dir.path());
  UsePrograms(job, "sum_ref", "sum_skip_neg");
  job.Record().shrink.enabled = false;
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  EXPECT_EQ(job.FinalOutcome(), Outcome::kDifference);
  EXPECT_EQ(ReadFile(dir / "input.txt"), kOriginal);
  EXPECT_FALSE(std::filesystem::exists(dir / "input.txt.orig"));
  EXPECT_FALSE(job.Record().shrinking.done);
}

// A halt while a candidate runs: program 2 waits for ever on fewer than 4
// items, so the search takes one candidate ("4\n7 1 -6 2\n", the first half
// gone) and then waits in the next until the halt. The job keeps its
// outcome, the input file holds that best input, and nothing is left running.
// With two lanes, the first two candidates run at once (both fail; the
// first counts), and the next two both wait.
class ShrinkHaltTest : public ShrinkJobTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(ShrinkHaltTest, AHaltKeepsTheBestSoFar) {
  const std::int32_t lanes = GetParam();
  TimedJob job(dir.path());
  UsePrograms(job, "sum_ref", "sum_skip_neg_hang_small", "", lanes);
  // While candidates run, the working directory's input file is the
  // failing one (with lanes of their own, there is none).
  std::string inputWhileShrinking;
  job.onStatus = [&](const std::string& status, int nth) {
    if (status != kShrinkingStatus || nth != 2) return;
    if (std::filesystem::exists(dir / "input.txt"))
      inputWhileShrinking = ReadFile(dir / "input.txt");
    job.Halt();
  };
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  EXPECT_EQ(job.FinalOutcome(), Outcome::kDifference);
  JobRecord& record = job.Record();
  EXPECT_TRUE(record.shrinking.done);
  EXPECT_FALSE(record.shrinking.active);
  EXPECT_FALSE(record.shrinking.stoppedAtLimit);
  EXPECT_EQ(inputWhileShrinking, lanes == 1 ? kOriginal : "");
  TearDownLaneDirs(record, dir.path());
  EXPECT_EQ(ReadFile(dir / "input.txt"), "4\n7 1 -6 2\n");
  EXPECT_EQ(ReadFile(dir / "input.txt.orig"), kOriginal);
  EXPECT_EQ(ReadFile(dir / "output.txt.1"), "4\n");
  EXPECT_EQ(ReadFile(dir / "output.txt.2"), "10\n");
  EXPECT_EQ(record.shrinking.candidates, lanes);
  EXPECT_TRUE(test::NoChildProcesses());
  EXPECT_TRUE(test::ScratchNamesIn(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Lanes, ShrinkHaltTest, ::testing::Values(1, 2));

// The shrinking time ends a candidate still running: a validator (which
// accepts the generator's input) or a program 2 that waits for ever on a
// candidate is ended when the time runs out, and the job keeps the best
// input found by then.
struct ShrinkTimeRow {
  const char* name;
  const char* prog2;
  const char* validator;  // fixture, or null for none
  const char* best;       // the input left
};

void PrintTo(const ShrinkTimeRow& row, std::ostream* out) { *out << row.name; }

const ShrinkTimeRow kShrinkTimeRows[] = {
    {"a_validator_that_never_ends", "sum_skip_neg", "valid_whole_or_sleep", kOriginal},
    // The first candidate ("4\n7 1 -6 2\n") fails, the next waits for ever.
    {"program_2_waiting_on_a_candidate", "sum_skip_neg_hang_small", nullptr, "4\n7 1 -6 2\n"},
};

class ShrinkTimeTest : public ShrinkJobTest, public ::testing::WithParamInterface<ShrinkTimeRow> {};

TEST_P(ShrinkTimeTest, TheTimeEndsARunningCandidate) {
  const ShrinkTimeRow& row = GetParam();
  TimedJob job(dir.path());
  UsePrograms(job, "sum_ref", row.prog2, row.validator ? row.validator : "");
  job.Record().shrink.timeSecs = 1;
  job.Start();
  // Without the time ending it, the candidate would wait until this gives up.
  ASSERT_TRUE(job.WaitForEnd());
  EXPECT_FALSE(job.Halted());
  EXPECT_EQ(job.FinalOutcome(), Outcome::kDifference);
  EXPECT_TRUE(job.Record().shrinking.done);
  EXPECT_TRUE(job.Record().shrinking.stoppedAtLimit);
  EXPECT_EQ(ShrunkNote(job.Record()), "shrunk: 20 -> " +
                                          std::to_string(std::string(row.best).size()) +
                                          " bytes (stopped at the 1 s limit)");
  EXPECT_EQ(ReadFile(dir / "input.txt"), row.best);
  EXPECT_EQ(ReadFile(dir / "input.txt.orig"), kOriginal);
  EXPECT_TRUE(test::NoChildProcesses());
  EXPECT_TRUE(test::ScratchNamesIn(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Candidates, ShrinkTimeTest, ::testing::ValuesIn(kShrinkTimeRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Which endings shrink the input: a difference and program 2's failures,
// its output limit among them; never program 1's or the generator's.
TEST(ShrinkSetup, AppliesToADifferenceAndProgram2sFailures) {
  const std::pair<Outcome, bool> rows[] = {
      {Outcome::kDifference, true},        {Outcome::kProg2TimeLimit, true},
      {Outcome::kProg2OutputLimit, true},  {Outcome::kProg2RuntimeError, true},
      {Outcome::kProg1OutputLimit, false}, {Outcome::kGenOutputLimit, false},
      {Outcome::kProg1TimeLimit, false},   {Outcome::kAborted, false},
  };
  JobRecord record;
  record.shrink.enabled = true;
  for (const auto& [outcome, applies] : rows)
    EXPECT_EQ(ShrinkApplies(record, outcome), applies) << outcome;
  record.shrink.enabled = false;
  EXPECT_FALSE(ShrinkApplies(record, Outcome::kProg2OutputLimit));
}

}  // namespace
}  // namespace vesk
