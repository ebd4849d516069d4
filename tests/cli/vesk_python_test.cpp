// Python scripts as `vesk run` runs them: under the interpreter chosen with
// --python, a note when that interpreter is slow to start, messages that
// name the script as the user knows it, and the modules beside it found.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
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

// A script in any role finds the modules beside the original, each script
// its own (two scripts' modules of one name are told apart), before those of
// the user's PYTHONPATH, which are found too.
TEST(VeskPythonTest, ScriptsFindTheModulesBesideThem) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // in the job's folder
    std::vector<std::string> args;                           // after "run"
    std::string out;
    std::string input;  // the input file the job leaves; empty: not looked at
  };
  // The generator writes what its module says.
  const std::pair<std::string, std::string> gen = {
      "gen/gen.py", "from common import LINES\nopen('input.txt', 'w').write(LINES)\n"};
  const std::pair<std::string, std::string> genCommon = {"gen/common.py",
                                                         "LINES = '1\\n2\\n3\\n4\\n5\\n'\n"};
  // Another that needs no module, for the rows of the other roles.
  const std::pair<std::string, std::string> plain = {
      "plain.py", "open('input.txt', 'w').write('1\\n2\\n3\\n4\\n5\\n')\n"};
  const std::string copy = Fixture("copy");
  const std::vector<Row> rows = {
      {"the generator",
       {gen, genCommon},
       {"-g", "gen/gen.py", "-s", copy, "-p", copy, "-n", "2"},
       "trials: 2\nNo difference in 2 trials\n",
       "1\n2\n3\n4\n5\n"},
      {"two programs, each with a module of the same name",
       {plain,
        {"one/sol.py", "from common import answer\nanswer()\n"},
        {"one/common.py",
         "def answer():\n    open('output.txt', 'w').write(open('input.txt').read())\n"},
        {"two/sol.py", "from common import reply\nreply()\n"},
        {"two/common.py",
         "def reply():\n    open('output.txt', 'w').write(open('input.txt').read())\n"}},
       {"-g", "plain.py", "-s", "one/sol.py", "-p", "two/sol.py", "-n", "2"},
       "trials: 2\nNo difference in 2 trials\n",
       ""},
      {"the checker",
       {plain,
        {"check/check.py", "import sys\nfrom common import ACCEPT\nsys.exit(ACCEPT)\n"},
        {"check/common.py", "ACCEPT = 0\n"}},
       {"-g", "plain.py", "-s", copy, "-p", copy, "--checker", "check/check.py", "-n", "2"},
       "trials: 2\nNo difference in 2 trials\n",
       ""},
      {"the interactor",
       {plain,
        {"talk/talk.py",
         "import sys\nfrom common import STEP\nx = int(open(sys.argv[1]).readline())\n"
         "print(x, flush=True)\nsys.exit(0 if int(input()) == x + STEP else 1)\n"},
        {"talk/common.py", "STEP = 1\n"},
        {"plus/plus.py", "print(int(input()) + 1)\n"}},
       {"-g", "plain.py", "-s", "plus/plus.py", "-p", "plus/plus.py", "--interactor",
        "talk/talk.py", "-n", "2"},
       "trials: 2\nNo difference in 2 trials\n",
       ""},
      {"the validator while shrinking",
       {plain,
        {"valid/valid.py",
         "import sys\nfrom common import FEWEST\n"
         "sys.exit(0 if len(open('input.txt').read().split()) >= FEWEST else 1)\n"},
        {"valid/common.py", "FEWEST = 3\n"}},
       {"-g", "plain.py", "-s", copy, "-p", Fixture("differ"), "--shrink", "--validator",
        "valid/valid.py"},
       "trials: 1\nshrunk: 10 -> 6 bytes\nDifference Data Found!\n",
       "1\n1\n0\n"},
      {"the user's modules after the script's own",
       {{"gen/gen.py",
         "from common import LINES\nfrom theirs import MORE\n"
         "open('input.txt', 'w').write(LINES + MORE)\n"},
        genCommon,
        {"lib/common.py", "LINES = 'not theirs'\n"},
        {"lib/theirs.py", "MORE = '6\\n'\n"}},
       {"-g", "gen/gen.py", "-s", copy, "-p", copy, "-n", "1"},
       "trials: 1\nNo difference in 1 trials\n",
       "1\n2\n3\n4\n5\n6\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    for (const auto& [name, content] : row.files) {
      std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
      WriteFile(dir / name, content);
    }
    const bool theirs = std::filesystem::exists(dir / "lib");
    const ScopedEnv path("PYTHONPATH", theirs ? std::optional(dir / "lib") : std::nullopt);
    std::vector<std::string> args = {"run", "--python", Fixture("fast_python")};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const VeskResult result = RunVesk(args, dir.path());
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, "");
    if (!row.input.empty()) {
      EXPECT_EQ(ReadFile(dir / "input.txt"), row.input);
    }
    EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
  }
}

}  // namespace
}  // namespace vesk::test
