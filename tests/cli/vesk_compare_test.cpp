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

// Each row runs the real command on two small files and pins its exit status and its exact output.
// Positions count from 1: in "1\r\n" against "1\n" the first differing byte is the second one, so
// column 2. When one file simply ends, the message gives the end point and the bytes before it, 4
// for "1 2\n".
TEST(VeskCompareTest, SaysSameOrDifferentAndWhere) {
  struct Row {
    const char* name;
    std::string first;
    std::string second;
    std::vector<std::string> options;
    // 0 when the files agree, 1 when they differ. The tests below expect 2 for a file that cannot
    // be read and 3 for refused arguments.
    int status;
    std::string out;
  };
  // The numeric rows sit on the edges of the rules. An absolute difference equal to EPS still
  // passes: 1000 and 1000.25 with 0.25. A relative tolerance scales with file 1's number, so
  // swapping the files changes the answer: 8 against 10.5 differ by 2.5, over 0.25 * 8 = 2 but
  // under 0.25 * 10.5 = 2.625. With EPS 0 the 21-digit integers must differ although both round to
  // the same double.
  const std::vector<Row> rows = {
      {"identical", "1 2\n", "1 2\n", {}, 0, "same\n"},
      {"line ends differ", "1\r\n", "1\n", {}, 1,
       "different\n"
       R"(first difference: line 1, column 2: file 1 has "1\r\n", file 2 has "1\n")"
       "\n"},
      {"second ends first", "1 2\n3\n", "1 2\n", {}, 1,
       "different\n"
       R"(first difference: file 2 ends at line 2, column 1, after 4 bytes; file 1 has "3\n")"
       "\n"},
      {"blanks differ", "1 2 3\n", "1\n2\n3\n", {}, 1,
       "different\n"
       R"(first difference: line 1, column 2: file 1 has "1 2 3\n", file 2 has "1\n2\n3\n")"
       "\n"},
      {"blanks ignored", "1 2 3\n", "1\n2\n3\n", {"-w"}, 0, "same\n"},
      {"digits differ, blanks ignored", "1 2\n", "1\n3\n", {"-w"}, 1,
       "different\n"
       R"(first difference: token 2, line 1, column 3 (file 2: token 2, line 2, column 1): )"
       R"(file 1 has "2", file 2 has "3")"
       "\n"},
      {"Ctrl-Z ends the data", std::string("5\x1a" "junk"), "5", {}, 0, "same\n"},
      {"numbers within EPS", "1.0 2.0000001\n", "1 2\n", {"--float", "1e-6"}, 0, "same\n"},
      {"numbers outside EPS", "1.0 2.01\n", "1 2\n", {"--float", "0.001"}, 1,
       "different\n"
       R"(first difference: token 2, line 1, column 5 (file 2: token 2, line 1, column 3): )"
       R"(file 1 has "2.01", file 2 has "2")"
       "\n"},
      {"numbers, one answer shorter", "1 2", "1 2 3", {"--float", "0"}, 1,
       "different\n"
       R"(first difference: file 1 ends after 2 tokens; file 2 goes on with token 3 at line 1, )"
       R"(column 5: "3")"
       "\n"},
      {"--float with -w", "0.5\n", "0.50001", {"-w", "--float", "0.001"}, 0, "same\n"},
      {"--float 0, integers past a double's digits", "100000000000000000001\n",
       "100000000000000000002\n", {"--float", "0"}, 1,
       "different\n"
       R"(first difference: token 1, line 1, column 1: file 1 has "100000000000000000001", )"
       R"(file 2 has "100000000000000000002")"
       "\n"},
      {"--float 0, equal values and NaNs", "nan 1.0 1e2 NaN\n", "-nan 1 100 nan\n",
       {"--float", "0"}, 0, "same\n"},
      {"--float-abs within", "1000\n", "1000.25\n", {"--float-abs", "0.25"}, 0, "same\n"},
      {"--float-abs outside", "1000\n", "1000.5\n", {"--float-abs", "0.25"}, 1,
       "different\n"
       R"(first difference: token 1, line 1, column 1: file 1 has "1000", file 2 has "1000.5")"
       "\n"},
      {"--float-rel outside file 1's number", "8\n", "10.5\n", {"--float-rel", "0.25"}, 1,
       "different\n"
       R"(first difference: token 1, line 1, column 1: file 1 has "8", file 2 has "10.5")"
       "\n"},
      {"--float-rel within file 1's number", "10.5\n", "8\n", {"--float-rel", "0.25"}, 0,
       "same\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile(dir / "a.txt", row.first);
    WriteFile(dir / "b.txt", row.second);
    // The options go after the two file names, so each row also has them accepted in that place.
    std::vector<std::string> args = {"compare", "a.txt", "b.txt"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const VeskResult result = RunVesk(args, dir.path());
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, row.out);
    // A difference is a normal result: it is told on standard output, and standard error stays
    // empty.
    EXPECT_EQ(result.err, "");
  }
}

TEST(VeskCompareTest, BadToleranceIsRefused) {
  for (const char* flag : {"--float", "--float-abs", "--float-rel"}) {
    // strtod by itself would take "nan", "inf", "0x10" and "-1", and would read "1e-6x" up to the
    // x, so a plain conversion is not enough to refuse these.
    for (const char* epsilon : {"-1", "abc", "", "1e-6x", "nan", "inf", "0x10"}) {
      SCOPED_TRACE(std::string(flag) + " " + epsilon);
      TempDir dir;
      WriteFile(dir / "a.txt", "1\n");
      // The file is compared with itself, so a tolerance that was accepted or ignored would show
      // up as status 0 and "same".
      const VeskResult result = RunVesk({"compare", "a.txt", "a.txt", flag, epsilon}, dir.path());
      EXPECT_EQ(result.status, 3);
      EXPECT_EQ(result.out, "");
      EXPECT_THAT(result.err, HasSubstr(flag));
    }
  }
}

// --float, --float-abs and --float-rel are one choice: two of them are refused
// before anything runs.
TEST(VeskCompareTest, OneWayOfComparingNumbersAtATime) {
  // The run rows name no programs, and the exact message expected below shows that the clash of
  // flags is what gets reported.
  const std::vector<std::vector<std::string>> lines = {
      {"compare", "a.txt", "a.txt", "--float", "0", "--float-abs", "1"},
      {"compare", "a.txt", "a.txt", "--float-rel", "1", "--float-abs", "1"},
      {"run", "--float", "1e-6", "--float-rel", "1e-6", "-n", "1"},
      {"run", "--float-abs", "1", "--float-rel", "1", "--float", "1", "-n", "1"},
  };
  for (const auto& line : lines) {
    // The trace reads elements 3 and 5 unchecked, so a new row needs at least six words.
    SCOPED_TRACE(line[0] + " " + line[3] + " " + line[5]);
    TempDir dir;
    WriteFile(dir / "a.txt", "1\n");
    const VeskResult result = RunVesk(line, dir.path());
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error:Only one of --float, --float-abs and --float-rel may be given\n");
  }
}

TEST(VeskCompareTest, FileThatCannotBeReadIsNamed) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    const char* unreadable;
  };
  // In the last two rows a.txt is readable, so the message has to name the file at fault and not
  // just the first one.
  const std::vector<Row> rows = {
      {"first missing", {"compare", "missing.txt", "a.txt"}, "missing.txt"},
      {"second missing", {"compare", "a.txt", "gone.txt", "-w"}, "gone.txt"},
      {"a folder", {"compare", "a.txt", "folder"}, "folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile(dir / "a.txt", "1\n");
    // Asserted because without the folder its row would only repeat the missing-file case and
    // could pass for the wrong reason.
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
  // The whole output is compared, so a change of version has to be made here too.
  EXPECT_EQ(version.out, "0.01\n");

  const VeskResult help = RunVesk({"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  // Only the presence of these words is checked, which leaves the help's wording and layout free
  // to change.
  for (const char* listed : {"run", "--gen", "--std", "--prog", "--input", "--output",
                             "--time-limit", "--ignore-spaces", "--max-trials", "--quiet",
                             "compare", "FILE1", "--float", "--float-abs", "--float-rel",
                             "--version", "130"}) {
    EXPECT_THAT(help.out, HasSubstr(listed));
  }
}

}  // namespace
}  // namespace vesk::test
