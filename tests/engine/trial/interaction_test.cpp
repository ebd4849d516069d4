// Jobs of an interactive problem, the guessing game (tests/fixtures/guess.cpp),
// run by the worker and its headless host with real child programs.
#include "engine/trial/interaction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <tuple>

#include "engine/job/job_record.h"
#include "engine/process/lane_groups.h"
#include "engine/trial/conversation_difference.h"
#include "engine/trial/outcome.h"
#include "tests/support/test_support.h"
#include "tests/support/timed_job.h"

namespace vesk {
namespace {

using test::Fixture;
using test::TempDir;
using test::TimedJob;

// Short enough that a stall ends a test at once; still many watchdog ticks.
constexpr std::chrono::milliseconds kTestIdleLimit{300};

class InteractionTest : public ::testing::Test {
 protected:
  void SetUp() override { descriptorsBefore_ = test::OpenDescriptorCount(); }
  void TearDown() override {
    EXPECT_TRUE(test::NoChildProcesses()) << "a child or zombie was left behind";
    EXPECT_EQ(test::OpenDescriptorCount(), descriptorsBefore_) << "a descriptor leaked";
  }

  void UsePrograms(TimedJob& runner, const std::string& interactor, const std::string& prog1,
                   const std::string& prog2) {
    JobRecord& record = runner.Record();
    test::UseFixtures(record, Fixture("guess_gen"), prog1, prog2);
    record.programs[Role::kInteractor].copy =
        interactor.find('/') == std::string::npos ? Fixture(interactor) : interactor;
    record.limits.idle = kTestIdleLimit;
  }

  TempDir dir;

 private:
  int descriptorsBefore_ = 0;
};

struct ConversationRow {
  const char* name;
  const char* interactor;
  const char* prog1;
  const char* prog2;
  std::int32_t maxTrials;  // 0: until the job ends by itself
  Outcome outcome;         // kNone: the bound was reached
};

// GoogleTest finds this by argument type and prints the row's name in failures instead of the
// bytes of the struct.
void PrintTo(const ConversationRow& row, std::ostream* out) { *out << row.name; }

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ConversationEndTest : public InteractionTest,
                            public ::testing::WithParamInterface<ConversationRow> {};

TEST_P(ConversationEndTest, EndsWithItsOutcomeAndLeavesNothing) {
  const ConversationRow& row = GetParam();
  TimedJob runner(dir.path());
  UsePrograms(runner, row.interactor, row.prog1, row.prog2);
  runner.Record().maxTrials = row.maxTrials;
  if (std::string(row.interactor) == "spin" || std::string(row.prog2) == "spin")
    runner.Record().limits.cpuMillis = test::kSpinLimitMillis;
  runner.Start();
  ASSERT_TRUE(runner.WaitForEnd()) << "the job did not end";
  EXPECT_EQ(runner.FinalOutcome(), row.outcome);
  EXPECT_EQ(runner.Record().trialBoundReached.load(), row.outcome == Outcome::kNone);
  // No result file of the interactor stays without --details.
  EXPECT_EQ(test::ScratchNamesIn(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Guessing, ConversationEndTest,
    ::testing::Values(
        ConversationRow{"TwoCorrectSearchesAgree", "guess_interactor", "guess_search",
                        "guess_search", 30, Outcome::kNone},
        // Wired straight (no answers kept), the tool holds no reading end of
        // the interactor's output once the interactor runs.
        ConversationRow{"TheProgramAloneReadsTheInteractor", "guess_interactor_alone",
                        "guess_search", "guess_search", 5, Outcome::kNone},
        ConversationRow{"OffByOneIsFound", "guess_interactor", "guess_search", "guess_off_by_one",
                        0, Outcome::kDifference},
        ConversationRow{"WrongReferenceIsProgram1WrongAnswer", "guess_interactor",
                        "guess_off_by_one", "guess_search", 0, Outcome::kProg1WrongAnswer},
        ConversationRow{"LeavingEarlyIsRejected", "guess_interactor", "guess_search",
                        "guess_exits_early", 0, Outcome::kDifference},
        ConversationRow{"UnflushedQueryStallsProgram2", "guess_interactor", "guess_search",
                        "guess_no_flush", 0, Outcome::kProg2Idleness},
        ConversationRow{"UnflushedReferenceStallsProgram1", "guess_interactor", "guess_no_flush",
                        "guess_search", 0, Outcome::kProg1Idleness},
        ConversationRow{"SleepingProgramStalls", "guess_interactor", "guess_search", "sleep", 0,
                        Outcome::kProg2Idleness},
        ConversationRow{"SpinningProgramIsOverItsTimeLimit", "guess_interactor", "guess_search",
                        "spin", 0, Outcome::kProg2TimeLimit},
        ConversationRow{"CrashingInteractorFails", "guess_interactor_crash", "guess_search",
                        "guess_search", 0, Outcome::kInteractorFailed},
        ConversationRow{"InteractorThatCannotStartFails", "/nonexistent/interactor", "guess_search",
                        "guess_search", 0, Outcome::kInteractorFailed},
        ConversationRow{"SpinningInteractorFails", "spin", "guess_search", "guess_search", 0,
                        Outcome::kInteractorFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// A side named by a fixture, or by a shell script (a text that starts with
// "#!", FIXTURES in it standing for the fixtures' folder) written into dir.
std::string SideProgram(const TempDir& dir, const std::string& side, const std::string& name) {
  if (side.rfind("#!", 0) != 0) return side.find('/') == std::string::npos ? Fixture(side) : side;
  std::string script = side;
  const std::string fixtures = Fixture("spin").substr(0, Fixture("spin").rfind('/'));
  for (std::size_t at; (at = script.find("FIXTURES")) != std::string::npos;)
    script.replace(at, 8, fixtures);
  test::WriteFile(dir / name, script);
  EXPECT_EQ(::chmod((dir / name).c_str(), 0755), 0);
  return dir / name;
}

// Rows of jobs run two ways: with the tool relaying (answers kept) and wired
// straight, or with the lanes' cgroups and without.
struct SideRow {
  const char* name;
  const char* interactor;  // a fixture or a script, as SideProgram takes
  const char* prog1;
  const char* prog2;
  std::int32_t maxTrials;  // 0: until the job ends by itself
  Outcome outcome;         // kNone: the bound was reached
};

void PrintTo(const SideRow& row, std::ostream* out) { *out << row.name; }

// A row's name, and which of the two ways it ran.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<std::tuple<Row, bool>>& info,
                    const char* whenTrue, const char* whenFalse) {
  return std::string(std::get<0>(info.param).name) + "_" +
         (std::get<1>(info.param) ? whenTrue : whenFalse);
}

class SideRowTest : public InteractionTest,
                    public ::testing::WithParamInterface<std::tuple<SideRow, bool>> {
 protected:
  // Runs the row's job; false when it did not end.
  bool RunRow(TimedJob& runner, const SideRow& row) {
    UsePrograms(runner, SideProgram(dir, row.interactor, "interactor.sh"),
                SideProgram(dir, row.prog1, "prog1.sh"), SideProgram(dir, row.prog2, "prog2.sh"));
    runner.Record().maxTrials = row.maxTrials;
    // UsePrograms sets a one-second limit; the spinning rows end sooner.
    if (std::string(row.interactor).find("fx_spin") != std::string::npos)
      runner.Record().limits.cpuMillis = test::kSpinLimitMillis;
    runner.Start();
    return runner.WaitForEnd();
  }
};

// A program that stops reading what the interactor says while it goes on:
// the interactor's next reply ends it by SIGPIPE, which is the program's
// fault; any other end of the interactor stays its own.
class StoppedReadingTest : public SideRowTest {};

TEST_P(StoppedReadingTest, OnlyABrokenPipeIsTheProgramsFault) {
  const auto& [row, relayed] = GetParam();
  TimedJob runner(dir.path());
  runner.Record().keepAnswers = relayed;
  ASSERT_TRUE(RunRow(runner, row)) << "the job did not end";
  EXPECT_EQ(runner.FinalOutcome(), row.outcome);
  EXPECT_EQ(runner.Record().trialBoundReached.load(), row.outcome == Outcome::kNone);
}

INSTANTIATE_TEST_SUITE_P(
    Guessing, StoppedReadingTest,
    ::testing::Combine(
        ::testing::Values(
            SideRow{"Program2ThatClosesItsInputIsRejected", "guess_interactor_sigpipe",
                    "guess_search", "guess_closes_input", 0, Outcome::kDifference},
            SideRow{"Program1ThatClosesItsInputIsWrong", "guess_interactor_sigpipe",
                    "guess_closes_input", "guess_search", 0, Outcome::kProg1WrongAnswer},
            // Its right guess, asked after it closed its input, does not
            // pass: the "=" breaks the pipe, in the first trial.
            SideRow{"Program2ThatClosesItsInputBeforeTheLastReplyIsRejected",
                    "guess_interactor_sigpipe", "guess_search", "guess_closes_then_finds", 1,
                    Outcome::kDifference},
            SideRow{"ThroughAShellWithoutExecToo",
                    "#!/bin/sh\nFIXTURES/fx_guess_interactor_sigpipe \"$@\"\n", "guess_search",
                    "guess_closes_input", 0, Outcome::kDifference},
            SideRow{"InteractorThatIgnoresSigpipeRejectsItself", "guess_interactor", "guess_search",
                    "guess_closes_input", 0, Outcome::kDifference},
            SideRow{"InteractorThatCrashesAfterwardsFails", "guess_interactor_crash",
                    "guess_search", "guess_closes_input", 0, Outcome::kInteractorFailed},
            SideRow{"InteractorThatExits3AfterwardsFails",
                    "#!/bin/sh\nFIXTURES/fx_guess_interactor_sigpipe \"$@\"\nexit 3\n",
                    "guess_search", "guess_closes_input", 0, Outcome::kInteractorFailed},
            SideRow{"SigpipeWhileTheProgramStillReadsFails", "#!/bin/sh\nkill -PIPE $$\n",
                    "guess_search", "guess_search", 0, Outcome::kInteractorFailed}),
        ::testing::Bool()),
    [](const auto& info) { return RowName(info, "Relayed", "Straight"); });

// A side that is a #!/bin/sh script without exec, whose child computes (or
// spins): everything it started counts, for the stall and for the
// interactor's limit, with the lanes' cgroups and without.
class ScriptSideTest : public SideRowTest {};

TEST_P(ScriptSideTest, EverythingASideStartedCounts) {
  const auto& [row, groups] = GetParam();
  if (groups && LaneGroups::CountingCpuOnly(1)->CpuGroups() == GroupKind::kNone)
    GTEST_SKIP() << "no cgroup can be made here";
  // The child computes for twice the idle limit before its side answers.
  test::WriteFile(dir / "burn.txt", std::to_string(2 * kTestIdleLimit.count()));
  TimedJob runner(dir.path());
  runner.Record().useGroups = groups;
  ASSERT_TRUE(RunRow(runner, row)) << "the job did not end";
  EXPECT_EQ(runner.FinalOutcome(), row.outcome);
  EXPECT_EQ(runner.Record().trialBoundReached.load(), row.outcome == Outcome::kNone);
  if (row.outcome == Outcome::kInteractorFailed) {
    EXPECT_TRUE(runner.Record().failingTrial.interactor1.overLimit);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Guessing, ScriptSideTest,
    ::testing::Combine(
        ::testing::Values(
            SideRow{"InteractorWhoseChildComputesIsNotStalled",
                    "#!/bin/sh\nFIXTURES/fx_burn\nFIXTURES/fx_guess_interactor \"$@\"\n",
                    "guess_search", "guess_search", 1, Outcome::kNone},
            SideRow{"InteractorWhoseChildSpinsIsOverItsLimit", "#!/bin/sh\nFIXTURES/fx_spin\n",
                    "guess_search", "guess_search", 0, Outcome::kInteractorFailed},
            SideRow{"ProgramWhoseChildComputesIsNotStalled", "guess_interactor", "guess_search",
                    "#!/bin/sh\nFIXTURES/fx_burn\nFIXTURES/fx_guess_search\n", 1, Outcome::kNone}),
        ::testing::Bool()),
    [](const auto& info) { return RowName(info, "Groups", "NoGroups"); });

// With a checker beside the interactor: once the interactor accepted both
// conversations, the checker judges its result files as it judges answers,
// CHECKER INPUT RESULT2 RESULT1. The counting interactor writes how many
// queries found the number; checker_judge wants program 2's result to be
// program 1's.
struct CheckedRow {
  const char* name;
  const char* checker;
  const char* prog2;
  std::int32_t maxTrials;
  Outcome outcome;
  bool checkerRan;  // in the trial that ended the job
};

void PrintTo(const CheckedRow& row, std::ostream* out) { *out << row.name; }

class CheckedConversationTest : public InteractionTest,
                                public ::testing::WithParamInterface<std::tuple<CheckedRow, bool>> {
};

TEST_P(CheckedConversationTest, TheCheckerJudgesTheResultFiles) {
  const auto& [row, relayed] = GetParam();
  TimedJob runner(dir.path());
  UsePrograms(runner, "guess_interactor_counting", "guess_search", row.prog2);
  JobRecord& record = runner.Record();
  record.programs[Role::kChecker].copy = Fixture(row.checker);
  record.maxTrials = row.maxTrials;
  record.keepAnswers = relayed;
  runner.Start();
  ASSERT_TRUE(runner.WaitForEnd()) << "the job did not end";
  EXPECT_EQ(runner.FinalOutcome(), row.outcome);
  EXPECT_EQ(record.trialBoundReached.load(), row.outcome == Outcome::kNone);
  if (row.outcome != Outcome::kNone) {
    EXPECT_EQ(record.failingTrial.checker.ran, row.checkerRan);
  }
  // A rejection keeps the result files and transcripts, with details.
  const bool kept = relayed && row.outcome == Outcome::kDifference;
  EXPECT_EQ(record.keptTranscripts[0].empty(), !kept);
  EXPECT_EQ(record.keptAnswers[0].empty(), !kept);
  if (row.prog2 == std::string("guess_asks_twice")) {
    // Program 1's result is the one expected, program 2's the one found:
    // one query more.
    const std::string& line = record.failingTrial.checkerLine;
    const std::string expected = "wrong answer: line 1: expected found in ";
    ASSERT_EQ(line.rfind(expected, 0), 0u) << line;
    const int queries = std::stoi(line.substr(expected.size()));
    EXPECT_EQ(line, expected + std::to_string(queries) + " queries, found found in " +
                        std::to_string(queries + 1) + " queries");
    if (kept) {
      EXPECT_EQ(test::ReadFile(dir / "output.txt.1"),
                "found in " + std::to_string(queries) + " queries\n");
      EXPECT_EQ(test::ReadFile(dir / "output.txt.2"),
                "found in " + std::to_string(queries + 1) + " queries\n");
    }
  }
  EXPECT_EQ(test::ScratchNamesIn(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Guessing, CheckedConversationTest,
    ::testing::Combine(
        ::testing::Values(CheckedRow{"SameResultsAreAccepted", "checker_judge", "guess_search", 10,
                                     Outcome::kNone, true},
                          CheckedRow{"OneQueryMoreIsADifference", "checker_judge",
                                     "guess_asks_twice", 0, Outcome::kDifference, true},
                          CheckedRow{"PresentationErrorIsADifference", "checker_pe", "guess_search",
                                     0, Outcome::kDifference, true},
                          CheckedRow{"NoVerdictIsTheCheckersFailure", "checker_exit3",
                                     "guess_search", 0, Outcome::kCheckerFailed, true},
                          CheckedRow{"TheInteractorsRejectionComesFirst", "checker_judge",
                                     "guess_exits_early", 0, Outcome::kDifference, false}),
        ::testing::Bool()),
    [](const auto& info) { return RowName(info, "Relayed", "Straight"); });

TEST_F(InteractionTest, DetailsKeepResultFilesAndTranscriptsOfARejection) {
  TimedJob runner(dir.path());
  UsePrograms(runner, "guess_interactor", "guess_search", "guess_off_by_one");
  // Set before Start, since it decides whether answers and transcripts outlive the trial.
  runner.Record().keepAnswers = true;
  runner.Start();
  ASSERT_TRUE(runner.WaitForEnd());
  ASSERT_EQ(runner.FinalOutcome(), Outcome::kDifference);
  const JobRecord& record = runner.Record();
  EXPECT_EQ(record.keptAnswers[0], "output.txt.1");
  EXPECT_EQ(record.keptAnswers[1], "output.txt.2");
  EXPECT_EQ(test::ReadFile(dir / "output.txt.1"), "found\n");
  EXPECT_EQ(test::ReadFile(dir / "output.txt.2"), "the program left without finding the number\n");
  ASSERT_EQ(record.keptTranscripts[0], "output.txt.1.transcript");
  ASSERT_EQ(record.keptTranscripts[1], "output.txt.2.transcript");
  // The hidden number is N itself, which program 1 finds and program 2
  // never asks for.
  const std::string input = test::ReadFile(dir / "input.txt");
  // The input's first number, up to the first space; the checks below build the expected
  // transcript lines from it.
  const std::string n = input.substr(0, input.find(' '));
  const std::string first = test::ReadFile(dir / "output.txt.1.transcript");
  const std::string second = test::ReadFile(dir / "output.txt.2.transcript");
  // rfind limited to position 0 matches only at the very start, so the interactor's first line
  // must be N.
  EXPECT_EQ(first.rfind("interactor> " + n + "\n", 0), 0u) << first;
  // The query for N and the reply "=" must stand on neighbouring lines, which shows that the
  // transcript keeps both sides in the order they spoke.
  EXPECT_NE(first.find("program> ? " + n + "\ninteractor> =\n"), std::string::npos) << first;
  EXPECT_EQ(second.find("interactor> ="), std::string::npos) << second;
  const std::string difference =
      FirstConversationDifference(dir / record.keptTranscripts[0], dir / record.keptTranscripts[1]);
  EXPECT_NE(difference.find("the conversations first differ at line"), std::string::npos)
      << difference;
  // Nothing else of the trials stays.
  EXPECT_EQ(test::ScratchNamesIn(dir.path()), std::vector<std::string>{});
}

TEST_F(InteractionTest, GeneratorThatLeavesNoInputIsNotTheInteractorsFailure) {
  TimedJob runner(dir.path());
  UsePrograms(runner, "guess_interactor", "guess_search", "guess_search");
  runner.Record().programs[Role::kGenerator].copy = Fixture("silent");
  runner.Start();
  ASSERT_TRUE(runner.WaitForEnd());
  EXPECT_EQ(runner.FinalOutcome(), Outcome::kGenNoOutput);
  EXPECT_FALSE(runner.Record().failingTrial.interactor1.ran);
}

TEST_F(InteractionTest, HaltMidConversationLeavesNothing) {
  TimedJob runner(dir.path());
  // A stall that would take a minute to be found: only the halt ends it.
  UsePrograms(runner, "guess_interactor", "guess_search", "guess_no_flush");
  runner.Record().limits.idle = std::chrono::minutes(1);
  runner.Record().keepAnswers = true;  // the relay's descriptors too
  runner.Start();
  ASSERT_TRUE(runner.WaitForStatus("Running Program 2"));
  runner.Halt();
  ASSERT_TRUE(runner.WaitForEnd());
  EXPECT_EQ(runner.FinalOutcome(), Outcome::kAborted);
  EXPECT_EQ(test::ScratchNamesIn(dir.path()), std::vector<std::string>{});
  EXPECT_TRUE(runner.Record().keptTranscripts[0].empty());
}

}  // namespace
}  // namespace vesk
