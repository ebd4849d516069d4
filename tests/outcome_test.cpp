/*
 * Walks a table of outcome codes and expected texts, and checks that OutcomeMessage returns the
 * right text for each.
 */
#include "engine/outcome.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

struct MessageRow {
  // A plain integer, so a row can also hold a number written without a named constant.
  std::int32_t code;
  const char* message;
};

TEST(OutcomeMessage, EveryCodeAndStrayValues) {
  // The bare numbers, up to both ends of the 32-bit range, expect the same fallback text as
  // ocNone.
  const MessageRow rows[] = {
      {ocNone, "Nothing..."},
      {ocAborted, "Aborted"},
      {ocGenTimeLimit, "Generator TimeLimit Exceed"},
      {ocProg1TimeLimit, "Program1 Timelimit Exceed"},
      {ocProg1NoOutput, "Program1 Has no Output"},
      {ocProg2TimeLimit, "Program2 Timelimit Exceed"},
      {ocProg2NoOutput, "Program2 Has no Output"},
      {ocDifference, "Difference Data Found!"},
      {ocCheckerFailed, "Checker Failed"},
      {7, "Nothing..."},
      {8, "Nothing..."},
      {-2, "Nothing..."},
      {INT32_MAX, "Nothing..."},
      {INT32_MIN, "Nothing..."},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch; the streamed code tells which row
  // failed.
  for (const auto& row : rows)
    EXPECT_EQ(OutcomeMessage(row.code), row.message) << "code " << row.code;
}

}  // namespace
}  // namespace vesk
