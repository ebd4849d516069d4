/*
 * Checks how a random draw becomes a scratch name of seven digits, and what happens when that name
 * is taken. ScratchName gets a bound, a test for taken names and a source of draws. A scripted
 * source fixes the draws and records the bounds, so single names can be compared exactly; the
 * program's own source, with a fixed seed, is then judged over many names.
 */
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "engine/base/random_source.h"

namespace vesk {
namespace {

// Hands out scripted draws and records the bounds it was asked for.
class ScriptedRandom final : public RandomSource {
 public:
  explicit ScriptedRandom(std::deque<std::uint32_t> draws) : draws_(std::move(draws)) {}
  // The script must hold a draw for each call, as front on an empty deque is undefined. The bound
  // is recorded but not applied to the value.
  std::uint32_t Draw(std::uint32_t bound) override {
    bounds.push_back(bound);
    const std::uint32_t value = draws_.front();
    draws_.pop_front();
    return value;
  }
  std::vector<std::uint32_t> bounds;

 private:
  std::deque<std::uint32_t> draws_;
};

const auto kNothingTaken = [](const std::string&) { return false; };

TEST(ScratchName, PadsTheDrawToSevenDigits) {
  struct Row {
    std::uint32_t draw;
    const char* name;
  };
  for (const Row row : {Row{42, "0000042"}, Row{0, "0000000"}, Row{999'999, "0999999"},
                        Row{1'234'567, "1234567"}, Row{9'999'999, "9999999"}}) {
    ScriptedRandom random({row.draw});
    EXPECT_EQ(ScratchName(kScratchDirBound, kNothingTaken, random), row.name);
    EXPECT_EQ(random.bounds, std::vector<std::uint32_t>{kScratchDirBound});
  }
}

TEST(ScratchName, TakenNameCausesAFreshDrawNotAnAlteredName) {
  // The first 42 is refused, the second gives the same name and is refused again, and 7 is
  // accepted. A name altered after a refusal would show up in asked.
  ScriptedRandom random({42, 42, 7});
  std::vector<std::string> asked;
  const std::string name = ScratchName(kAnswerNameBound, [&](const std::string& candidate) {
    asked.push_back(candidate);
    return candidate == "0000042";
  }, random);
  EXPECT_EQ(name, "0000007");
  EXPECT_EQ(asked, (std::vector<std::string>{"0000042", "0000042", "0000007"}));
  EXPECT_EQ(random.bounds.size(), 3u);
}

TEST(ScratchName, ProgramSourceGivesSevenDigitAnswerNamesStartingWithZero) {
  ClockSeededRandom random;
  random.Seed(12345);
  // 2000 draws make about two million pairs over a million values, so about two repeats are
  // expected; the check below lets up to nine pass.
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = ScratchName(kAnswerNameBound, kNothingTaken, random);
    ASSERT_EQ(name.size(), kScratchNameLength) << name;
    ASSERT_EQ(name.front(), '0') << name;
    ASSERT_EQ(name.find_first_not_of("0123456789"), std::string::npos) << name;
    seen.insert(name);
  }
  // Uniform over a million values: 2000 draws collide only a few times.
  EXPECT_GT(seen.size(), 1990u);
}

TEST(ScratchName, DirectoryNamesUseTheWholeSevenDigitRange) {
  ClockSeededRandom random;
  random.Seed(99);
  bool sawHighFirstDigit = false;
  for (int i = 0; i < 200; ++i) {
    const std::string name = ScratchName(kScratchDirBound, kNothingTaken, random);
    ASSERT_EQ(name.size(), kScratchNameLength);
    // About half of the full range starts with 5 or more, so 200 names without one would mean a
    // smaller range.
    sawHighFirstDigit |= name.front() >= '5';
  }
  EXPECT_TRUE(sawHighFirstDigit);
}

}  // namespace
}  // namespace vesk
