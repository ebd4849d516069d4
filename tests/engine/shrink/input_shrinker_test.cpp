#include "engine/shrink/input_shrinker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Predicate = std::function<bool(const std::string&)>;

// The whole-number tokens of a text, in order.
std::vector<std::int64_t> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::int64_t> numbers;
  std::string token;
  while (in >> token) {
    try {
      numbers.push_back(std::stoll(token));
    } catch (...) {}
  }
  return numbers;
}

bool HasToken(const std::string& text, const std::string& wanted) {
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    if (token == wanted) return true;
  }
  return false;
}

// Reads "t" then t cases of "n" and n numbers; true when the text is exactly
// that (each case's numbers on one line).
bool WellFormedCases(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line)) return false;
  const auto cases = Numbers(line);
  if (cases.size() != 1) return false;
  for (std::int64_t c = 0; c < cases[0]; ++c) {
    if (!std::getline(in, line)) return false;
    const auto n = Numbers(line);
    if (n.size() != 1 || !std::getline(in, line)) return false;
    if (static_cast<std::int64_t>(Numbers(line).size()) != n[0]) return false;
  }
  return !std::getline(in, line);
}

CandidateJudge JudgeBy(Predicate fails, std::vector<std::string>* seen = nullptr) {
  return [fails, seen](const std::vector<std::string>& candidates) {
    std::vector<CandidateVerdict> verdicts;
    for (const std::string& candidate : candidates) {
      if (seen != nullptr) seen->push_back(candidate);
      verdicts.push_back(fails(candidate) ? CandidateVerdict::kFails : CandidateVerdict::kRejected);
    }
    return verdicts;
  };
}

struct ShrinkRow {
  const char* name;
  const char* input;
  Predicate fails;
  const char* smallest;
};

const ShrinkRow kRows[] = {
    {"list_counted_on_the_line_before", "5\n3 9 1 7 4\n",
     [](const std::string& t) { return HasToken(t, "7"); }, "1\n7\n"},
    {"list_counted_on_its_own_line", "5 3 9 1 7 4\n",
     [](const std::string& t) { return HasToken(t, "7"); }, "1 7\n"},
    {"one_number_a_line", "3\n10\n20\n30\n", [](const std::string& t) { return HasToken(t, "20"); },
     "1\n20\n"},
    {"lines_of_strings_shortened", "4\nabc\ncdx\nxyz\nef\n",
     [](const std::string& t) { return t.find('y') != std::string::npos; }, "1\ny\n"},
    {"test_cases_each_with_its_count", "3\n2\n1 2\n3\n4 5 6\n1\n9\n",
     [](const std::string& t) { return HasToken(t, "6"); }, "1\n1\n6\n"},
    {"edges_counted_by_the_second_number", "4 3\n1 2\n2 3\n3 4\n",
     [](const std::string& t) { return t.find("\n2 3\n") != std::string::npos; }, "0 1\n2 3\n"},
    // Every edge line could count the lines after it; only "6 5" does.
    {"edges_that_look_like_counts", "6 5\n1 2\n2 2\n1 1\n3 2\n2 1\n",
     [](const std::string& t) { return t.find("\n2 2\n") != std::string::npos; }, "0 1\n2 2\n"},
    {"numbers_towards_zero_by_halves", "1\n1000\n",
     [](const std::string& t) { return !Numbers(t).empty() && Numbers(t).back() >= 37; },
     "1\n37\n"},
    {"negative_numbers_keep_their_sign", "1\n-1000\n",
     [](const std::string& t) { return !Numbers(t).empty() && Numbers(t).back() <= -37; },
     "1\n-37\n"},
    {"crlf_line_ends_kept", "3\r\n1 2 3\r\n", [](const std::string& t) { return HasToken(t, "2"); },
     "1\r\n2\r\n"},
    {"tab_separators_kept", "3\n1\t2\t3\n",
     [](const std::string& t) { return t.find('\t') != std::string::npos; }, "2\n0\t0\n"},
    {"decimals_are_not_shortened", "2\n2.5 1e-9\n",
     [](const std::string& t) { return t.find('.') != std::string::npos; }, "1\n2.5\n"},
    {"free_line_without_count", "9 4 7 1\n", [](const std::string& t) { return HasToken(t, "7"); },
     "7\n"},
    {"no_final_line_end", "2\n5 7", [](const std::string& t) { return HasToken(t, "7"); }, "1\n7"},
    {"lists_keep_one_item", "3\n1 2 3\n2\nab\ncd\n",
     [](const std::string& t) { return t.size() < 100; }, "1\nd\n"},
};

class ShrinkTable : public ::testing::TestWithParam<ShrinkRow> {};

TEST_P(ShrinkTable, FindsTheSmallestFailingInput) {
  for (std::size_t parallel : {1, 3}) {
    const ShrinkRow& row = GetParam();
    ShrinkOptions options;
    options.parallel = parallel;
    std::vector<std::string> seen;
    const ShrinkResult result = ShrinkInput(row.input, JudgeBy(row.fails, &seen), options);
    EXPECT_EQ(result.input, row.smallest) << "parallel " << parallel;
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.sizes.bytesBefore, std::string(row.input).size());
    EXPECT_EQ(result.sizes.bytesNow, result.input.size());
    EXPECT_EQ(result.sizes.candidates, static_cast<std::int64_t>(seen.size()));
    for (const std::string& candidate : seen) EXPECT_NE(candidate, row.input);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShrinkTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShrinkInput, EveryCandidateOfTestCasesIsWellFormed) {
  std::string input = "6\n";
  for (int c = 0; c < 6; ++c) {
    input += std::to_string(c + 3) + "\n";
    for (int i = 0; i < c + 3; ++i) input += (i ? " " : "") + std::to_string(i * 7 + c);
    input += "\n";
  }
  ASSERT_TRUE(WellFormedCases(input));
  std::vector<std::string> seen;
  // Fails when some case holds two numbers whose sum is 30.
  const auto fails = [](const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && std::getline(in, line)) {
      const auto numbers = Numbers(line);
      for (std::size_t i = 0; i < numbers.size(); ++i)
        for (std::size_t j = i + 1; j < numbers.size(); ++j)
          if (numbers[i] + numbers[j] == 30) return true;
    }
    return false;
  };
  ASSERT_TRUE(fails(input));
  const ShrinkResult result = ShrinkInput(input, JudgeBy(fails, &seen));
  for (const std::string& candidate : seen)
    EXPECT_TRUE(WellFormedCases(candidate)) << "[" << candidate << "]";
  EXPECT_TRUE(fails(result.input));
  EXPECT_EQ(Numbers(result.input).size(), 4u) << result.input;  // 1 case of 2 numbers
}

TEST(ShrinkInput, NothingSmallerFailsLeavesTheOriginal) {
  const std::string input = "2\n 4  5 \n";
  const ShrinkResult result =
      ShrinkInput(input, JudgeBy([&](const std::string& t) { return t == input; }));
  EXPECT_EQ(result.input, input);
  EXPECT_TRUE(result.complete);
}

TEST(ShrinkInput, AStopKeepsTheBestSoFar) {
  const std::string input = "8\n1 2 3 4 5 6 7 8\n";
  std::int64_t judged = 0;
  ShrinkOptions options;
  options.stop = [&] { return judged >= 2; };
  const auto fails = [&](const std::string& t) {
    ++judged;
    return HasToken(t, "8");
  };
  const ShrinkResult result = ShrinkInput(input, JudgeBy(fails), options);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(judged, 2);
  EXPECT_TRUE(HasToken(result.input, "8"));
  EXPECT_LT(result.input.size(), input.size());
}

TEST(ShrinkInput, CandidatesNotTriedEndTheSearch) {
  const std::string input = "4\n1 2 3 4\n";
  const CandidateJudge judge = [](const std::vector<std::string>& candidates) {
    return std::vector<CandidateVerdict>(candidates.size(), CandidateVerdict::kNotTried);
  };
  const ShrinkResult result = ShrinkInput(input, judge);
  EXPECT_EQ(result.input, input);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.sizes.candidates, 0);
}

TEST(CountTokens, BlanksAndLineEnds) {
  EXPECT_EQ(CountTokens(""), 0u);
  EXPECT_EQ(CountTokens("3\n1 2  3\r\n"), 4u);
  EXPECT_EQ(CountTokens("  a\tb"), 2u);
}

}  // namespace
}  // namespace vesk
