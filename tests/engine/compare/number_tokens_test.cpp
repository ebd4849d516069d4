// The number mode's rules for two tokens (NumberTokensAgree), through the
// whole comparison: big integers and other numbers beyond a double's digits,
// NaNs, infinities, and each tolerance at its boundary. Where the answers
// differ, Locate must find the same first difference the comparison stopped at.
#include "engine/compare/number_tokens.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/compare/compare_outputs.h"
#include "engine/compare/first_difference.h"
#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::TempDir;
using test::WriteFile;

constexpr NumberTolerance kEither = NumberTolerance::kAbsoluteOrRelative;
constexpr NumberTolerance kAbsolute = NumberTolerance::kAbsolute;
constexpr NumberTolerance kRelative = NumberTolerance::kRelative;

struct ToleranceCase {
  const char* name;
  std::string first;  // program 1's: the reference of kRelative
  std::string second;
  NumberTolerance tolerance;
  double epsilon;
  // The first token that disagrees, with the first file first and swapped
  // (0: the answers agree). Only kRelative may tell the two orders apart.
  int differsAt;
  int swappedDiffersAt;
};

void PrintTo(const ToleranceCase& row, std::ostream* os) {
  *os << row.name << ": \"" << row.first << "\" vs \"" << row.second << "\", tolerance "
      << static_cast<int>(row.tolerance) << ", EPS " << row.epsilon;
}

const std::string kDigits60 = "123456789012345678901234567890123456789012345678901234567890";

const std::vector<ToleranceCase>& ToleranceCases() {
  static const std::vector<ToleranceCase> rows = {
      // Without a tolerance: values equal as written, nothing rounded.
      {"BigIntegersDifferByOne", "100000000000000000001", "100000000000000000002", kEither, 0, 1,
       1},
      {"BigIntegersDifferInEveryMode", "7 100000000000000000001", "7 100000000000000000002",
       kRelative, 0, 2, 2},
      {"LongIntegersDifferInTheLastDigit", kDigits60 + "1", kDigits60 + "2", kAbsolute, 0, 1, 1},
      {"LongIntegersEqualOtherSpelling", kDigits60 + " -" + kDigits60,
       "+" + kDigits60 + ".000 -" + kDigits60 + "e0", kEither, 0, 0, 0},
      {"EqualValuesAsWritten", "1 1.0 1e0 0.1e1 10E-1 1.50 -0 0 .5 5. 2500",
       "1.0 1 1 1 1 1.5 0 -0.0e7 0.50 5 2.5e+3", kEither, 0, 0, 0},
      {"FractionPastADoublesDigits", "0.1000000000000000000001", "0.1", kEither, 0, 1, 1},
      {"SignsDiffer", "5 -1", "5 1", kEither, 0, 2, 2},
      {"HugeExponentsEqual", "0.000001e999999 -10e99999999999999999999999999999",
       "1e999993 -1e100000000000000000000000000000", kEither, 0, 0, 0},
      {"HugeExponentsDifferByOne", "1e100000000000000000000000000000",
       "1e100000000000000000000000000001", kEither, 0, 1, 1},
      {"HugeNegativeExponentsEqual", "1e-100000000000000000000000000001",
       "0.1e-100000000000000000000000000000", kEither, 0, 0, 0},
      {"ExponentSignsDiffer", "1e5", "1e-5", kEither, 0, 1, 1},
      {"TooSmallIsNotZeroWithoutATolerance", "0 1e-999 00.00001e-400", "0 0 0", kEither, 0, 2, 2},
      {"TooSmallIsZeroWithATolerance", "1e-999 00.00001e-400", "0 0", kRelative, 0.5, 0, 0},
      {"TooLargeEqualValuesAgree", "1e999 -1e999", "10e998 -0.1e1000", kAbsolute, 0.5, 0, 0},
      {"TooLargeDifferentValuesDiffer", "1e999", "1.0000000001e999", kEither, 0.5, 1, 1},
      {"NoToleranceInAnyMode", "0.5 0.5", "0.50 0.5000001", kAbsolute, 0, 2, 2},
      // NaNs agree with NaNs only.
      {"NanPairs", "nan -nan NaN +NAN -NaN nan", "-nan nan nan nan NAN nan", kEither, 0, 0, 0},
      {"NanPairsWithATolerance", "-nan NaN", "nan -NAN", kRelative, 0.5, 0, 0},
      {"NanAgainstANumber", "nan", "0", kAbsolute, 1e9, 1, 1},
      {"NanAgainstWords", "nan nan", "nan nano", kEither, 1, 2, 2},
      {"NanAgainstInfinity", "-nan", "-inf", kEither, 1, 1, 1},
      // Infinities are words: the same bytes, or a difference.
      {"InfinitiesAsTheSameBytes", "inf -inf", "inf -inf", kRelative, 0.5, 0, 0},
      {"InfinitiesOfOppositeSigns", "inf", "-inf", kEither, 1e300, 1, 1},
      {"InfinityAgainstTheLargest", "1 inf", "1 1.7976931348623157e308", kEither, 1e300, 2, 2},
      {"InfinitySpelledOtherwise", "inf", "Infinity", kAbsolute, 1, 1, 1},
      // Absolute: |a - b| <= EPS, however large the numbers.
      {"AbsoluteJustInside", "1 1000", "1.25 999.75", kAbsolute, 0.25, 0, 0},
      {"AbsoluteJustOutside", "1", "1.2500001", kAbsolute, 0.25, 1, 1},
      {"AbsoluteLargeNumbersOutside", "1000", "1000.5", kAbsolute, 0.25, 1, 1},
      {"AbsoluteSmallNumbersInside", "0.001", "0.2", kAbsolute, 0.25, 0, 0},
      // Relative: |a - b| <= EPS * |a|, a the first file's.
      {"RelativeJustInside", "8 -8", "10 -6", kRelative, 0.25, 0, 2},
      {"RelativeJustOutside", "8", "10.000001", kRelative, 0.25, 1, 0},
      {"RelativeSmallNumbersOutside", "0.001", "0.0013", kRelative, 0.25, 1, 0},
      {"RelativeSmallNumbersInside", "0.001", "0.0011", kRelative, 0.25, 0, 0},
      {"RelativeToZero", "0 0", "0 0.0001", kRelative, 0.5, 2, 2},
      {"RelativeLargeNumbersInside", "1000", "1200", kRelative, 0.25, 0, 0},
      // Either: absolute, or relative to the larger of the two.
      {"EitherAbsoluteJustInside", "0.5", "0.75", kEither, 0.25, 0, 0},
      {"EitherJustOutside", "0.5", "0.7500001", kEither, 0.25, 1, 1},
      {"EitherRelativeJustInside", "300", "400", kEither, 0.25, 0, 0},
      {"EitherRelativeJustOutside", "300", "400.5", kEither, 0.25, 1, 1},
      {"EitherNearZero", "0", "0.0001", kEither, 0.5, 0, 0},
      {"EitherBigIntegersAsDoubles", "100000000000000000001", "100000000000000000002", kEither,
       1e-9, 0, 0},
  };
  return rows;
}

// The token a difference found by Locate is at, in the first answer as
// passed; 0 when it found none.
std::int64_t TokenLocated(const std::string& first, const std::string& second,
                          const CompareOptions& options) {
  const FirstDifference difference = Locate(first, second, options);
  EXPECT_NE(difference.kind, FirstDifference::Kind::kUnreadable);
  if (difference.kind == FirstDifference::Kind::kNone) return 0;
  EXPECT_EQ(difference.kind, FirstDifference::Kind::kDiffer) << "the tokens are as many";
  EXPECT_EQ(difference.at[0].token, difference.at[1].token);
  return difference.at[0].token;
}

class ToleranceCaseTest : public ::testing::TestWithParam<ToleranceCase> {};

TEST_P(ToleranceCaseTest, ComparisonAndFirstDifferenceAgree) {
  const ToleranceCase& row = GetParam();
  TempDir dir;
  WriteFile(dir / "first", row.first);
  WriteFile(dir / "second", row.second);
  const CompareOptions options{CompareMode::kNumbers, row.epsilon, row.tolerance};
  const auto verdict = [](int differsAt) {
    return differsAt == 0 ? CompareResult::kSame : CompareResult::kDifferent;
  };
  EXPECT_EQ(CompareOutputs(dir / "first", dir / "second", options), verdict(row.differsAt));
  EXPECT_EQ(CompareOutputs(dir / "second", dir / "first", options), verdict(row.swappedDiffersAt))
      << "swapped";
  EXPECT_EQ(TokenLocated(dir / "first", dir / "second", options), row.differsAt);
  EXPECT_EQ(TokenLocated(dir / "second", dir / "first", options), row.swappedDiffersAt)
      << "swapped";
}

INSTANTIATE_TEST_SUITE_P(Rows, ToleranceCaseTest, ::testing::ValuesIn(ToleranceCases()),
                         [](const ::testing::TestParamInfo<ToleranceCase>& info) {
                           return std::string(info.param.name);
                         });

// The rules on their own, for what a table of files would hide: a
// tolerance of 0 and every mode agree on everything but the tolerance.
TEST(NumberTokensAgreeTest, WithoutATolerancePicksNoMode) {
  const char* pairs[][2] = {{"1", "1.0"},        {"-0", "0e5"},   {"nan", "-NaN"},
                            {"1e999", "10e998"}, {"1", "1.01"},   {"nan", "1"},
                            {"inf", "inf"},      {"12", "012.0"}, {"0.3", "0.30000000000000004"}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::string(pair[0]) + " vs " + pair[1]);
    const bool agree = NumberTokensAgree(pair[0], pair[1], {CompareMode::kNumbers, 0, kEither});
    for (const NumberTolerance tolerance : {kAbsolute, kRelative}) {
      EXPECT_EQ(NumberTokensAgree(pair[0], pair[1], {CompareMode::kNumbers, 0, tolerance}), agree);
      EXPECT_EQ(NumberTokensAgree(pair[1], pair[0], {CompareMode::kNumbers, 0, tolerance}), agree);
    }
  }
}

}  // namespace
}  // namespace vesk
