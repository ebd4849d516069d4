// Programs named by commands: the generator's arguments, drawn anew each
// trial from its seed, told with the failing trial, repeated from the seed,
// the same in every lane, and kept with a saved case.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/vesk_process.h"
#include "tests/support/test_support.h"

namespace vesk::test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A job of args_gen (its input is its arguments, a .txt file's first line
// for its name) and second_differ (fails when the input's second word
// leaves 3 when divided by 5) with the generator's arguments given.
std::vector<std::string> CommandRun(const std::string& arguments, std::vector<std::string> more) {
  std::vector<std::string> args = {"run", "-g", Fixture("args_gen") + " " + arguments,
                                   "-s",  Fixture("copy"), "-p", Fixture("second_differ")};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The failing trial's lines: the generator's command as run and its seed.
struct FoundTrial {
  std::string command;  // after "generator command: "
  std::string seed;
};

FoundTrial ExpectFound(const VeskResult& result) {
  EXPECT_EQ(result.status, 1) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  FoundTrial found;
  if (lines.size() < 3) {
    ADD_FAILURE() << result.out;
    return found;
  }
  const std::string& command = lines[lines.size() - 3];
  const std::string& seed = lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "Difference Data Found!");
  EXPECT_THAT(command, ::testing::StartsWith("generator command: ")) << result.out;
  EXPECT_THAT(seed, MatchesRegex("seed: [0-9]+")) << result.out;
  if (command.size() > 19) found.command = command.substr(19);
  if (seed.size() > 6) found.seed = seed.substr(6);
  return found;
}

// With one lane, the words beside the job; with four, a file beside it
// that every lane's generator reaches from its lane's folder.
struct CommandRow {
  const char* lanes;
  const char* first;     // the generator's first argument
  const char* inInput;   // what the input holds for it
};

class VeskCommandTest : public ::testing::TestWithParam<CommandRow> {};

TEST_P(VeskCommandTest, DrawnArgumentsFindADifferenceAndTheSeedDrawsThemAgain) {
  const CommandRow& row = GetParam();
  TempDir dir;
  WriteFile(dir / "data.txt", "hello\n");
  const std::string arguments = std::string(row.first) + " [1..1000]";
  const FoundTrial found = ExpectFound(RunVesk(
      CommandRun(arguments, {"--seed-arg", "--seed", "100", "-j", row.lanes, "-n", "2000"}),
      dir.path()));
  ASSERT_FALSE(found.seed.empty());
  // The note names the program, its arguments as run (a file beside the job
  // by its whole path) and the seed last.
  const std::string first = std::string(row.first) == "data.txt" ? dir / "data.txt" : row.first;
  const std::string prefix = Fixture("args_gen") + " " + first + " ";
  ASSERT_THAT(found.command, ::testing::StartsWith(prefix));
  const std::string drawn = found.command.substr(prefix.size(), found.command.rfind(' ') -
                                                                    prefix.size());
  EXPECT_EQ(found.command, prefix + drawn + " " + found.seed);
  const long long value = std::stoll(drawn);
  EXPECT_TRUE(value >= 1 && value <= 1000) << drawn;
  EXPECT_EQ(value % 5, 3) << "only such inputs fail";
  const std::string input = ReadFile(dir / "input.txt");
  EXPECT_EQ(input, std::string(row.inInput) + " " + drawn + " " + found.seed + "\n");

  // The seed alone, in a job of one trial, draws the same.
  const VeskResult again = RunVesk(
      CommandRun(arguments, {"--seed-arg", "--seed", found.seed, "-n", "1"}), dir.path());
  const FoundTrial repeated = ExpectFound(again);
  EXPECT_EQ(repeated.command, found.command);
  EXPECT_EQ(repeated.seed, found.seed);
  EXPECT_EQ(ReadFile(dir / "input.txt"), input);
}

INSTANTIATE_TEST_SUITE_P(Lanes, VeskCommandTest,
                         ::testing::Values(CommandRow{"1", "10", "10"},
                                           CommandRow{"4", "data.txt", "hello"}));

TEST(VeskCommandTest, ACaseSavedWithArgumentsKeepsTheCommandAndReplaysTheSame) {
  TempDir dir;
  const std::string arguments = "10 [1..1000]";
  const VeskResult saved = RunVesk(CommandRun(arguments, {"--seed-arg", "--seed", "7",
                                                          "--save-cases", "cases", "--report",
                                                          "r.json"}),
                                   dir.path());
  const FoundTrial found = ExpectFound(saved);
  EXPECT_THAT(saved.out, HasSubstr("case saved: cases/1\n"));
  EXPECT_EQ(ReadFile(dir / "cases/1/command"), found.command + "\n");
  EXPECT_EQ(ReadFile(dir / "cases/1/seed"), found.seed + "\n");
  EXPECT_THAT(ReadFile(dir / "r.json"),
              HasSubstr("\"generator_command\": \"" + found.command + "\""));
  const std::string input = ReadFile(dir / "input.txt");
  EXPECT_EQ(ReadFile(dir / "cases/1/input"), input);

  // Replayed by a job of the same commands, the case fails the same way,
  // on the same input.
  std::remove((dir / "input.txt").c_str());
  const VeskResult replayed =
      RunVesk(CommandRun(arguments, {"--replay", "cases", "-n", "1"}), dir.path());
  EXPECT_EQ(replayed.status, 1) << replayed.err;
  EXPECT_THAT(replayed.out, HasSubstr("replayed: case 1 of cases\n"));
  EXPECT_THAT(replayed.out, HasSubstr("Difference Data Found!"));
  EXPECT_EQ(ReadFile(dir / "input.txt"), input);
}

TEST(VeskCommandTest, AProgramWhoseNameHasSpacesIsStillThatFile) {
  TempDir dir;
  std::filesystem::copy_file(Fixture("args_gen"), dir / "my gen");
  const VeskResult result =
      RunVesk({"run", "-g", "my gen", "-s", Fixture("copy"), "-p", Fixture("copy"), "-n", "3"},
              dir.path());
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(ReadFile(dir / "input.txt"), "\n");
}

}  // namespace
}  // namespace vesk::test
