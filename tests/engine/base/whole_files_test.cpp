// Files read and written whole: an executable one, and a new file that never
// replaces one that is there.
#include "engine/base/whole_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::TempDir;

TEST(WholeFilesTest, AnExecutableFileHoldsTheBytesWithMode0755) {
  struct Row {
    const char* name;
    std::optional<std::string> before;  // the file there first, with mode 0600
    std::string bytes;
  };
  // The first row gives its length of 12 to keep the NUL and the byte after it. The second would
  // show a tail of x if the old file were overwritten without being cut.
  const std::vector<Row> rows = {
      {"a fresh file", std::nullopt, std::string("#!/bin/sh\n\0\xff", 12)},
      {"a longer file replaced", std::string(5000, 'x'), "short"},
      {"emptied", "old", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string path = dir / "program";
    if (row.before) {
      test::WriteFile(path, *row.before);
      // The mode given when a file is opened applies only to one newly created, so a file already
      // there with 0600 shows whether the mode is really set.
      ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    }
    ASSERT_TRUE(WriteExecutableFile(path, row.bytes));
    EXPECT_EQ(test::ReadFile(path), row.bytes);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, which must be clear too.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
  }
}

TEST(WholeFilesTest, AnExecutableFileInAMissingFolderIsNotWritten) {
  TempDir dir;
  EXPECT_FALSE(WriteExecutableFile(dir / "missing/program", "x"));
}

TEST(WholeFilesTest, WriteNewFileHoldsTheWholeText) {
  TempDir dir;
  // Empty (a result file taken before its interactor writes it), one line,
  // and more than one read's buffer of text without a line end.
  for (const std::string& text :
       {std::string(), std::string("interactor> 5\n"), std::string((1 << 16) * 3 + 7, 'x')}) {
    // Each text needs a path of its own, because a file already there is refused; the sizes 0, 14
    // and 196615 keep the names apart.
    const std::string path = dir / ("new-" + std::to_string(text.size()));
    ASSERT_TRUE(WriteNewFile(path, text));
    // The old content must be replaced and not added to, also when the file is empty.
    std::string read = "left over";
    ASSERT_TRUE(ReadWholeFile(path, read));
    EXPECT_EQ(read, text);
  }
}

TEST(WholeFilesTest, WriteNewFileLeavesAFileThatIsThere) {
  TempDir dir;
  test::WriteFile(dir / "taken", "the user's\n");
  // Refusing is not enough: the next line checks that the user's text was not touched on the way.
  EXPECT_FALSE(WriteNewFile(dir / "taken", "the tool's\n"));
  EXPECT_EQ(test::ReadFile(dir / "taken"), "the user's\n");
  EXPECT_FALSE(WriteNewFile(dir / "no-folder/file", "text"));
}

TEST(WholeFilesTest, ReadFirstBytesReadsAtMostTheCountGiven) {
  struct Row {
    const char* name;
    std::optional<std::string> file;  // none: no file there
    std::size_t count;
    std::string expected;
  };
  std::string large;
  // Counting lines up to at least 128 KiB give text that does not repeat, so a block lost, doubled
  // or out of place would change the result.
  for (int i = 0; large.size() < (1 << 17); ++i) large += std::to_string(i) + "\n";
  const std::vector<Row> rows = {
      {"a longer file is cut", std::string("first\nsecond\n"), 5, "first"},
      {"a shorter file whole", std::string("a\0b\n", 4), 400, std::string("a\0b\n", 4)},
      {"a file of just the count", std::string("12345"), 5, "12345"},
      {"a large file cut a byte short", large, large.size() - 1, large.substr(0, large.size() - 1)},
      {"an empty file", std::string(), 400, ""},
      {"a count of nothing", std::string("text"), 0, ""},
      {"nothing there", std::nullopt, 400, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string path = dir / "file";
    if (row.file) test::WriteFile(path, *row.file);
    // A missing file gives the same empty string as an empty one, so the result alone cannot tell
    // them apart.
    EXPECT_EQ(ReadFirstBytes(path, row.count), row.expected);
  }
}

TEST(WholeFilesTest, ReadWholeFileOfNothingThereFails) {
  TempDir dir;
  std::string text;
  // Unlike ReadFirstBytes, this one reports a missing file by its return value.
  EXPECT_FALSE(ReadWholeFile(dir / "missing", text));
}

}  // namespace
}  // namespace vesk
