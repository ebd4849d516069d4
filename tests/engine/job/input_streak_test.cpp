// Telling inputs apart by their digests, and the streak of trials whose
// generators wrote the same input.
#include "engine/job/input_streak.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::TempDir;
using test::WriteFile;

// Inputs that differ as little as inputs can: each pair must have two
// digests, and each input one (read twice, the same).
TEST(InputDigest, DifferentInputsNeverShareOne) {
  const std::string block(1 << 16, 'a');  // the size read at once
  struct Row {
    const char* name;
    std::string first, second;
  };
  const std::vector<Row> rows = {
      {"empty and one byte", "", "a"},
      {"one byte apart", "3\n1 2 3\n", "3\n1 2 4\n"},
      {"a zero byte at the end", "abc", std::string("abc\0", 4)},
      {"zero bytes of two lengths", std::string(7, '\0'), std::string(8, '\0')},
      {"a word's bytes swapped", "12345678", "21345678"},
      {"words swapped", "aaaaaaaabbbbbbbb", "bbbbbbbbaaaaaaaa"},
      {"the last byte past a block", block + "x", block + "y"},
      {"the first byte of a large input", "x" + block + block, "y" + block + block},
      {"a block and a byte more", block, block + "a"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile(dir / "first", row.first);
    WriteFile(dir / "second", row.second);
    const std::optional<FileDigest> first = DigestOfFile(dir / "first");
    const std::optional<FileDigest> second = DigestOfFile(dir / "second");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->size, static_cast<std::int64_t>(row.first.size()));
    EXPECT_EQ(DigestOfFile(dir / "first"), first);
  }
  TempDir dir;
  EXPECT_EQ(DigestOfFile(dir / "missing"), std::nullopt);
}

// The note comes at the 20th trial in a row with one input, once; another
// input, or none to read, starts the count again.
TEST(InputStreak, SaidAtTheTwentiethSameInputOnce) {
  struct Row {
    const char* name;
    std::vector<const char*> inputs;  // each trial's; null: no file
    std::vector<int> said;            // the trials (from 1) at which it is said
  };
  const auto times = [](int n, const char* input) { return std::vector<const char*>(n, input); };
  const auto join = [](std::vector<std::vector<const char*>> parts) {
    std::vector<const char*> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const std::vector<Row> rows = {
      {"the same input throughout", times(60, "1\n"), {20}},
      {"19 of one, then another", join({times(19, "1\n"), times(19, "2\n")}), {}},
      {"19, another, then 20 of the first",
       join({times(19, "1\n"), {"2\n"}, times(20, "1\n")}),
       {40}},
      {"an input that cannot be read ends it",
       join({times(10, "1\n"), {nullptr}, times(19, "1\n")}),
       {}},
      {"a new streak is said again", join({times(20, "1\n"), {"2\n"}, times(20, "1\n")}), {20, 41}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    InputStreak streak;
    std::vector<int> said;
    for (std::size_t i = 0; i < row.inputs.size(); ++i) {
      const std::string path = dir / ("input-" + std::to_string(i));
      if (row.inputs[i] != nullptr) WriteFile(path, row.inputs[i]);
      if (streak.SameAgain(path)) said.push_back(static_cast<int>(i) + 1);
    }
    EXPECT_EQ(said, row.said);
  }
}

}  // namespace
}  // namespace vesk
