// Python scripts as `vesk run` runs them: under the interpreter chosen with
// --python, a note when that interpreter is slow to start, and messages that
// name the script as the user knows it.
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
using ::testing::IsEmpty;
using ::testing::Not;

// Writes its input file in file mode, prints it with --stdio.
constexpr const char* kGen =
    "import random\n"
    "import sys\n"
    "line = f'{random.randint(1, 100)}\\n'\n"
    "if len(sys.argv) > 1:\n"
    "    sys.stdout.write(line)\n"
    "else:\n"
    "    open('input.txt', 'w').write(line)\n";
// Reads the number and raises.
constexpr const char* kRaises = "x = int(open('input.txt').read())\nraise ValueError('bad', x)\n";

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST(VeskPythonTest, TheInterpreterChosenRunsTheScripts) {
  struct Row {
    const char* name;
    std::vector<std::string> more;
    int status;
    std::string out;
    std::string err;  // "*": a note about the slow interpreter, once
  };
  const std::string slow = Fixture("slow_python");
  const std::string fast = Fixture("fast_python");
  const std::vector<Row> rows = {
      {"a fast interpreter: no note", {"--python", fast, "-t", "2"}, 0,
       "trials: 3\nNo difference in 3 trials\n", ""},
      {"a slow interpreter: a note, once", {"--python", slow}, 0,
       "trials: 3\nNo difference in 3 trials\n", "*"},
      // As python3 on a busy machine: one slow start is not enough for a note.
      {"an interpreter slow at its first start only: no note",
       {"--python", Fixture("slow_once_python")}, 0, "trials: 3\nNo difference in 3 trials\n", ""},
      {"a name not on PATH", {"--python", "no-such-python"}, 3, "",
       "Error:gen.py cannot be started: the interpreter no-such-python is not found on PATH\n"},
      {"a path to nothing", {"--python", "./py/python3"}, 3, "",
       "Error:gen.py cannot be started: the interpreter ./py/python3 does not exist\n"},
      {"a path to a file that is not executable", {"--python", "./notes.txt"}, 3, "",
       "Error:gen.py cannot be started: the interpreter ./notes.txt is not executable\n"},
      {"a path to a folder", {"--python", "./cases"}, 3, "",
       "Error:gen.py cannot be started: the interpreter ./cases is not a regular file\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile(dir / "gen.py", kGen);
    WriteFile(dir / "notes.txt", "words\n");
    ASSERT_EQ(::mkdir((dir / "cases").c_str(), 0755), 0);
    std::vector<std::string> args = {"run", "-g", "gen.py", "-s", Fixture("copy"),
                                     "-p", Fixture("copy"), "-n", "3"};
    args.insert(args.end(), row.more.begin(), row.more.end());
    const VeskResult result = RunVesk(args, dir.path());
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, row.out);
    if (row.err == "*") {
      EXPECT_EQ(Count(result.err, "\n"), 1u) << result.err;
      EXPECT_THAT(result.err, ::testing::StartsWith("note: " + slow + " takes "));
      EXPECT_THAT(result.err, ::testing::EndsWith(
                                  " s of CPU time just to start, more than a tenth of the time "
                                  "limit (1 s); see --python\n"));
    } else {
      EXPECT_EQ(result.err, row.err);
    }
    EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
  }
}

// The interpreter is looked for only when a script needs it.
TEST(VeskPythonTest, NoScriptNoInterpreterNeeded) {
  TempDir dir;
  const VeskResult result = RunVesk(
      FixtureRun("gen", "copy", "copy", {"-n", "2", "--python", "no-such-python"}), dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "trials: 2\nNo difference in 2 trials\n");
  EXPECT_EQ(result.err, "");
}

// A script's traceback names the script as the user named it, not a copy of
// the tool's; two scripts of one name in two roles each run as themselves.
TEST(VeskPythonTest, TracebacksNameTheUsersScript) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "gen").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "wrong").c_str(), 0755), 0);
  WriteFile(dir / "gen/sol.py", kGen);
  WriteFile(dir / "wrong/sol.py", kRaises);
  const VeskResult result =
      RunVesk({"run", "-g", "gen/sol.py", "-s", Fixture("copy"), "-p", "wrong/sol.py",
               "--runtime-errors", "--python", Fixture("fast_python")},
              dir.path());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "trials: 1\nprogram 2 exited with status 1\nProgram2 Runtime Error\n");
  EXPECT_THAT(result.err, HasSubstr("/sol.py\", line 2, in <module>"));
  EXPECT_THAT(result.err, HasSubstr("ValueError: ('bad', "));
  EXPECT_THAT(result.err, Not(HasSubstr(".exe")));
  // No copy is left: the scratch directory and the scripts' folders are gone.
  EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
}

}  // namespace
}  // namespace vesk::test
