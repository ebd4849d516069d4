// The options of a job: every problem said, every number brought into its
// range.
#include "engine/setup/job_options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fixture_job.h"
#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::FixtureJob;
using test::kLaneNames;

// One case of the table below. change edits an otherwise default JobOptions, and problems holds
// the complete list of messages expected for the result; an empty list means the options are
// accepted.
struct ProblemRow {
  const char* name;
  // A plain function pointer, so the lambdas in the rows must capture nothing.
  void (*change)(JobOptions&);
  // Compared as a whole, so a missing, extra or reordered message fails the row.
  std::vector<std::string> problems;
};

class ProblemsTest : public ::testing::TestWithParam<ProblemRow> {};

TEST_P(ProblemsTest, SaysEveryProblem) {
  // Every row starts from fresh defaults and states only what it changes. The row TheDefaults
  // shows that these bring no message of their own, so whatever another row reports comes from its
  // change.
  JobOptions options;
  GetParam().change(options);
  EXPECT_EQ(ProblemsWith(options), GetParam().problems);
}

// Adjacent literals join into one message, so the blank that ends the first one is part of the
// expected text.
const char* const kNumbersWithInteractor =
    "Error:With an interactor there are no answers to compare as numbers within EPS (--float): "
    "the interactor judges each conversation, and a checker may judge its result files";

// The lambda at the end turns each row's name into the suffix of its test's name. GoogleTest needs
// these suffixes to be unique and free of blanks and punctuation, hence the run-together words.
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
                     // Neither field is a problem alone: the next row gives the same input name
                     // with lanes left at its default and expects no message.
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
        ProblemRow{"CheckerNamedButNotChosen", [](JobOptions& o) { o.checker = "judge"; }, {}},
        ProblemRow{"NegativeTolerance",
                   [](JobOptions& o) {
                     // The way of comparing is set too, so that the tolerance is tested where it
                     // is used.
                     o.check = AnswerCheck::kNumbers;
                     o.numbersEpsilon = -1;
                   },
                   {"Error:The tolerance EPS must be a non-negative decimal number"}},
        // With an interactor a tolerance would compare nothing; a checker
        // judges its result files, and blanks ignored change nothing.
        ProblemRow{"NumbersWithAnInteractor",
                   [](JobOptions& o) {
                     // The tolerance stays at its default, so the one message expected is about
                     // the combination and not about the number.
                     o.check = AnswerCheck::kNumbers;
                     o.interactor = "interactor";
                   },
                   {kNumbersWithInteractor}},
        ProblemRow{"CheckerWithAnInteractor",
                   [](JobOptions& o) {
                     // The checker has to be named here, or the message of
                     // CheckerChosenButNotNamed would appear.
                     o.check = AnswerCheck::kChecker;
                     o.checker = "judge";
                     o.interactor = "interactor";
                   },
                   {}},
        ProblemRow{"BlanksIgnoredWithAnInteractor",
                   [](JobOptions& o) {
                     o.check = AnswerCheck::kIgnoreBlanks;
                     o.interactor = "interactor";
                   },
                   {}},
        ProblemRow{"FirstSeedBeyondTheLargest",
                   [](JobOptions& o) {
                     o.seedArg = true;
                     // This is 2^63, one more than the largest seed accepted, 2^63 - 1. It does
                     // not fit a signed 64-bit integer, hence the ULL.
                     o.seed = 9223372036854775808ULL;
                   },
                   {"Error:The first seed must be a whole number from 0 to "
                    "9223372036854775807"}},
        ProblemRow{"OutputLimitBelowNone",
                   [](JobOptions& o) { o.outputLimitMiB = -1; },
                   {"Error:The output limit must be a whole number of MiB from 0 (none) to "
                    "1048576"}},
        ProblemRow{"NoOutputLimitChosen", [](JobOptions& o) { o.outputLimitMiB = 0; }, {}},
        ProblemRow{"SeveralAtOnceInTheOrderOfTheFields",
                   [](JobOptions& o) {
                     // Three fields are wrong at once: no output name, 21 seconds against at most
                     // 20, and 2097152 MiB against at most 1048576. All three messages must come,
                     // so the check may not stop at the first problem.
                     o.outputName.clear();
                     o.timeLimitSecs = 21;
                     o.memoryLimitMiB = 2 * 1024 * 1024;
                   },
                   {"Error:The output file is not named",
                    "Error:The time limit must be a whole number of seconds from 1 to 20",
                    "Error:The memory limit must be a whole number of MiB from 1 to 1048576"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Most numbers go to the nearest end of their range, such as 99 seconds to 20 and -4 lanes to 0.
// The seed and the kind of tolerance are handled differently, as the expectations below show.
TEST(WithinRanges, BringsEveryNumberIntoItsRange) {
  JobOptions options;
  options.timeLimitSecs = 99;
  options.lanes = -4;
  options.memoryLimitMiB = -1;
  options.wallLimitSecs = 1'000'000;
  options.outputLimitMiB = 2 * 1024 * 1024;
  options.shrinkSecs = 0;
  options.seed = 9223372036854775808ULL;
  // The cast puts a bare number into the enum; it is expected to come back as kAbsoluteOrRelative.
  options.numbersTolerance = static_cast<NumberTolerance>(3);
  const JobOptions within = WithinRanges(options);
  EXPECT_EQ(within.timeLimitSecs, 20);
  EXPECT_EQ(within.lanes, 0);
  // The 0 that replaces -1 is also accepted by ProblemsWith, as the last check of this test shows.
  EXPECT_EQ(within.memoryLimitMiB, 0);
  EXPECT_EQ(within.wallLimitSecs, 86400);
  EXPECT_EQ(within.outputLimitMiB, 1024 * 1024);
  EXPECT_EQ(within.shrinkSecs, 1);
  // A seed that is too large is dropped, not lowered to the largest one.
  EXPECT_FALSE(within.seed.has_value());
  EXPECT_EQ(within.numbersTolerance, NumberTolerance::kAbsoluteOrRelative);
  // A valid choice must survive, so falling back to kAbsoluteOrRelative for every value would fail
  // here.
  options.numbersTolerance = NumberTolerance::kRelative;
  EXPECT_EQ(WithinRanges(options).numbersTolerance, NumberTolerance::kRelative);
  // Ties the two functions together: what WithinRanges returns must leave ProblemsWith nothing to
  // say.
  EXPECT_TRUE(ProblemsWith(within).empty());
}

// Flags given for a compiler, over its defaults: after them, or in their
// place with "=", the defaults' language standard kept unless they name one.
TEST(FlagsOverDefaultsTest, GivenFlagsAndTheFlagsUsed) {
  struct Row {
    const char* name;
    std::string_view defaults;
    std::string given;
    std::string used;
  };
  // For example, "=-O0 -g" over "-O2 -std=gnu++20" drops -O2, keeps -std=gnu++20 in front and
  // appends the rest. Without the "=", the given flags simply follow the defaults, and an empty
  // string adds not even a blank.
  const Row rows[] = {
      {"nothing given", kDefaultCxxFlags, "", "-O2 -std=gnu++20"},
      {"added after the defaults", kDefaultCxxFlags, "-DLOCAL -I common",
       "-O2 -std=gnu++20 -DLOCAL -I common"},
      {"a standard added goes last, where g++ takes it", kDefaultCxxFlags, "-std=c++17",
       "-O2 -std=gnu++20 -std=c++17"},
      {"replacing keeps the standard", kDefaultCxxFlags, "=-O0 -g", "-std=gnu++20 -O0 -g"},
      {"replacing with a standard of their own", kDefaultCxxFlags, "=-O0 -std=c++17",
       "-O0 -std=c++17"},
      {"their standard spelled with two dashes", kDefaultCxxFlags, "=--std=c++14 -O1",
       "--std=c++14 -O1"},
      {"replacing with nothing keeps the standard alone", kDefaultCxxFlags, "=", "-std=gnu++20"},
      {"replacing with blanks only", kDefaultCxxFlags, "=  ", "-std=gnu++20"},
      {"a flag that only mentions std is no standard", kDefaultCxxFlags, "=-DSTD=1",
       "-std=gnu++20 -DSTD=1"},
      {"C's defaults name no standard: replaced whole", kDefaultCFlags, "=-O0 -g", "-O0 -g"},
      {"C's flags added", kDefaultCFlags, "-DWRONG", "-O2 -DWRONG"},
      {"C with a standard given in its place", kDefaultCFlags, "=-std=c99", "-std=c99"},
  };
  for (const Row& row : rows) {
    // A failed EXPECT_EQ does not end the loop, so the trace is what tells which row failed.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FlagsOverDefaults(row.defaults, row.given), row.used);
  }
}

}  // namespace
}  // namespace vesk
