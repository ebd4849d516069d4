// Files read and written whole: a new file never replaces one that is there.
#include "engine/base/whole_files.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::TempDir;

TEST(WholeFilesTest, WriteNewFileHoldsTheWholeText) {
  TempDir dir;
  // Empty (a result file taken before its interactor writes it), one line,
  // and more than one read's buffer of text without a line end.
  for (const std::string& text :
       {std::string(), std::string("interactor> 5\n"), std::string((1 << 16) * 3 + 7, 'x')}) {
    const std::string path = dir / ("new-" + std::to_string(text.size()));
    ASSERT_TRUE(WriteNewFile(path, text));
    std::string read = "left over";
    ASSERT_TRUE(ReadWholeFile(path, read));
    EXPECT_EQ(read, text);
  }
}

TEST(WholeFilesTest, WriteNewFileLeavesAFileThatIsThere) {
  TempDir dir;
  test::WriteFile(dir / "taken", "the user's\n");
  EXPECT_FALSE(WriteNewFile(dir / "taken", "the tool's\n"));
  EXPECT_EQ(test::ReadFile(dir / "taken"), "the user's\n");
  EXPECT_FALSE(WriteNewFile(dir / "no-folder/file", "text"));
}

TEST(WholeFilesTest, ReadWholeFileOfNothingThereFails) {
  TempDir dir;
  std::string text;
  EXPECT_FALSE(ReadWholeFile(dir / "missing", text));
}

}  // namespace
}  // namespace vesk
