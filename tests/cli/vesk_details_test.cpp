// `vesk run` saying more about the trial that ended the job: --details
// (kept answers, where they first differ, programs that ended abnormally),
// --float and --checker. The real binary on fixture programs, each case in a
// fresh working directory.
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/vesk_process.h"
#include "tests/support/test_support.h"

namespace vesk::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Matcher;
using ::testing::StartsWith;

constexpr const char* kLinesA = "10\n11\n12\n";  // fixture lines_a's answer
constexpr const char* kLinesB = "10\n11\n13\n";  // fixture lines_b's answer

// A job whose generator is the fixture "gen".
std::vector<std::string> Job(const std::string& prog1, const std::string& prog2,
                             std::vector<std::string> more = {}) {
  return FixtureRun("gen", prog1, prog2, std::move(more));
}

// getline drops the line ends, so text with and without a final newline gives the same list, and
// empty text gives an empty one. Checks made through this cannot notice a missing last newline.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// F_OK asks only whether the path resolves, so a directory counts as well and a dangling symbolic
// link does not.
bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// What output.txt.1 and .2 hold afterwards.
enum class Kept {
  kNone,   // neither exists
  kLines,  // lines_a's and lines_b's answers
  // Only existence is checked for this value, for rows whose answers are not those of lines_a and
  // lines_b.
  kSome,   // both exist
};

// One job and what it must leave. A plain string in out becomes an exact match for its line;
// StartsWith is for lines whose end is not fixed.
struct Row {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::vector<Matcher<std::string>> out;  // standard output, line by line
  Kept kept;
  // Rows that leave this out expect no renamed answer to remain.
  std::size_t answersLeft = 0;  // renamed answers (seven-digit names) left afterwards
};

void Check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const VeskResult result = RunVesk(row.args, dir.path());
    EXPECT_EQ(result.status, row.status);
    // The number and order of lines must match too, so an unexpected extra line fails the row.
    // Standard error is printed with the failure to help explain it.
    EXPECT_THAT(Lines(result.out), ElementsAreArray(row.out)) << result.err;
    // The two kept files come as a pair: a row with only one of them present fails here or on the
    // next line.
    EXPECT_EQ(Exists(dir / "output.txt.1"), row.kept != Kept::kNone);
    EXPECT_EQ(Exists(dir / "output.txt.2"), row.kept != Kept::kNone);
    if (row.kept == Kept::kLines) {
      EXPECT_EQ(ReadFile(dir / "output.txt.1"), kLinesA);
      EXPECT_EQ(ReadFile(dir / "output.txt.2"), kLinesB);
    }
    // No scratch directory; no renamed answer or checker's output but those
    // the classic job leaves.
    EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
    EXPECT_EQ(ScratchNamesIn(dir.path()).size(), row.answersLeft);
  }
}

TEST(VeskDetailsTest, DetailsSayWhereTheAnswersDifferAndHowProgramsEnded) {
  const std::string exact =
      R"(first difference: line 3, column 2: program 1 has "12\n", program 2 has "13\n")";
  Check({
      {"exact", Job("lines_a", "lines_b", {"-d"}), 1,
       {"trials: 1", exact, "Difference Data Found!"}, Kept::kLines},
      {"two lanes", Job("lines_a", "lines_b", {"--details", "-j", "2"}), 1,
       {StartsWith("trials: "), exact, "Difference Data Found!"}, Kept::kLines},
      {"blanks ignored", Job("lines_a", "lines_b", {"-d", "-w"}), 1,
       {"trials: 1",
        R"(first difference: token 3, line 3, column 2: program 1 has "12", program 2 has "13")",
        "Difference Data Found!"},
       Kept::kLines},
      {"without --details", Job("lines_a", "lines_b"), 1,
       {"trials: 1", "Difference Data Found!"}, Kept::kNone},
      {"program 1 ended by a signal", Job("crash_after_output", "lines_b", {"-d"}), 1,
       {"trials: 1", StartsWith("first difference: line 1, column "),
        "program 1 was ended by signal 6 (Aborted)", "Difference Data Found!"},
       Kept::kSome},
      {"program 1 exited with a status", Job("exit3", "lines_b", {"-d"}), 1,
       {"trials: 1", StartsWith("first difference: line 1, column "),
        "program 1 exited with status 3", "Difference Data Found!"},
       Kept::kSome},
      {"program 2 crashed without output", Job("lines_a", "crash", {"-d"}), 2,
       {"trials: 1", "program 2 was ended by signal 11 (Segmentation fault)",
        "Program2 Has no Output"},
       Kept::kNone, 0},
  });
}

TEST(VeskDetailsTest, FloatComparesNumbersWithinTheTolerance) {
  Check({
      {"within", Job("float_a", "float_b", {"--float", "1e-6", "-n", "2"}), 0,
       {"trials: 2", "No difference in 2 trials"}, Kept::kNone},
      {"beyond", Job("float_a", "float_b", {"--float", "1e-9", "-d"}), 1,
       {"trials: 1",
        R"(first difference: token 2, line 1, column 3: program 1 has "0.5", program 2 has "0.5000001")",
        "Difference Data Found!"},
       Kept::kSome},
      {"exact without it", Job("float_a", "float_b"), 1,
       {"trials: 1", "Difference Data Found!"}, Kept::kNone},
      // 1e-7 apart: within 1.5e-7 absolutely, but not within 1.5e-7 times
      // 0.5, program 1's number.
      {"either way", Job("float_a", "float_b", {"--float", "1.5e-7", "-n", "2"}), 0,
       {"trials: 2", "No difference in 2 trials"}, Kept::kNone},
      {"absolute only", Job("float_a", "float_b", {"--float-abs", "1.5e-7", "-n", "2"}), 0,
       {"trials: 2", "No difference in 2 trials"}, Kept::kNone},
      {"relative only", Job("float_a", "float_b", {"--float-rel", "1.5e-7", "-d"}), 1,
       {"trials: 1",
        R"(first difference: token 2, line 1, column 3: program 1 has "0.5", program 2 has "0.5000001")",
        "Difference Data Found!"},
       Kept::kSome},
  });
}

TEST(VeskDetailsTest, CheckersVerdictDecidesTheTrial) {
  // Uses lines_a and lines_b throughout, whose answers differ, so a job that ends without a
  // difference shows that the checker has replaced the built-in comparison.
  const auto checked = [](const char* checker, std::vector<std::string> more = {}) {
    std::vector<std::string> args = Job("lines_a", "lines_b", {"--checker", Fixture(checker)});
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // Checker status 0 accepts the trial, and 1 and 2 both count as a difference, giving status 1.
  // Status 3, a signal or running over the limit is no verdict: vesk ends with 2, and the answers
  // are not kept even where -d is given. The checker's own message is passed on after "checker: ".
  Check({
      {"0 accepts different answers", checked("silent", {"-n", "2"}), 0,
       {"trials: 2", "No difference in 2 trials"}, Kept::kNone},
      {"1 is a wrong answer", checked("checker_judge"), 1,
       {"trials: 1", "checker: wrong answer: line 3: expected 12, found 13",
        "Difference Data Found!"},
       Kept::kNone},
      {"1 keeps the answers with --details", checked("checker_judge", {"-d"}), 1,
       {"trials: 1", "checker: wrong answer: line 3: expected 12, found 13",
        "Difference Data Found!"},
       Kept::kLines},
      {"2 is a presentation error", checked("checker_pe"), 1,
       {"trials: 1", "checker: presentation error: extra blank", "Difference Data Found!"},
       Kept::kNone},
      {"3 is no verdict", checked("checker_exit3", {"-d"}), 2,
       {"trials: 1", "checker exited with status 3", "checker: cannot judge", "Checker Failed"},
       Kept::kNone},
      {"a crash is no verdict", checked("crash"), 2,
       {"trials: 1", "checker was ended by signal 11 (Segmentation fault)", "Checker Failed"},
       Kept::kNone},
      {"spinning past the limit", checked("spin", {"-t", "1"}), 2,
       {"trials: 1", "checker went over its time limit", "Checker Failed"}, Kept::kNone},
  });
}

// The guessing game (tests/fixtures/guess.cpp): the interactor's verdict
// decides, and with -d its result files and the transcripts are kept.
TEST(VeskDetailsTest, InteractorsVerdictDecidesTheTrial) {
  const auto game = [](const char* prog1, const char* prog2, const char* interactor,
                       std::vector<std::string> more = {}) {
    std::vector<std::string> args =
        FixtureRun("guess_gen", prog1, prog2, {"--interactor", Fixture(interactor)});
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  Check({
      {"two correct searches agree", game("guess_search", "guess_search", "guess_interactor",
                                          {"-n", "5"}),
       0, {"trials: 5", "No difference in 5 trials"}, Kept::kNone},
      {"the off-by-one search is found",
       game("guess_search", "guess_off_by_one", "guess_interactor", {"-d"}), 1,
       {StartsWith("trials: "), "the interactor rejected program 2 with exit status 1",
        "transcripts kept: output.txt.1.transcript, output.txt.2.transcript",
        StartsWith("the conversations first differ at line "), "Difference Data Found!"},
       Kept::kSome},
      {"a wrong reference", game("guess_off_by_one", "guess_search", "guess_interactor"), 2,
       {StartsWith("trials: "), "the interactor rejected program 1 with exit status 1",
        "Program1 Wrong Answer"},
       Kept::kNone},
      {"a crashing interactor",
       game("guess_search", "guess_search", "guess_interactor_crash"), 2,
       {"trials: 1", "the interactor was ended by signal 6 (Aborted)", "Interactor Failed"},
       Kept::kNone},
      {"a program that closes its input",
       game("guess_search", "guess_closes_input", "guess_interactor_sigpipe"), 1,
       {"trials: 1",
        "the interactor rejected program 2, which had stopped reading: the interactor was ended "
        "by signal 13 (Broken pipe)",
        "Difference Data Found!"},
       Kept::kNone},
      {"a checker of the result files",
       game("guess_search", "guess_asks_twice", "guess_interactor_counting",
            {"--checker", Fixture("checker_judge")}),
       1,
       {StartsWith("trials: "), StartsWith("checker: wrong answer: line 1: expected found in "),
        "Difference Data Found!"},
       Kept::kNone},
  });
}

// What the interactor says on standard error while it accepts stays out of
// the terminal, as a checker's does; what it says rejecting is passed on.
// Once testlib's "ok ..." line came for every accepted conversation.
TEST(VeskDetailsTest, AnInteractorsWordOnAcceptingStaysOutOfTheTerminal) {
  // The off-by-one search fails only on some inputs: it runs until it does.
  const struct {
    const char* program2;
    const char* trials;
    int status;
    bool said;  // its word reaches vesk's standard error
  } rows[] = {{"guess_search", "3", 0, false}, {"guess_off_by_one", "0", 1, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.program2);
    TempDir dir;
    std::vector<std::string> args = FixtureRun(
        "guess_gen", "guess_search", row.program2,
        {"--interactor", Fixture("guess_interactor_says"), "-q"});
    if (std::string(row.trials) != "0") args.insert(args.end(), {"-n", row.trials});
    const VeskResult result = RunVesk(args, dir.path());
    EXPECT_EQ(result.status, row.status);
    EXPECT_THAT(result.err, Not(HasSubstr("ok found")));
    EXPECT_EQ(result.err.find("wrong answer") != std::string::npos, row.said) << result.err;
  }
}

// With -d the failing trial's answers and transcripts are moved beside the
// output file, and the failing input is brought home under the input name:
// an input named like one of those was once replaced by the transcript, the
// failing case lost. Such a job is refused before anything is made.
TEST(VeskDetailsTest, InputNamedLikeAKeptFileIsRefused) {
  const struct {
    const char* input;
    std::string message;
  } rows[] = {
      {"output.txt.1",
       "Error:The input file output.txt.1 is also the kept answer of program 1 (output.txt.1)"},
      {"output.txt.1.transcript",
       "Error:The input file output.txt.1.transcript is also the kept transcript of program 1 "
       "(output.txt.1.transcript)"},
      {"output.txt.2.transcript",
       "Error:The input file output.txt.2.transcript is also the kept transcript of program 2 "
       "(output.txt.2.transcript)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    TempDir dir;
    // The off-by-one search never asks for N itself: "5 5" fails it at once.
    WriteFile(dir / "gen", std::string("#!/bin/sh\necho '5 5' > ") + row.input + "\n");
    ASSERT_EQ(::chmod((dir / "gen").c_str(), 0755), 0);
    const std::vector<std::string> before = ListDir(dir.path());
    const VeskResult result =
        RunVesk({"run", "-g", "gen", "-s", Fixture("guess_search"), "-p",
                 Fixture("guess_off_by_one"), "--interactor", Fixture("guess_interactor"), "-d",
                 "-i", row.input},
                dir.path());
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, row.message + "\n");
    EXPECT_EQ(ListDir(dir.path()), before);
  }
}

TEST(VeskDetailsTest, ToleranceWithAnInteractorIsRefused) {
  TempDir dir;
  const VeskResult result = RunVesk(
      FixtureRun("guess_gen", "guess_search", "guess_search",
                 {"--interactor", Fixture("guess_interactor"), "--float", "1e-6"}),
      dir.path());
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "Error:With an interactor there are no answers to compare as numbers within EPS "
            "(--float): the interactor judges each conversation, and a checker may judge its "
            "result files\n");
  EXPECT_THAT(ListDir(dir.path()), IsEmpty());
}

TEST(VeskDetailsTest, MissingCheckerStopsTheJobBeforeAnythingIsMade) {
  TempDir dir;
  // The name is passed as it stands, without Fixture, so that no such file is found. Status 3 is
  // the one for a job that never started, unlike 2 for a checker that ran and failed.
  const VeskResult result =
      RunVesk(Job("lines_a", "lines_b", {"--checker", "no_such_checker"}), dir.path());
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error:File Not Exists: the checker (no_such_checker)\n");
  // The empty directory shows that the checker is looked for before any scratch directory or input
  // is made.
  EXPECT_THAT(ListDir(dir.path()), IsEmpty());
}

}  // namespace
}  // namespace vesk::test
