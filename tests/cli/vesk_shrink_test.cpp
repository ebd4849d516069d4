// `vesk run --shrink`, `--validator`, `--save-cases` and `--replay` as a user
// meets them.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/vesk_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace vesk::test {
namespace {

using ::testing::IsEmpty;

// What fixture list_gen writes, and the smallest input on which
// sum_skip_neg (which leaves out negative numbers) disagrees with sum_ref.
constexpr const char* kOriginal = "8\n5 3 9 -4 7 1 -6 2\n";
constexpr const char* kShrunk = "1\n-1\n";

TEST(VeskShrinkTest, ShrunkInputAndTheLineBeforeTheOutcome) {
  struct Row {
    const char* name;
    std::vector<std::string> more;
    ::testing::Matcher<const std::string&> out;
    std::string input;
  };
  const std::vector<Row> rows = {
      {"without --shrink nothing changes", {}, "trials: 1\nDifference Data Found!\n", kOriginal},
      {"--shrink",
       {"--shrink"},
       "trials: 1\nshrunk: 20 -> 5 bytes\nDifference Data Found!\n",
       kShrunk},
      {"--shrink with -d keeps the shrunk input's answers",
       {"--shrink", "-d"},
       "trials: 1\nfirst difference: line 1, column 1: program 1 has \"-1\\n\", program 2 has "
       "\"0\\n\"\nshrunk: 20 -> 5 bytes\nDifference Data Found!\n",
       kShrunk},
      // Both lanes may finish a failing trial before the job ends.
      {"--shrink in a lane of its own",
       {"--shrink", "-j", "2"},
       ::testing::MatchesRegex("trials: [12]\nshrunk: 20 -> 5 bytes\nDifference Data Found!\n"),
       kShrunk},
      {"--validator refuses lists of fewer than 3",
       {"--shrink", "--validator", Fixture("valid_at_least_3")},
       "trials: 1\nshrunk: 20 -> 9 bytes\nDifference Data Found!\n",
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const VeskResult result =
        RunVesk(FixtureRun("list_gen", "sum_ref", "sum_skip_neg", row.more), dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.out, row.out);
    EXPECT_EQ(result.err, "");
    if (!row.input.empty()) {
      EXPECT_EQ(ReadFile(dir / "input.txt"), row.input);
    }
    const bool shrunk = row.input != kOriginal;
    EXPECT_EQ(std::filesystem::exists(dir / "input.txt.orig"), shrunk);
    if (shrunk) {
      EXPECT_EQ(ReadFile(dir / "input.txt.orig"), kOriginal);
    }
    EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
    EXPECT_THAT(ScratchNamesIn(dir.path()), IsEmpty());
  }
}

// Program 2's runtime error is a failure to shrink like any other: the
// smallest input on which it still crashes, program 1 sound.
TEST(VeskShrinkTest, ARuntimeErrorOfProgram2IsShrunk) {
  TempDir dir;
  const VeskResult result =
      RunVesk(FixtureRun("list_gen", "sum_ref", "sum_crash_neg", {"--runtime-errors", "--shrink"}),
              dir.path());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out,
            "trials: 1\nprogram 2 was ended by signal 6 (Aborted)\nshrunk: 20 -> 5 bytes\n"
            "Program2 Runtime Error\n");
  EXPECT_EQ(ReadFile(dir / "input.txt"), kShrunk);
  EXPECT_EQ(ReadFile(dir / "input.txt.orig"), kOriginal);
  EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
}

TEST(VeskShrinkTest, AMissingValidatorIsRefusedBeforeAnything) {
  TempDir dir;
  const VeskResult result = RunVesk(
      FixtureRun("list_gen", "sum_ref", "sum_skip_neg", {"--shrink", "--validator", "nothing"}),
      dir.path());
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error:The validator nothing does not exist\n");
  EXPECT_THAT(ListDir(dir.path()), IsEmpty());
}

// A validator is what the programs may be: a Python script or a C++ source
// (compiled, from the user's file, and cached) works as the fixture does; one
// the system would refuse to start stops the job before any trial, where it
// would have rejected every candidate in silence.
TEST(VeskShrinkTest, ValidatorsAsContestUsersHaveThem) {
  struct Row {
    const char* name;
    const char* file;
    const char* content;
    mode_t mode;
    int status;
    std::string out;
    std::string err;
  };
  const std::vector<Row> rows = {
      {"a Python script", "valid.py",
       "import sys\nitems = open('input.txt').read().split()[1:]\n"
       "sys.exit(0 if len(items) >= 3 else 1)\n",
       0644, 1, "trials: 1\nshrunk: 20 -> 9 bytes\nDifference Data Found!\n", ""},
      {"a C++ source", "valid.cpp",
       "#include <fstream>\nint main() { std::ifstream in(\"input.txt\"); long long n, v, k = 0;\n"
       "  in >> n; while (in >> v) ++k; return k >= 3 ? 0 : 1; }\n",
       0644, 1, "trials: 1\nshrunk: 20 -> 9 bytes\nDifference Data Found!\n", ""},
      {"a program that may not be run", "valid", "#!/bin/sh\nexit 0\n", 0644, 3, "",
       "Error:valid cannot be started: Permission denied\n"},
      // What it says of each candidate it rejects stays out of the terminal.
      {"a Python script that complains", "valid.py",
       "import sys\nitems = open('input.txt').read().split()[1:]\n"
       "if len(items) < 3: sys.exit('too few items: ' + str(len(items)))\n",
       0644, 1, "trials: 1\nshrunk: 20 -> 9 bytes\nDifference Data Found!\n", ""},
  };
  TempDir cache;
  const ScopedEnv xdg("XDG_CACHE_HOME", cache.path());
  const QuickPythonOnPath python;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile(dir / row.file, row.content);
    ASSERT_EQ(::chmod((dir / row.file).c_str(), row.mode), 0);
    const VeskResult result = RunVesk(
        FixtureRun("list_gen", "sum_ref", "sum_skip_neg", {"--shrink", "--validator", row.file}),
        dir.path());
    EXPECT_EQ(result.status, row.status);
    EXPECT_THAT(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
    EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
    EXPECT_EQ(ReadFile(dir / row.file), row.content);
  }
}

// A validator judges every input before the programs run, without --shrink
// too: one it rejects ends the job on it, kept as the input file, with the
// first line the validator printed (on standard output, else on standard
// error); a validator that fails in itself is "Validator Failed".
TEST(VeskValidatorTest, EveryInputIsJudgedBeforeThePrograms) {
  struct Row {
    const char* name;
    std::vector<std::string> more;
    int status;
    ::testing::Matcher<const std::string&> out;
  };
  const std::vector<Row> rows = {
      {"accepted, the programs run",
       {"--validator", Fixture("valid_at_least_3")},
       1,
       "trials: 1\nDifference Data Found!\n"},
      {"rejected, saying why on standard output",
       {"--validator", Fixture("valid_stdin_at_most_5")},
       2,
       "trials: 1\nvalidator: n is 8, over 5\nGenerator Invalid Input\n"},
      {"rejected by a Python script, saying why on standard error",
       {"--validator", "valid.py"},
       2,
       "trials: 1\nvalidator: n is 8, over 5\nGenerator Invalid Input\n"},
      {"rejected without a word",
       {"--validator", "quiet.py"},
       2,
       "trials: 1\nvalidator exited with status 4\nGenerator Invalid Input\n"},
      // Both lanes may finish a rejected trial before the job ends.
      {"rejected in a lane of its own",
       {"--validator", Fixture("valid_stdin_at_most_5"), "-j", "2"},
       2,
       ::testing::MatchesRegex(
           "trials: [12]\nvalidator: n is 8, over 5\nGenerator Invalid Input\n")},
      {"rejected, the case saved",
       {"--validator", Fixture("valid_stdin_at_most_5"), "--save-cases", "cases"},
       2,
       "trials: 1\nvalidator: n is 8, over 5\ncase saved: cases/1\nGenerator Invalid Input\n"},
      {"a validator that crashes",
       {"--validator", Fixture("crash")},
       2,
       "trials: 1\nvalidator was ended by signal 11 (Segmentation fault)\nValidator Failed\n"},
  };
  const QuickPythonOnPath python;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile(dir / "valid.py",
              "import sys\nn = int(sys.stdin.readline())\n"
              "if n > 5: sys.exit('n is %d, over 5' % n)\n");
    WriteFile(dir / "quiet.py", "import sys\nsys.exit(4)\n");
    const VeskResult result =
        RunVesk(FixtureRun("list_gen", "sum_ref", "sum_skip_neg", row.more), dir.path());
    EXPECT_EQ(result.status, row.status);
    EXPECT_THAT(result.out, row.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(dir / "input.txt"), kOriginal);
    // Judged before the programs ran: no answer was written.
    if (row.status == 2) {
      EXPECT_FALSE(std::filesystem::exists(dir / "output.txt"));
    }
    if (std::filesystem::exists(dir / "cases")) {
      EXPECT_EQ(ReadFile(dir / "cases/1/input"), kOriginal);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "input.txt.orig"));
    EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
    EXPECT_THAT(ScratchNamesIn(dir.path()), IsEmpty());
  }
}

// A failing job saves its case; a job on a fixed program replays it and goes
// on to random trials; a job on the wrong program again stops at the case.
TEST(VeskShrinkTest, CasesSavedThenReplayed) {
  TempDir dir;
  const VeskResult saved = RunVesk(
      FixtureRun("list_gen", "sum_ref", "sum_skip_neg", {"--shrink", "--save-cases", "cases"}),
      dir.path());
  EXPECT_EQ(saved.out,
            "trials: 1\nshrunk: 20 -> 5 bytes\ncase saved: cases/1\nDifference Data Found!\n");
  EXPECT_EQ(ReadFile(dir / "cases/1/input"), kShrunk);
  EXPECT_EQ(ReadFile(dir / "cases/1/input.orig"), kOriginal);
  EXPECT_EQ(ReadFile(dir / "cases/1/case.txt"),
            "outcome: Difference Data Found!\ngenerator: " + Fixture("list_gen") + "\nprogram 1: " +
                Fixture("sum_ref") + "\nprogram 2: " + Fixture("sum_skip_neg") + "\n");

  const VeskResult fixed =
      RunVesk(FixtureRun("gen", "sum_ref", "sum_ref",
                         {"--replay", "cases", "-n", "3", "--save-cases", "cases"}),
              dir.path());
  EXPECT_EQ(fixed.status, 0);
  EXPECT_EQ(fixed.out, "trials: 3\nNo difference in 3 trials\n");

  // The case that fails again is named, and not saved a second time, at
  // any run: shrunk again to the same input, it is still the one there.
  struct Again {
    std::vector<std::string> more;
    std::string out;
  };
  const Again runs[] = {
      {{},
       "trials: 1\nreplayed: case 1 of cases\ncase already saved: cases/1\n"
       "Difference Data Found!\n"},
      {{},
       "trials: 1\nreplayed: case 1 of cases\ncase already saved: cases/1\n"
       "Difference Data Found!\n"},
      {{"--shrink"},
       "trials: 1\nreplayed: case 1 of cases\nshrunk: 5 -> 5 bytes\ncase already saved: cases/1\n"
       "Difference Data Found!\n"},
  };
  for (const Again& run : runs) {
    std::vector<std::string> more = {"--replay", "cases", "--save-cases", "cases"};
    more.insert(more.end(), run.more.begin(), run.more.end());
    const VeskResult again =
        RunVesk(FixtureRun("gen", "sum_ref", "sum_skip_neg", more), dir.path());
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(ReadFile(dir / "input.txt"), kShrunk);
    EXPECT_EQ(ListDir(dir / "cases"), (std::vector<std::string>{"1"}));
  }
}

// A replayed case that fails carries the seed of the trial that made it,
// whatever seed this job's first trial has, into "seed:" and the report.
TEST(VeskShrinkTest, AReplayedCaseCarriesItsSeed) {
  TempDir dir;
  // Seed 3 is the first from 0 that leaves 3 by 5.
  const VeskResult saved =
      RunVesk(FixtureRun("seed_gen", "copy", "seed_differ",
                         {"--seed-arg", "--seed", "0", "--save-cases", "cases"}),
              dir.path());
  EXPECT_EQ(saved.out, "trials: 4\ncase saved: cases/1\nseed: 3\nDifference Data Found!\n");
  EXPECT_EQ(ReadFile(dir / "cases/1/seed"), "3\n");
  struct Row {
    const char* name;
    std::vector<std::string> more;
  };
  const Row rows[] = {
      {"a job with seeds of its own", {"--seed-arg", "--seed", "100"}},
      {"a job without seeds", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> more = {"--replay", "cases", "--report", "r.json"};
    more.insert(more.end(), row.more.begin(), row.more.end());
    const VeskResult replayed =
        RunVesk(FixtureRun("seed_gen", "copy", "seed_differ", more), dir.path());
    EXPECT_EQ(replayed.status, 1) << replayed.err;
    EXPECT_EQ(replayed.out,
              "trials: 1\nreplayed: case 1 of cases\nseed: 3\nDifference Data Found!\n");
    const std::string report = ReadFile(dir / "r.json");
    EXPECT_NE(report.find("\"failing_seed\": 3,"), std::string::npos) << report;
    EXPECT_NE(report.find("\"replayed: case 1 of cases\""), std::string::npos) << report;
  }
}

// The guessing game with an interactor: the failing input is shrunk, its
// case names the interactor and keeps the transcripts, and replaying it
// finds the off-by-one search again at the first trial.
TEST(VeskShrinkTest, InteractiveCaseSavedThenReplayed) {
  TempDir dir;
  const std::vector<std::string> interactor = {"--interactor", Fixture("guess_interactor")};
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), interactor.begin(), interactor.end());
    return more;
  };
  const VeskResult saved = RunVesk(FixtureRun("guess_gen", "guess_search", "guess_off_by_one",
                                              with({"-d", "--shrink", "--save-cases", "cases"})),
                                   dir.path());
  EXPECT_EQ(saved.status, 1) << saved.err;
  EXPECT_NE(saved.out.find("\nshrunk: "), std::string::npos) << saved.out;
  EXPECT_NE(saved.out.find("\ncase saved: cases/1\nDifference Data Found!\n"), std::string::npos)
      << saved.out;
  EXPECT_NE(ReadFile(dir / "cases/1/case.txt").find("\ninteractor: " + Fixture("guess_interactor")),
            std::string::npos);
  // "N N" loses the game without either number: the shrinking keeps it.
  const std::string input = ReadFile(dir / "cases/1/input");
  EXPECT_EQ(input, ReadFile(dir / "cases/1/input.orig"));
  const std::string n = input.substr(0, input.find(' '));
  EXPECT_EQ(input, n + " " + n + "\n");
  const std::string first = ReadFile(dir / "cases/1/transcript.1");
  EXPECT_EQ(first.rfind("interactor> " + n + "\n", 0), 0u) << first;
  EXPECT_NE(first.find("program> ? " + n + "\ninteractor> =\n"), std::string::npos) << first;
  EXPECT_EQ(ReadFile(dir / "cases/1/transcript.2").find("interactor> ="), std::string::npos);

  const VeskResult fixed = RunVesk(FixtureRun("guess_gen", "guess_search", "guess_search",
                                              with({"--replay", "cases", "-n", "3"})),
                                   dir.path());
  EXPECT_EQ(fixed.status, 0);
  EXPECT_EQ(fixed.out, "trials: 3\nNo difference in 3 trials\n");

  const VeskResult again = RunVesk(
      FixtureRun("guess_gen", "guess_search", "guess_off_by_one", with({"--replay", "cases"})),
      dir.path());
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out,
            "trials: 1\nthe interactor rejected program 2 with exit status 1\n"
            "replayed: case 1 of cases\nDifference Data Found!\n");
  EXPECT_EQ(ReadFile(dir / "input.txt"), input);
}

}  // namespace
}  // namespace vesk::test
