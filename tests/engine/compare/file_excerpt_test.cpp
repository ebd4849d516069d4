// The excerpt of a file around a place, and the count of the lines past it.
#include "engine/compare/file_excerpt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::TempDir;
using test::WriteFile;

// lines lines "k\n" for k from 1, and a last line without its feed when
// tail is not empty.
std::string Lines(int lines, const std::string& tail = "") {
  std::string text;
  for (int k = 1; k <= lines; ++k) text += std::to_string(k) + "\n";
  return text + tail;
}

struct CountCase {
  const char* name;
  std::string text;
  std::int64_t line;  // the place: the start of this line
  bool cutAfter;
  std::int64_t linesAfter;
};

class LinesAfterTest : public testing::TestWithParam<CountCase> {};

TEST_P(LinesAfterTest, CountsTheLinesNotShown) {
  const CountCase& row = GetParam();
  TempDir dir;
  WriteFile(dir / "answer", row.text);
  const std::string before = Lines(static_cast<int>(row.line - 1));
  const FileExcerpt excerpt =
      ReadExcerpt(dir / "answer", static_cast<std::int64_t>(before.size()), row.line);
  EXPECT_EQ(excerpt.cutAfter, row.cutAfter);
  EXPECT_EQ(excerpt.linesAfter, row.linesAfter);
  EXPECT_TRUE(excerpt.linesAfterExact);
  // The excerpt's lines and those after it make up the rest of the file.
  if (row.cutAfter) {
    const auto shown = std::count(excerpt.bytes.begin(), excerpt.bytes.end(), '\n');
    EXPECT_EQ(excerpt.firstLine + shown - 1 + excerpt.linesAfter,
              std::count(row.text.begin(), row.text.end(), '\n') + (row.text.back() != '\n'));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Excerpt, LinesAfterTest,
    testing::Values(
        CountCase{"ShortFileWhole", Lines(20), 5, false, 0},
        CountCase{"JustTheLinesKept", Lines(301 + 10), 11, false, 0},
        CountCase{"OneLinePast", Lines(301 + 11), 11, true, 1},
        CountCase{"ThousandsPast", Lines(3000), 1, true, 3000 - 301},
        CountCase{"LastLineWithoutFeedCounts", Lines(3000, "tail"), 1, true, 3000 - 301 + 1},
        // Past the bytes read around the place: one long line, then more.
        CountCase{"PastTheBytesRead", std::string(200000, 'x') + "\n" + Lines(10), 1, true, 11}),
    [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST(LinesAfter, AFileLongerThanCountingReadsGivesAtLeast) {
  TempDir dir;
  // Lines of 8 bytes, twice as many bytes as counting reads.
  std::string text;
  const std::int64_t lines = 2 * FileExcerpt::kCountBytes / 8;
  text.reserve(static_cast<std::size_t>(lines * 8));
  for (std::int64_t k = 0; k < lines; ++k) text += "1234567\n";
  WriteFile(dir / "answer", text);
  const FileExcerpt excerpt = ReadExcerpt(dir / "answer", 0, 1);
  EXPECT_TRUE(excerpt.cutAfter);
  EXPECT_FALSE(excerpt.linesAfterExact);
  EXPECT_GE(excerpt.linesAfter, FileExcerpt::kCountBytes / 8);
  EXPECT_LT(excerpt.linesAfter, lines - FileExcerpt::kLinesAround);
}

TEST(LinesAfter, HolesAreSkippedAndCountAsALastLine) {
  TempDir dir;
  const std::string path = dir / "answer";
  const std::string text = Lines(1000);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), ssize_t(text.size()));
  ASSERT_EQ(::ftruncate(fd, 4LL << 30), 0);  // a hole of almost 4 GiB after it
  ::close(fd);
  const FileExcerpt excerpt = ReadExcerpt(path, 0, 1);
  EXPECT_TRUE(excerpt.cutAfter);
  // The lines after the 301 shown, and the hole's zero bytes as one line;
  // exact where the file system tells holes, at least that otherwise.
  EXPECT_EQ(excerpt.linesAfter, 1000 - 301 + 1);
}

}  // namespace
}  // namespace vesk
