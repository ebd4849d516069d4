// `vesk compare`, `vesk --version` and `vesk --help` as a user meets them.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/vesk_process.h"
#include "tests/support/test_support.h"

namespace vesk::test {
namespace {

using ::testing::HasSubstr;

TEST(VeskCompareTest, SaysSameOrDifferentInBothModes) {
  struct Row {
    const char* name;
    std::string first;
    std::string second;
    bool ignoreSpaces;
    int status;
    const char* out;
  };
  const std::vector<Row> rows = {
      {"identical", "1 2\n", "1 2\n", false, 0, "same\n"},
      {"line ends differ", "1\r\n", "1\n", false, 1, "different\n"},
      {"blanks differ", "1 2 3\n", "1\n2\n3\n", false, 1, "different\n"},
      {"blanks ignored", "1 2 3\n", "1\n2\n3\n", true, 0, "same\n"},
      {"digits differ, blanks ignored", "1 2\n", "1 3\n", true, 1, "different\n"},
      {"Ctrl-Z ends the data", std::string("5\x1a" "junk"), "5", false, 0, "same\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile(dir / "a.txt", row.first);
    WriteFile(dir / "b.txt", row.second);
    std::vector<std::string> args = {"compare", "a.txt", "b.txt"};
    if (row.ignoreSpaces) args.push_back("-w");
    const VeskResult result = RunVesk(args, dir.path());
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, "");
  }
}

TEST(VeskCompareTest, FileThatCannotBeReadIsNamed) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    const char* unreadable;
  };
  const std::vector<Row> rows = {
      {"first missing", {"compare", "missing.txt", "a.txt"}, "missing.txt"},
      {"second missing", {"compare", "a.txt", "gone.txt", "-w"}, "gone.txt"},
      {"a folder", {"compare", "a.txt", "folder"}, "folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile(dir / "a.txt", "1\n");
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    const VeskResult result = RunVesk(row.args, dir.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, HasSubstr(row.unreadable));
  }
}

TEST(VeskCommandLineTest, VersionAndHelp) {
  TempDir dir;
  const VeskResult version = RunVesk({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "0.01\n");

  const VeskResult help = RunVesk({"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  for (const char* listed : {"run", "--gen", "--std", "--prog", "--input", "--output",
                             "--time-limit", "--ignore-spaces", "--max-trials", "--quiet",
                             "compare", "FILE1", "--version", "130"}) {
    EXPECT_THAT(help.out, HasSubstr(listed));
  }
}

}  // namespace
}  // namespace vesk::test
