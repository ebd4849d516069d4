// `vesk run` with limits, seeds and the programs' costs, as a user meets them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/vesk_process.h"
#include "tests/support/test_support.h"

namespace vesk::test {
namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Newlines are dropped and a final one adds no empty line: "trials: 2\nseed: 103\n" gives two
// entries. Blank lines in between are kept, and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(VeskLimitsTest, EachLimitEndsTheJobWithItsOwnOutcome) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    // Split at the first '=': "burn.txt=1010" writes 1010, without a newline, to burn.txt. Null
    // writes no file.
    const char* file;  // written in the working directory first: NAME=TEXT
    std::string out;
  };
  // The program that breaks the limit stands second in the memory, CPU and output rows but first
  // in the wall time row, so the outcome must name the right one of the two.
  const std::vector<Row> rows = {
      {"memory", FixtureRun("gen", "copy", "touch", {"--memory", "64"}), "touch.txt=300",
       "trials: 1\nProgram2 Memory Limit Exceed\n"},
      {"wall time", FixtureRun("gen", "sleep", "copy", {"--wall", "1"}), nullptr,
       "trials: 1\nProgram1 Wall Time Exceed\n"},
      {"CPU time judged at reaping", FixtureRun("gen", "copy", "burn"), "burn.txt=1010",
       "trials: 1\nProgram2 Timelimit Exceed\n"},
      {"output", FixtureRun("print_gen", "cat", "print_big", {"--stdio", "--output-limit", "1"}),
       "big.txt=3", "trials: 1\nProgram2 Output Limit Exceed\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    if (row.file != nullptr) {
      const std::string file = row.file;
      WriteFile(dir / file.substr(0, file.find('=')), file.substr(file.find('=') + 1));
    }
    const VeskResult result = RunVesk(row.args, dir.path());
    // A limit has a status of its own, apart from 1 for a difference and 3 for refused options.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, "");
    EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
  }
}

TEST(VeskLimitsTest, BadLimitAndSeedOptionsAreRefused) {
  // Apart from the options in braces, each line is the same run of gen, copy and copy, so the
  // refusal can be put down to those options alone.
  const std::vector<std::vector<std::string>> lines = {
      FixtureRun("gen", "copy", "copy", {"--memory", "0"}),
      FixtureRun("gen", "copy", "copy", {"--wall", "-1"}),
      FixtureRun("gen", "copy", "copy", {"--output-limit", "-1"}),
      FixtureRun("gen", "copy", "copy", {"--output-limit", "1048577"}),
      FixtureRun("gen", "copy", "copy", {"--seed", "5"}),  // without --seed-arg
      FixtureRun("gen", "copy", "copy", {"--seed-arg", "--seed", "x"}),
  };
  for (const auto& args : lines) {
    TempDir dir;
    const VeskResult result = RunVesk(args, dir.path());
    EXPECT_EQ(result.status, 3) << args.back();
    EXPECT_EQ(result.out, "");
    // Not even an input file or a scratch directory may appear: options are to be refused before
    // the job writes in the folder.
    EXPECT_THAT(ListDir(dir.path()), IsEmpty());
  }
}

// A failing trial found with one lane or two is run again alone from the
// seed that vesk printed, and fails the same way on the same input.
class VeskSeedTest : public ::testing::TestWithParam<const char*> {};

TEST_P(VeskSeedTest, TheSeedPrintedRepeatsTheFailingTrial) {
  TempDir dir;
  const VeskResult found = RunVesk(FixtureRun("seed_gen", "copy", "seed_differ",
                                              {"--seed-arg", "--seed", "100", "-j", GetParam()}),
                                   dir.path());
  ASSERT_EQ(found.status, 1) << found.err;
  const std::vector<std::string> lines = Lines(found.out);
  // Fatal, like the check of the seed line below, because the code after it indexes these lines
  // and std::stoull throws on text that is no number.
  ASSERT_EQ(lines.size(), 3U) << found.out;
  EXPECT_THAT(lines[0], StartsWith("trials: "));
  ASSERT_THAT(lines[1], MatchesRegex("seed: [0-9]+"));
  EXPECT_EQ(lines[2], "Difference Data Found!");
  // Skips the six characters of "seed: ", so "seed: 103" gives "103".
  const std::string seed = lines[1].substr(6);
  // Only the remainder is checked, 103 % 5 being 3 for instance, and the trial count above is left
  // open, so the test does not depend on which failing seed is reported.
  EXPECT_EQ(std::stoull(seed) % 5, 3U) << "only such seeds fail";
  const std::string input = ReadFile(dir / "input.txt");
  // The generator writes its seed as the input, which ties the saved file to the seed printed.
  EXPECT_EQ(input, seed + "\n");

  // A fresh folder, so the input.txt compared below can only come from the second job.
  TempDir again;
  const VeskResult repeated = RunVesk(
      FixtureRun("seed_gen", "copy", "seed_differ", {"--seed-arg", "--seed", seed, "-n", "1"}),
      again.path());
  EXPECT_EQ(repeated.status, 1);
  // With one trial allowed, the value of --seed must itself be the first trial's seed, with no
  // offset.
  EXPECT_EQ(repeated.out, "trials: 1\nseed: " + seed + "\nDifference Data Found!\n");
  EXPECT_EQ(ReadFile(again / "input.txt"), input);
}

// Text and not numbers, since the value is passed on as the argument of -j.
INSTANTIATE_TEST_SUITE_P(Lanes, VeskSeedTest, ::testing::Values("1", "2"));

TEST(VeskLimitsTest, WithoutSeedArgTheGeneratorGetsNoArgumentAndNoSeedIsPrinted) {
  TempDir dir;
  const VeskResult result = RunVesk(FixtureRun("seed_gen", "copy", "differ"), dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "trials: 1\nDifference Data Found!\n");
  // The generator writes this text when it is given no argument, so the file shows what it
  // received.
  EXPECT_EQ(ReadFile(dir / "input.txt"), "no seed\n");
}

TEST(VeskLimitsTest, StatsGiveEachProgramsCostBeforeTheLastLine) {
  TempDir dir;
  WriteFile(dir / "burn.txt", "100");
  const VeskResult result =
      RunVesk(FixtureRun("gen", "copy", "burn", {"-n", "2", "--stats"}), dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const std::string number = "[0-9]+";
  const std::string mean = "[0-9]+\\.[0-9][0-9]";
  // MatchesRegex has to match the whole line, as in "stats: program1 runs=2 max_cpu_ms=1
  // mean_cpu_ms=0.50 max_memory_kib=1500". CPU times may be 0 for a quick program, but memory must
  // start with a digit from 1 to 9 and so cannot be 0.
  const auto stats = [&](const std::string& program) {
    return MatchesRegex("stats: " + program + " runs=2 max_cpu_ms=" + number +
                        " mean_cpu_ms=" + mean + " max_memory_kib=[1-9][0-9]*");
  };
  // ElementsAre fixes the number of lines as well as their order, so a further line of output
  // would fail here.
  EXPECT_THAT(Lines(result.out), ElementsAre("trials: 2", stats("generator"), stats("program1"),
                                             stats("program2"), "No difference in 2 trials"));
  // Unanchored at its end, the pattern accepts any maximum of three digits or more: 100 and 1040
  // pass, 99 does not.
  EXPECT_THAT(result.out, ContainsRegex("program2 runs=2 max_cpu_ms=[1-9][0-9][0-9]"))
      << "program 2 burns 100 ms of CPU time in each run";
}

}  // namespace
}  // namespace vesk::test
