/*
 * Feeds ShrinkInput a failing text together with a judge built from a plain predicate, then checks
 * the text it settles on and the candidates it offered on the way. The judge answers inside the
 * test process with one verdict per candidate, in the same order, so no child program is run. One
 * table holds small inputs whose smallest form is known to the byte. A second holds large
 * generated inputs, where the result only has to fit a size bound but each candidate must keep the
 * input's shape. The single tests after them cover the note, an early stop, untried candidates and
 * token counting.
 */
#include "engine/shrink/input_shrinker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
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
      // stoll reads as far as the digits go, so "2.5" adds 2 and "1e-9" adds 1. A token with no
      // leading number, or one beyond 64 bits, throws and is skipped while the loop goes on.
      numbers.push_back(std::stoll(token));
    } catch (...) {}
  }
  return numbers;
}

// Compares whole tokens, so "7" is not found in "17" or in "-7". A carriage return counts as a
// blank here, which lets the CRLF row look for a plain "2".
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
  // The first line must hold the count alone; "3 4" or a blank line is refused.
  if (cases.size() != 1) return false;
  for (std::int64_t c = 0; c < cases[0]; ++c) {
    if (!std::getline(in, line)) return false;
    const auto n = Numbers(line);
    // A case always takes two lines. A case of no numbers still needs its empty line: "1\n0\n\n"
    // passes while "1\n0\n" does not.
    if (n.size() != 1 || !std::getline(in, line)) return false;
    if (static_cast<std::int64_t>(Numbers(line).size()) != n[0]) return false;
  }
  // No line may be left after the last case. The final line end does not give getline one more
  // line, so "1\n1\n6\n" passes.
  return !std::getline(in, line);
}

// The predicate is copied into the judge, but seen is kept as a bare pointer, so the vector must
// outlive the search.
CandidateJudge JudgeBy(Predicate fails, std::vector<std::string>* seen = nullptr) {
  return [fails, seen](const std::vector<std::string>& candidates) {
    std::vector<CandidateVerdict> verdicts;
    for (const std::string& candidate : candidates) {
      // Recorded before the predicate is asked, so seen holds rejected candidates as well as
      // failing ones, in the order they came.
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
  bool validated = false;  // a validator stands behind the judge
};

// The smallest text is exact, so a row fixes the counts as well as what is deleted. In the first
// row only the 7 is needed: four of five items go and the count drops from 5 to 1. In the first
// edges row "4 3" becomes "0 1", because the 3 counts the edge lines and must follow them to 1,
// while the 4 counts nothing and can fall to 0. Two rows share the input "9 4 7 1" and the
// predicate: with a validator the other tokens are deleted, without one they only become 0.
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
    // Nothing counts the line's tokens: all stay, unless a validator refuses
    // what is not an input.
    {"free_line_without_count", "9 4 7 1\n", [](const std::string& t) { return HasToken(t, "7"); },
     "7\n", true},
    {"one_line_of_values_keeps_its_tokens", "9 4 7 1\n",
     [](const std::string& t) { return HasToken(t, "7"); }, "0 0 7 0\n"},
    {"uncounted_lines_all_stay", "10\n20\n30\n40\n50\n",
     [](const std::string& t) { return HasToken(t, "30"); }, "0\n0\n30\n0\n0\n"},
    {"no_final_line_end", "2\n5 7", [](const std::string& t) { return HasToken(t, "7"); }, "1\n7"},
    {"lists_keep_one_item", "3\n1 2 3\n2\nab\ncd\n",
     [](const std::string& t) { return t.size() < 100; }, "d\n", true},
    {"top_level_units_stay_without_a_validator", "3\n1 2 3\n2\nab\ncd\n",
     [](const std::string& t) { return t.size() < 100; }, "1\nb\nd\n"},
    // "n q": the list's count and the queries' count, both kept true.
    {"two_counts_on_one_line", "3 4\n5 -6 7\n1 2\n2 2\n3 3\n1 3\n",
     [](const std::string& t) { return t.find("\n2 2\n") != std::string::npos; }, "1 1\n0\n2 2\n"},
};

class ShrinkTable : public ::testing::TestWithParam<ShrinkRow> {};

TEST_P(ShrinkTable, FindsTheSmallestFailingInput) {
  // The number of candidates judged side by side must not change the answer, so both widths are
  // held to the same smallest text.
  for (std::size_t parallel : {1, 3}) {
    const ShrinkRow& row = GetParam();
    ShrinkOptions options;
    options.parallel = parallel;
    options.validated = row.validated;
    // Fresh for each width, since its size is compared with the candidate count of a single
    // search.
    std::vector<std::string> seen;
    const ShrinkResult result = ShrinkInput(row.input, JudgeBy(row.fails, &seen), options);
    EXPECT_EQ(result.input, row.smallest) << "parallel " << parallel;
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.sizes.bytesBefore, std::string(row.input).size());
    EXPECT_EQ(result.sizes.bytesNow, result.input.size());
    // This judge never answers kNotTried, so each text it was handed must appear in the count.
    EXPECT_EQ(result.sizes.candidates, static_cast<std::int64_t>(seen.size()));
    // The original is known to fail, and judging it again would spend a trial without making
    // anything smaller.
    for (const std::string& candidate : seen) EXPECT_NE(candidate, row.input);
  }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, ShrinkTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShrinkInput, EveryCandidateOfTestCasesIsWellFormed) {
  std::string input = "6\n";
  // Case c holds c + 3 numbers, starting at c and rising by 7. Case 1 is "1 8 15 22", and its 8 +
  // 22 is the only pair in the input that sums to 30.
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
    // Takes two lines a round and looks only at the second: the first is the case's count, which
    // must not take part in the sums.
    while (std::getline(in, line) && std::getline(in, line)) {
      const auto numbers = Numbers(line);
      // j starts after i, so a number is not paired with itself: the 15 in case 1 does not make 30
      // alone.
      for (std::size_t i = 0; i < numbers.size(); ++i)
        for (std::size_t j = i + 1; j < numbers.size(); ++j)
          if (numbers[i] + numbers[j] == 30) return true;
    }
    return false;
  };
  ASSERT_TRUE(fails(input));
  const ShrinkResult result = ShrinkInput(input, JudgeBy(fails, &seen));
  // Checks the rejected candidates too. A count that went wrong for one step and was put right
  // later would not show in the result.
  for (const std::string& candidate : seen)
    EXPECT_TRUE(WellFormedCases(candidate)) << "[" << candidate << "]";
  EXPECT_TRUE(fails(result.input));
  EXPECT_EQ(Numbers(result.input).size(), 4u) << result.input;  // 1 case of 2 numbers
}

// The lines of a text as lines of whole numbers; false when a token is none.
bool NumberLines(const std::string& text, std::vector<std::vector<std::int64_t>>& lines) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream tokens(line);
    // A blank line still gets its own empty row, so row indexes match line indexes. Rows are
    // appended, so a caller must pass an empty vector.
    auto& numbers = lines.emplace_back();
    for (std::string token; tokens >> token;) {
      std::size_t used = 0;
      try {
        numbers.push_back(std::stoll(token, &used));
      } catch (...) {
        return false;
      }
      // stoll accepts "2.5" as 2 but reports one character used out of three, which is how a token
      // that is only partly a number is caught.
      if (used != token.size()) return false;
    }
  }
  return true;
}

using Rows = std::vector<std::vector<std::int64_t>>;

// The shapes of contest inputs: whether a text has the shape (its counts
// equal to what follows them), whether it fails (a planted bug), and an input.
struct ShapeRow {
  const char* name;
  std::function<bool(const Rows&)> wellFormed;
  // Called only after wellFormed has said yes, so these functions index rows and columns without
  // checking sizes again.
  std::function<bool(const Rows&)> fails;
  std::function<std::string(std::mt19937_64&)> generate;
  std::size_t mostBytes;  // of the result
};

// Gives one whole line with its line end; an empty list gives just the line end.
std::string Join(const std::vector<std::int64_t>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i)
    text += (i ? " " : "") + std::to_string(numbers[i]);
  return text + "\n";
}

const ShapeRow kShapes[] = {
    // "T", then per case "n" and n points; small coordinates look like counts.
    {"cases_of_points",
     [](const Rows& l) {
       std::size_t at = 1;
       if (l.empty() || l[0].size() != 1) return false;
       for (std::int64_t c = 0; c < l[0][0]; ++c) {
         if (at >= l.size() || l[at].size() != 1) return false;
         const std::int64_t n = l[at++][0];
         for (std::int64_t i = 0; i < n; ++i, ++at)
           if (at >= l.size() || l[at].size() != 2) return false;
       }
       // Lines left over mean that a count was lowered without removing what it counted.
       return at == l.size();
     },
     [](const Rows& l) {
       // Rows of one number are counts and are passed over; only points can fail.
       for (std::size_t i = 1; i < l.size(); ++i)
         if (l[i].size() == 2 && l[i][0] + l[i][1] <= -2000) return true;
       return false;
     },
     [](std::mt19937_64& r) {
       std::string text = "3\n";
       const int sizes[] = {300, 700, 500};
       for (int c = 0; c < 3; ++c) {
         text += std::to_string(sizes[c]) + "\n";
         for (int i = 0; i < sizes[c]; ++i) {
           // The other coordinates lie in -999..1000, so their sums stay at -1998 or above. Only
           // this point reaches -2000, and the search has to find it among 1500.
           const bool planted = c == 1 && i == 400;
           text += Join({planted ? -1000 : static_cast<std::int64_t>(r() % 2000) - 999,
                         planted ? -1000 : static_cast<std::int64_t>(r() % 2000) - 999});
         }
       }
       return text;
     },
     20},
    // "n m s t" then m edges; one loop at s.
    {"graph_of_edges",
     [](const Rows& l) {
       // The second number must equal the lines that follow. The other three count nothing, so
       // they may take any value without breaking the shape.
       return !l.empty() && l[0].size() == 4 &&
              l[0][1] == static_cast<std::int64_t>(l.size()) - 1 &&
              std::all_of(l.begin() + 1, l.end(), [](const auto& e) { return e.size() == 2; });
     },
     [](const Rows& l) {
       for (std::size_t i = 1; i < l.size(); ++i)
         if (l[i][0] == l[0][2] && l[i][1] == l[0][2]) return true;
       return false;
     },
     [](std::mt19937_64& r) {
       std::string text = "40 3000 7 9\n";
       for (int e = 0; e < 3000; ++e) {
         // v never equals u: the shift is at most 38, and 39 would be needed to come back round to
         // u. The planted "7 7" is therefore the only loop, and 7 is also the third number of the
         // first line.
         const std::int64_t u = 1 + r() % 40, v = 1 + (u + r() % 39) % 40;
         text += e == 2100 ? "7 7\n" : Join({u, v});
       }
       return text;
     },
     20},
    // "n q", n numbers, q ranges; fails on a range holding -10^9.
    {"list_and_queries",
     [](const Rows& l) {
       return l.size() >= 2 && l[0].size() == 2 &&
              l[0][0] == static_cast<std::int64_t>(l[1].size()) &&
              l[0][1] == static_cast<std::int64_t>(l.size()) - 2 &&
              std::all_of(l.begin() + 2, l.end(), [](const auto& q) { return q.size() == 2; });
     },
     [](const Rows& l) {
       const auto n = static_cast<std::int64_t>(l[1].size());
       for (std::size_t i = 2; i < l.size(); ++i) {
         // The shape says nothing about the bounds of a range, so a candidate may hold "0 5" over
         // a list of 3. Clamping to 1..n keeps k - 1 inside the list.
         for (std::int64_t k = std::max<std::int64_t>(l[i][0], 1); k <= std::min(l[i][1], n); ++k)
           if (l[1][k - 1] <= -1000000000) return true;
       }
       return false;
     },
     [](std::mt19937_64& r) {
       std::vector<std::int64_t> a(1000);
       for (auto& v : a) v = static_cast<std::int64_t>(r() % 2000001) - 1000000;
       // The other values stay within a million of zero, so a query fails only if it covers
       // position 601, counted from 1. A result such as "1 1", "-1000000000", "1 1" takes 20 bytes
       // and fits the bound of 24.
       a[600] = -1000000000;
       std::string text = "1000 800\n" + Join(a);
       for (int q = 0; q < 800; ++q) {
         const std::int64_t l = 1 + r() % 1000;
         // The right end lies between l and 1000: for l = 1000 the divisor is 1, which leaves the
         // range 1000..1000.
         text += Join({l, l + static_cast<std::int64_t>(r() % (1001 - l))});
       }
       return text;
     },
     24},
    // One line of four numbers, failing where double loses the answer.
    {"four_numbers", [](const Rows& l) { return l.size() == 1 && l[0].size() == 4; },
     [](const Rows& l) {
       const auto [a, b, c, d] = std::array{l[0][0], l[0][1], l[0][2], l[0][3]};
       const __int128 exact = static_cast<__int128>(a) * b - static_cast<__int128>(c) * d;
       // For the generated line the exact answer is -1728395060. Each product is near 1.2e17,
       // where a double can only step by 16, and the answer is not a multiple of 16, so the
       // rounded products cannot give it.
       return static_cast<std::int64_t>(static_cast<double>(a) * b - static_cast<double>(c) * d) !=
              static_cast<std::int64_t>(exact);
     },
     [](std::mt19937_64&) { return std::string("987654321 123456789 987654319 123456791\n"); }, 60},
};

class ShapeTable : public ::testing::TestWithParam<ShapeRow> {};

// Without a validator, every candidate keeps the shape; the result is small.
TEST_P(ShapeTable, EveryCandidateKeepsTheShape) {
  const ShapeRow& row = GetParam();
  // The seed is fixed and the shapes use plain remainders rather than library distributions, so
  // each run shrinks the same input.
  std::mt19937_64 random(5);
  const std::string input = row.generate(random);
  const auto check = [&](const std::string& text, bool& wellFormed) {
    Rows lines;
    wellFormed = NumberLines(text, lines) && row.wellFormed(lines);
    // The order matters: fails would read out of bounds on a text without the shape.
    return wellFormed && row.fails(lines);
  };
  bool wellFormed = false;
  // The search starts from a text taken to fail, so a generator that missed its planted bug must
  // end the test here.
  ASSERT_TRUE(check(input, wellFormed));
  std::size_t illFormed = 0;
  const CandidateJudge judge = [&](const std::vector<std::string>& candidates) {
    std::vector<CandidateVerdict> verdicts;
    for (const std::string& candidate : candidates) {
      bool ok = false;
      const bool fails = check(candidate, ok);
      illFormed += !ok;
      // An ill-formed text is rejected and so cannot be built upon, but it has already been
      // counted above.
      verdicts.push_back(fails ? CandidateVerdict::kFails : CandidateVerdict::kRejected);
    }
    return verdicts;
  };
  ShrinkOptions options;
  options.parallel = 2;
  const ShrinkResult result = ShrinkInput(input, judge, options);
  EXPECT_EQ(illFormed, 0u);
  EXPECT_TRUE(result.note.empty()) << result.note;
  EXPECT_TRUE(check(result.input, wellFormed)) << result.input;
  EXPECT_LE(result.input.size(), row.mostBytes) << result.input;
  // With no candidates at all, the check for ill-formed ones would pass without having tested
  // anything.
  EXPECT_GT(result.sizes.candidates, 0);
}

INSTANTIATE_TEST_SUITE_P(Contest, ShapeTable, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShrinkInput, LinesNothingCountsStayWithANote) {
  std::string input;
  // Lines run from "-10 0" to "47 19". The token 11 appears twice, in "11 7" and in "23 11".
  for (int i = 0; i < 20; ++i) input += std::to_string(i * 3 - 10) + " " + std::to_string(i) + "\n";
  const ShrinkResult result =
      ShrinkInput(input, JudgeBy([](const std::string& t) { return HasToken(t, "11"); }));
  // Values may shrink but the 40 tokens and 20 lines must remain, because no number here accounts
  // for the lines. The note tells the user why so much is left.
  EXPECT_EQ(CountTokens(result.input), CountTokens(input));
  EXPECT_EQ(std::count(result.input.begin(), result.input.end(), '\n'), 20);
  EXPECT_NE(result.note.find("cannot be told"), std::string::npos) << result.note;
  // The same input and predicate again. With a validator behind the judge, deletions no longer
  // need a count to justify them, and one token is left.
  ShrinkOptions validated;
  validated.validated = true;
  const ShrinkResult freely = ShrinkInput(
      input, JudgeBy([](const std::string& t) { return HasToken(t, "11"); }), validated);
  EXPECT_EQ(freely.input, "11\n");
  EXPECT_TRUE(freely.note.empty());
}

TEST(ShrinkInput, NothingSmallerFailsLeavesTheOriginal) {
  const std::string input = "2\n 4  5 \n";
  // Only the exact original fails, so even a candidate that merely tidied the odd blanks would be
  // rejected. The search still ran to its end, hence complete.
  const ShrinkResult result =
      ShrinkInput(input, JudgeBy([&](const std::string& t) { return t == input; }));
  EXPECT_EQ(result.input, input);
  EXPECT_TRUE(result.complete);
}

TEST(ShrinkInput, AStopKeepsTheBestSoFar) {
  const std::string input = "8\n1 2 3 4 5 6 7 8\n";
  std::int64_t judged = 0;
  ShrinkOptions options;
  // stop and the predicate share judged by reference, so the stop takes effect right after the
  // second verdict.
  options.stop = [&] { return judged >= 2; };
  const auto fails = [&](const std::string& t) {
    ++judged;
    return HasToken(t, "8");
  };
  const ShrinkResult result = ShrinkInput(input, JudgeBy(fails), options);
  EXPECT_FALSE(result.complete);
  // Exactly two: nothing more may be judged once stop has returned true.
  EXPECT_EQ(judged, 2);
  EXPECT_TRUE(HasToken(result.input, "8"));
  // One of those two candidates must have failed and been kept, since a stopped search returns its
  // best text rather than the original.
  EXPECT_LT(result.input.size(), input.size());
}

TEST(ShrinkInput, CandidatesNotTriedEndTheSearch) {
  const std::string input = "4\n1 2 3 4\n";
  const CandidateJudge judge = [](const std::vector<std::string>& candidates) {
    // Not tried is no verdict: the original stays, the search ends as incomplete, and these
    // candidates are left out of the count.
    return std::vector<CandidateVerdict>(candidates.size(), CandidateVerdict::kNotTried);
  };
  const ShrinkResult result = ShrinkInput(input, judge);
  EXPECT_EQ(result.input, input);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.sizes.candidates, 0);
}

TEST(CountTokens, BlanksAndLineEnds) {
  EXPECT_EQ(CountTokens(""), 0u);
  // A run of blanks separates once and the carriage return belongs to no token, which leaves 3, 1,
  // 2 and 3.
  EXPECT_EQ(CountTokens("3\n1 2  3\r\n"), 4u);
  EXPECT_EQ(CountTokens("  a\tb"), 2u);
}

}  // namespace
}  // namespace vesk
