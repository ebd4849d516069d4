// The generator's drawn arguments: "[A..B]" and "@" from the trial's seed.
#include "engine/trial/drawn_arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Words = std::vector<std::string>;

// Checks HasDrawnArguments, which tells whether some word is to be drawn, and DrawnArguments,
// which fills such words in from a seed and passes the others on. A word counts only if the whole
// of it is "@" or "[A..B]" with A not above B, so "[-5..-5]" does and "[5..1]" does not.
TEST(DrawnArgumentsTest, OnlyWholeRangesAndALoneAtAreDrawn) {
  const struct {
    Words words;
    bool drawn;
  } rows[] = {
      {{}, false},
      {{"10", "abc"}, false},
      {{"[1..1000]"}, true},
      {{"@"}, true},
      {{"x@", "@@", "[5..1]", "[a..b]", "[1..]", "[..2]", "[1...2]", "1..2"}, false},
      {{"[-5..-5]"}, true},
      {{"[-9223372036854775808..9223372036854775807]"}, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(HasDrawnArguments(row.words), row.drawn) << ::testing::PrintToString(row.words);
    // A word that is not drawn is passed as it is.
    if (!row.drawn) EXPECT_EQ(DrawnArguments(row.words, 7), row.words);
  }
}

TEST(DrawnArgumentsTest, TheSameSeedDrawsTheSameWordsWithinTheirRanges) {
  const Words words = {"10", "[1..1000]", "@", "[-3..3]", "[42..42]", "[1..1000]"};
  bool someDiffer = false;
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    const Words drawn = DrawnArguments(words, seed);
    ASSERT_EQ(drawn.size(), words.size());
    EXPECT_EQ(drawn, DrawnArguments(words, seed));
    EXPECT_EQ(drawn[0], "10");
    // "@" becomes the seed itself in decimal, not a number drawn from it.
    EXPECT_EQ(drawn[2], std::to_string(seed));
    const long long first = std::stoll(drawn[1]), small = std::stoll(drawn[3]);
    EXPECT_TRUE(first >= 1 && first <= 1000) << drawn[1];
    EXPECT_TRUE(small >= -3 && small <= 3) << drawn[3];
    EXPECT_EQ(drawn[4], "42");
    if (drawn != DrawnArguments(words, seed + 1)) someDiffer = true;
  }
  EXPECT_TRUE(someDiffer);
  // The whole 64-bit range draws too.
  const Words whole = DrawnArguments({"[-9223372036854775808..9223372036854775807]"}, 3);
  // This range holds 2^64 values, a count that wraps to 0 in 64 bits. stoll throws on a word that
  // is no number or does not fit.
  EXPECT_NO_THROW(static_cast<void>(std::stoll(whole[0])));
}

}  // namespace
}  // namespace vesk
