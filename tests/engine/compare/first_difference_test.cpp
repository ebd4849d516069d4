/*
 * Locate reads two answer files and finds the first place where they part, and
 * DescribeFirstDifference turns that into a sentence; the tests hold both to exact expected text.
 * A table of small answers runs through one parameterized test, which writes each pair to a
 * temporary directory, checks the sentence, then swaps the files and expects the mirrored result.
 * Later tests cover other names and a missing file, a place deep in a large file, and random pairs
 * on which Locate must agree with CompareOutputs about whether a difference exists.
 */
#include "engine/compare/first_difference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/compare/compare_outputs.h"
#include "tests/support/test_support.h"

namespace vesk {
namespace {

using namespace std::string_literals;
using test::TempDir;
using test::WriteFile;

// The names are fixed here because the expected sentences spell them out; the test of other names
// calls DescribeFirstDifference directly.
std::string Describe(const FirstDifference& difference) {
  return DescribeFirstDifference(difference, "program 1", "program 2");
}

struct DifferenceCase {
  const char* name;
  CompareMode mode;
  // The tolerance matters in the kNumbers rows: with 1e-6, 2.0000001 and 2 agree and the search
  // goes on to the next token, while with 0.1, 1.25 and 1.5 differ.
  double epsilon;
  // Held as std::string, not as a C string, so that a row can contain a zero byte, as "a\0"s does.
  std::string first;
  std::string second;
  // Mostly raw strings, so the \n in them is a backslash and an n, the way the description escapes
  // a line feed.
  std::string line;  // what DescribeFirstDifference says
};

const std::vector<DifferenceCase>& DifferenceCases() {
  static const std::vector<DifferenceCase> rows = {
      {"ExactInsideALine", CompareMode::kExact, 0, "1 2 3\n4 12 6\n", "1 2 3\n4 13 6\n",
       R"(first difference: line 2, column 4: program 1 has "4 12 6\n", )"
       R"(program 2 has "4 13 6\n")"},
      {"ExactAtALinesEnd", CompareMode::kExact, 0, "ab\ncd", "abx\ncd",
       R"(first difference: line 1, column 3: program 1 has "ab\ncd", program 2 has "abx\ncd")"},
      {"ExactOneShorter", CompareMode::kExact, 0, "1 2\n3", "1 2\n3 4\n",
       R"(first difference: program 1 ends at line 2, column 2, after 5 bytes; )"
       R"(program 2 has " 4\n")"},
      {"ExactCrLfAgainstLf", CompareMode::kExact, 0, "1\r\n2\r\n", "1\n2\n",
       R"(first difference: line 1, column 2: program 1 has "1\r\n2\r\n", program 2 has "1\n2\n")"},
      {"ExactCtrlZEndsTheData", CompareMode::kExact, 0, "5\x1ajunk", "5x",
       R"(first difference: program 1 ends at line 1, column 2, after 1 byte; program 2 has "x")"},
      {"ExactControlBytesEscaped", CompareMode::kExact, 0, "a\x01\"\\\xff\t"s, "a\0"s,
       R"(first difference: line 1, column 2: program 1 has "a\x01\"\\\xff\t", )"
       R"(program 2 has "a\x00")"},
      {"ExactLongLineCut", CompareMode::kExact, 0,
       std::string(30, 'a') + "X" + std::string(50, 'b'),
       std::string(30, 'a') + "Y" + std::string(50, 'b'),
       "first difference: line 1, column 31: program 1 has ...\"aaaaaaaaaaaaX" +
           std::string(27, 'b') + "\"..., program 2 has ...\"aaaaaaaaaaaaY" + std::string(27, 'b') +
           "\"..."},
      {"BlindPlacesDiffer", CompareMode::kIgnoreSpaces, 0, "1 2 3\n4 5", "1\n2\n3\n4\n6",
       R"(first difference: token 5, line 2, column 3 (program 2: token 5, line 5, column 1): )"
       R"(program 1 has "5", program 2 has "6")"},
      {"BlindInsideGluedTokens", CompareMode::kIgnoreSpaces, 0, "12 346", "123 45",
       R"(first difference: token 2, line 1, column 6: program 1 has "346", program 2 has "45")"},
      {"BlindOneShorter", CompareMode::kIgnoreSpaces, 0, "1 2 3", "1 2 3 4\n",
       R"(first difference: program 1 ends after 3 tokens; program 2 goes on with token 4 )"
       R"(at line 1, column 7: "4")"},
      {"BlindShorterMidToken", CompareMode::kIgnoreSpaces, 0, "123", "12\n34",
       R"(first difference: program 1 ends after 1 token; program 2 goes on with token 2 )"
       R"(at line 2, column 2: "34")"},
      {"BlindCtrlZ", CompareMode::kIgnoreSpaces, 0, "1 2\x1a 3", "1\r\n2\r\n3\r\n",
       R"(first difference: program 1 ends after 2 tokens; program 2 goes on with token 3 )"
       R"(at line 3, column 1: "3")"},
      {"NumbersWithinThenWordsDiffer", CompareMode::kNumbers, 1e-6, "1 2.0000001 x", "1 2 y",
       R"(first difference: token 3, line 1, column 13 (program 2: token 3, line 1, column 5): )"
       R"(program 1 has "x", program 2 has "y")"},
      {"NumbersOutsideEpsilon", CompareMode::kNumbers, 0.1, "0.5\n1.25", "0.5 1.5",
       R"(first difference: token 2, line 2, column 1 (program 2: token 2, line 1, column 5): )"
       R"(program 1 has "1.25", program 2 has "1.5")"},
      {"NumbersOneShorter", CompareMode::kNumbers, 0, "1 2 3\n", "1 2",
       R"(first difference: program 2 ends after 2 tokens; program 1 goes on with token 3 )"
       R"(at line 1, column 5: "3")"},
      {"NumbersOneToken", CompareMode::kNumbers, 0, "5", "5 6",
       R"(first difference: program 1 ends after 1 token; program 2 goes on with token 2 )"
       R"(at line 1, column 3: "6")"},
      {"NumbersLongTokenCut", CompareMode::kNumbers, 0, std::string(50, '7'),
       std::string(50, '7') + "8",
       "first difference: token 1, line 1, column 1: program 1 has \"" + std::string(40, '7') +
           "\"..., program 2 has \"" + std::string(40, '7') + "\"..."},
      {"Agreeing", CompareMode::kIgnoreSpaces, 0, "1 2", "1\n\n2",
       "no difference: the answers agree"},
  };
  return rows;
}

class DifferenceCaseTest : public ::testing::TestWithParam<DifferenceCase> {};

// One row is checked three ways: the sentence, the symmetry under a swap, and the offset against
// the line and column, which are worked out again from the row's own text.
TEST_P(DifferenceCaseTest, SaysWhereAndWhat) {
  const DifferenceCase& row = GetParam();
  TempDir dir;
  WriteFile(dir / "a", row.first);
  WriteFile(dir / "b", row.second);
  const CompareOptions options{row.mode, row.epsilon};
  const FirstDifference forward = Locate(dir / "a", dir / "b", options);
  EXPECT_EQ(Describe(forward), row.line);

  // Swapping the answers mirrors everything.
  const FirstDifference backward = Locate(dir / "b", dir / "a", options);
  // The kind doesn't tell which answer is which, so it stays equal under the swap, while the
  // entries of at and piece trade indexes.
  EXPECT_EQ(backward.kind, forward.kind);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(backward.at[i].line, forward.at[1 - i].line);
    EXPECT_EQ(backward.at[i].column, forward.at[1 - i].column);
    EXPECT_EQ(backward.at[i].token, forward.at[1 - i].token);
    EXPECT_EQ(backward.at[i].offset, forward.at[1 - i].offset);
    EXPECT_EQ(backward.piece[i], forward.piece[1 - i]);
  }
  // The byte offset names the same place as the line and column.
  if (forward.kind == FirstDifference::Kind::kDiffer ||
      forward.kind == FirstDifference::Kind::kEnds) {
    for (int i = 0; i < 2; ++i) {
      const std::string& text = i == 0 ? row.first : row.second;
      const std::int64_t offset = forward.at[i].offset;
      // An assertion that ends the test, since substr throws when the offset is past the end.
      // Equality is allowed: an answer that ends first has its place just after its last byte.
      ASSERT_LE(offset, static_cast<std::int64_t>(text.size()));
      const std::string before = text.substr(0, static_cast<std::size_t>(offset));
      // The last feed before the place, or npos when the place is on the first line.
      const auto lineStart = before.rfind('\n');
      EXPECT_EQ(forward.at[i].line, 1 + std::count(before.begin(), before.end(), '\n'));
      // Columns count bytes from 1. In ExactInsideALine the place is offset 9 and the feed before
      // it is at 5, so the line starts at 6 and the column is 9 - 6 + 1 = 4.
      EXPECT_EQ(forward.at[i].column,
                offset - (lineStart == std::string::npos ? 0 : std::int64_t(lineStart) + 1) + 1);
    }
  }
  if (forward.kind == FirstDifference::Kind::kEnds) {
    // shorter is the index of the answer that ends first, so the swap flips it between 0 and 1;
    // length belongs to that same answer and must not change.
    EXPECT_EQ(backward.shorter, 1 - forward.shorter);
    EXPECT_EQ(backward.length, forward.length);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, DifferenceCaseTest, ::testing::ValuesIn(DifferenceCases()),
                         [](const ::testing::TestParamInfo<DifferenceCase>& info) {
                           // The row's name becomes part of the test's name, so it must be unique
                           // and made of letters and digits.
                           return std::string(info.param.name);
                         });

TEST(FirstDifferenceTest, FileNamesAndUnreadableFiles) {
  TempDir dir;
  WriteFile(dir / "a", "1\n");
  WriteFile(dir / "b", "2\n");
  EXPECT_EQ(DescribeFirstDifference(Locate(dir / "a", dir / "b", {}), "file 1", "file 2"),
            R"(first difference: line 1, column 1: file 1 has "1\n", file 2 has "2\n")");
  // A file that can't be opened is reported through the kind, and the description still gives a
  // full sentence for it.
  const FirstDifference missing = Locate(dir / "a", dir / "missing", {});
  EXPECT_EQ(missing.kind, FirstDifference::Kind::kUnreadable);
  EXPECT_EQ(Describe(missing), "first difference: unknown, the answers cannot be read");
}

// Lines and tokens are counted across read blocks.
TEST(FirstDifferenceTest, CountsAcrossBlocks) {
  constexpr int kLines = 100000;  // 600 KB: more than two blocks
  std::string text;
  for (int i = 0; i < kLines; ++i) text += "12345\n";
  std::string changed = text;
  changed[6 * (70000 - 1) + 2] = '9';  // line 70000, column 3
  TempDir dir;
  WriteFile(dir / "a", text);
  WriteFile(dir / "b", changed);
  // The quote starts at the line's start and runs on over the following lines to 40 bytes: six
  // lines of 6 and then "1234".
  EXPECT_EQ(Describe(Locate(dir / "a", dir / "b", {CompareMode::kExact, 0})),
            R"(first difference: line 70000, column 3: )"
            R"(program 1 has "12345\n12345\n12345\n12345\n12345\n12345\n1234"..., )"
            R"(program 2 has "12945\n12345\n12345\n12345\n12345\n12345\n1234"...)");
  EXPECT_EQ(Describe(Locate(dir / "a", dir / "b", {CompareMode::kIgnoreSpaces, 0})),
            R"(first difference: token 70000, line 70000, column 3: program 1 has "12345", )"
            R"(program 2 has "12945")");
  // Numbers are compared as whole tokens, so the place is the token's start, column 1, where the
  // two modes above point at the byte in column 3.
  EXPECT_EQ(Describe(Locate(dir / "a", dir / "b", {CompareMode::kNumbers, 0})),
            R"(first difference: token 70000, line 70000, column 1: program 1 has "12345", )"
            R"(program 2 has "12945")");
}

// Locate finds a difference exactly when CompareOutputs does.
TEST(FirstDifferenceTest, AgreesWithCompareOutputs) {
  // The s suffix keeps the final zero byte in the alphabet; a plain literal would end before it.
  const std::string alphabet = "1.5 \n\r-\x1a\0"s;
  // A fixed seed, so a failing pair comes up again on the next run.
  std::mt19937 random(11);
  auto randomText = [&] {
    // Lengths go from 0 to 9, so empty answers are tried too.
    std::string text(random() % 10, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    return text;
  };
  TempDir dir;
  for (int pair = 0; pair < 300; ++pair) {
    const std::string first = randomText();
    std::string second = first;
    // Even pairs are unrelated texts. Odd pairs differ by one inserted byte, possibly at the very
    // end, which gives near misses and, when that byte is a blank, answers that can agree in the
    // modes that ignore blanks.
    if (pair % 2 == 0)
      second = randomText();
    else
      second.insert(random() % (second.size() + 1), 1, alphabet[random() % alphabet.size()]);
    WriteFile(dir / "a", first);
    WriteFile(dir / "b", second);
    for (const CompareOptions options :
         {CompareOptions{CompareMode::kExact, 0}, CompareOptions{CompareMode::kIgnoreSpaces, 0},
          CompareOptions{CompareMode::kNumbers, 0.5}}) {
      const bool same = CompareOutputs(dir / "a", dir / "b", options) == CompareResult::kSame;
      const FirstDifference difference = Locate(dir / "a", dir / "b", options);
      // Both directions are checked: kNone without kSame fails, and so does kSame without kNone.
      ASSERT_EQ(difference.kind == FirstDifference::Kind::kNone, same)
          << static_cast<int>(options.mode) << ": " << Describe(difference);
    }
  }
}

}  // namespace
}  // namespace vesk
