// When an interpreter's start costs much of the time limit, and the note
// that says so.
#include "engine/setup/interpreter_cost.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Checks the threshold StartCostsMuch applies to an interpreter's start and the sentence
// StartCostNote makes of the same figures.
TEST(StartCostsMuch, MoreThanATenthOfTheTimeLimit) {
  // Exactly a tenth is not yet much: a limit of 1 s puts the border at 100 ms, so 101 counts; 6 s
  // puts it at 600 ms, so 550 does not.
  const struct {
    std::int64_t cpuMillis;
    std::int32_t limitSecs;
    bool much;
  } rows[] = {
      {100, 1, false}, {101, 1, true}, {0, 1, false}, {550, 1, true}, {550, 6, false}, {601, 6, true},
  };
  for (const auto& row : rows)
    EXPECT_EQ(StartCostsMuch({"python3", row.cpuMillis, row.limitSecs}), row.much)
        << row.cpuMillis << " ms of " << row.limitSecs << " s";
}

TEST(StartCostNote, SaysTheCostTheLimitAndTheHint) {
  const InterpreterCost cost{"python3", 550, 1};
  EXPECT_EQ(StartCostNote(cost, "choose another with --python"),
            "python3 takes 0.55 s of CPU time just to start, more than a tenth of the time limit "
            "(1 s); choose another with --python");
  // An empty hint drops the semicolon too, and 1234 ms is cut to 1.23 s.
  EXPECT_EQ(StartCostNote({"pypy3", 1234, 5}, ""),
            "pypy3 takes 1.23 s of CPU time just to start, more than a tenth of the time limit "
            "(5 s)");
}

}  // namespace
}  // namespace vesk
