// Shards of a seed range (--shard), their reports (--report) and their sum
// (vesk report), as a scheduler's script meets them.
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/json_text.h"
#include "tests/cli/vesk_process.h"

namespace vesk::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

Json ReadReport(const std::string& path) {
  std::string error;
  const std::optional<Json> json = ParseJson(ReadFile(path), error);
  EXPECT_TRUE(json.has_value()) << error;
  return json.value_or(Json{});
}

std::optional<std::uint64_t> Number(const Json& json, const char* key) {
  return json.contains(key) ? AsUint(json.at(key)) : std::nullopt;
}

std::string Text(const Json& json, const char* key) {
  return json.contains(key) && json.at(key).is_string() ? json.at(key).get<std::string>() : "";
}

// seed_differ fails on seeds that leave 3 when divided by 5. Each row is
// one shard of the range from --seed; the seeds it takes are first,
// first + N, ...: the failing one is the first such seed with that rest.
struct ShardRow {
  const char* name;
  std::vector<std::string> more;
  std::uint64_t seedFirst;
  std::uint64_t seedStep;
  std::uint64_t failingSeed;
};

TEST(VeskShardTest, AShardTakesEveryNthSeedFromItsIndex) {
  const ShardRow rows[] = {
      {"shard 0 of 4", {"--seed", "0", "--shard", "0/4"}, 0, 4, 8},
      {"shard 1 of 4", {"--seed", "0", "--shard", "1/4"}, 1, 4, 13},
      {"shard 1 of 4, two lanes", {"--seed", "0", "--shard", "1/4", "-j", "2"}, 1, 4, 13},
      {"shard 2 of 3 from 100", {"--seed", "100", "--shard", "2/3"}, 102, 3, 108},
      {"one shard of one", {"--seed", "7", "--shard", "0/1"}, 7, 1, 8},
      {"the range wraps past 2^63 - 1",
       {"--seed", "9223372036854775806", "--shard", "1/2"},
       9223372036854775807ULL,
       2,
       3},
  };
  for (const ShardRow& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    std::vector<std::string> more = {"--seed-arg", "--report", "r.json"};
    more.insert(more.end(), row.more.begin(), row.more.end());
    const VeskResult result =
        RunVesk(FixtureRun("seed_gen", "copy", "seed_differ", more), dir.path());
    EXPECT_EQ(result.status, 1) << result.err;
    const Json report = ReadReport(dir / "r.json");
    EXPECT_EQ(Number(report, "seed_first"), row.seedFirst);
    EXPECT_EQ(Number(report, "seed_step"), row.seedStep);
    const std::uint64_t failing = Number(report, "failing_seed").value_or(0);
    EXPECT_THAT(result.out, HasSubstr("seed: " + std::to_string(failing) + "\n"));
    EXPECT_EQ(ReadFile(dir / "input.txt"), std::to_string(failing) + "\n");
    // With two lanes a later trial of the shard may fail first; it is still
    // one of the shard's seeds.
    EXPECT_EQ(failing % 5, 3U);
    EXPECT_EQ(((failing - row.seedFirst) & 0x7FFFFFFFFFFFFFFFULL) % row.seedStep, 0U);
    if (row.more.back() != "2") {
      EXPECT_EQ(failing, row.failingSeed);
    }
    EXPECT_EQ(Number(report, "exit_status"), 1U);
    EXPECT_EQ(Text(report, "outcome"), "Difference Data Found!");
  }
}

TEST(VeskShardTest, BadShardsAreRefusedWithAReport) {
  const std::vector<std::vector<std::string>> lines = {
      {"--seed-arg", "--shard", "0/2"},                 // no first seed
      {"--shard", "0/2"},                               // no seeds at all
      {"--seed-arg", "--seed", "1", "--shard", "2/2"},  // K not below N
      {"--seed-arg", "--seed", "1", "--shard", "0/0"},
      {"--seed-arg", "--seed", "1", "--shard", "-1/2"},
      {"--seed-arg", "--seed", "1", "--shard", "1"},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line.back());
    TempDir dir;
    std::vector<std::string> more = {"--report", "r.json"};
    more.insert(more.end(), line.begin(), line.end());
    const VeskResult result = RunVesk(FixtureRun("seed_gen", "copy", "copy", more), dir.path());
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "");
  }
  // Refused by the job's own checks (not by the parser): the report is
  // written all the same.
  TempDir dir;
  const VeskResult result =
      RunVesk(FixtureRun("seed_gen", "copy", "copy",
                         {"--report", "r.json", "--seed-arg", "--shard", "0/2"}),
              dir.path());
  EXPECT_EQ(result.status, 3);
  EXPECT_THAT(result.err, HasSubstr("A shard needs"));
  const Json report = ReadReport(dir / "r.json");
  EXPECT_EQ(Number(report, "exit_status"), 3U);
  EXPECT_THAT(Text(report, "outcome"), StartsWith("Error:A shard needs"));
  EXPECT_EQ(report.at("refused"), true);
  EXPECT_TRUE(report.at("failing_seed").is_null());
}

// The report is renamed over its name when the job ends: over a file of
// the job it took the place of the failing input, a kept answer or a
// program's source, over a link the link, and as root over /dev/null the
// device. Such a name is refused before anything is made, and left as it
// was: no report, no scratch directory.
TEST(VeskShardTest, ReportNamesThatAreNoFileOfItsOwnAreRefused) {
  struct Row {
    const char* name;
    std::string report;
    std::vector<std::string> more;
    std::string err;
    std::string program2 = Fixture("copy");
  };
  const std::string refused = "Error:The report file ";
  const std::vector<Row> rows = {
      // A device of the test's own: should the check ever go, the machine's
      // /dev/null is not the one replaced.
      {"a device (as root)", "null", {}, refused + "null is not a regular file"},
      {"a fifo", "fifo", {}, refused + "fifo is not a regular file"},
      {"a folder", "adir", {}, refused + "adir is a folder"},
      {"a symbolic link", "link.json", {}, refused + "link.json is a symbolic link"},
      {"a link to nothing", "dangling.json", {}, refused + "dangling.json is a symbolic link"},
      {"the input file", "input.txt", {}, refused + "input.txt is also the input file (input.txt)"},
      {"the input file by another name",
       "./input.txt",
       {"-i", "in/../input.txt"},
       refused + "./input.txt is also the input file (in/../input.txt)"},
      {"the output file, not there yet",
       "out.txt",
       {"-o", "out.txt"},
       refused + "out.txt is also the output file (out.txt)"},
      {"a program's source",
       "fast.cpp",
       {},
       refused + "fast.cpp is also program 2 (fast.cpp)",
       "fast.cpp"},
      {"the checker",
       "judge.py",
       {"--checker", "judge.py"},
       refused + "judge.py is also the checker (judge.py)"},
      {"a kept answer",
       "output.txt.2",
       {"-d"},
       refused + "output.txt.2 is also the kept answer of program 2 (output.txt.2)"},
      {"a kept answer, without -d",
       "output.txt.1",
       {},
       refused + "output.txt.1 is also the kept answer of program 1 (output.txt.1)"},
      {"the original input of a shrink",
       "input.txt.orig",
       {"--shrink"},
       refused + "input.txt.orig is also the original input (input.txt.orig)"},
      {"a saved case's input",
       "cases/1/input",
       {"--replay", "cases"},
       refused + "cases/1/input is inside the folder of cases to replay (cases)"},
      {"a case still to be saved",
       "cases/2/input",
       {"--save-cases", "cases"},
       refused + "cases/2/input is inside the folder of saved cases (cases)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    if (row.report == "null" && ::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
      continue;  // not root: no device can be made
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "adir").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "in").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "cases").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "cases/1").c_str(), 0755), 0);
    for (const char* name : {"input.txt", "output.txt.1", "output.txt.2", "input.txt.orig",
                             "fast.cpp", "judge.py", "target.json", "cases/1/input"})
      WriteFile(dir / name, std::string("the user's ") + name + "\n");
    ASSERT_EQ(::symlink("target.json", (dir / "link.json").c_str()), 0);
    ASSERT_EQ(::symlink("nothing.json", (dir / "dangling.json").c_str()), 0);
    const std::vector<std::string> before = ListDir(dir.path());
    struct stat was {};
    const bool existed = ::lstat((dir / row.report).c_str(), &was) == 0;

    // A bound, should the name not be refused.
    std::vector<std::string> args = {"run",     "-g",         Fixture("gen"), "-s", Fixture("copy"),
                                     "-p",      row.program2, "-n",           "1",  "--report",
                                     row.report};
    args.insert(args.end(), row.more.begin(), row.more.end());
    const VeskResult result = RunVesk(args, dir.path());
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, row.err + "\n");
    EXPECT_EQ(ListDir(dir.path()), before);
    EXPECT_EQ(ListDir(dir / "cases"), std::vector<std::string>({"1"}));
    struct stat is {};
    EXPECT_EQ(::lstat((dir / row.report).c_str(), &is) == 0, existed);
    if (existed) {
      EXPECT_EQ(is.st_ino, was.st_ino);
      EXPECT_EQ(is.st_mode, was.st_mode);
      EXPECT_EQ(is.st_rdev, was.st_rdev);
    }
    EXPECT_EQ(ReadFile(dir / "target.json"), "the user's target.json\n");
    EXPECT_EQ(ReadFile(dir / "input.txt"), "the user's input.txt\n");
  }
}

// With `--report -` the report is all that standard output holds, one JSON
// object a script reads whole, whatever the job ends on; the lines the job
// prints (the trials, the notes, the outcome) go to standard error.
TEST(VeskShardTest, AReportOnStandardOutputIsAllThatIsThere) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string lastLine;  // of standard error
  };
  const std::vector<Row> rows = {
      {"agreeing", FixtureRun("gen", "copy", "copy", {"-n", "2"}), 0, "No difference in 2 trials"},
      {"a difference, with notes", FixtureRun("gen", "copy", "differ", {"-d", "--stats"}), 1,
       "Difference Data Found!"},
      {"refused", FixtureRun("gen", "copy", "copy", {"--seed-arg", "--shard", "0/2"}), 3,
       "Error:A shard needs the seed passed to the generator and the first seed given "
       "(--seed-arg --seed S), the same in every shard"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--report", "-"});
    const VeskResult result = RunVesk(args, dir.path());
    EXPECT_EQ(result.status, row.status) << result.err;
    std::string error;
    const std::optional<Json> report = ParseJson(result.out, error);
    ASSERT_TRUE(report.has_value()) << error << "\n" << result.out;
    EXPECT_EQ(Number(*report, "exit_status"), static_cast<std::uint64_t>(row.status));
    EXPECT_EQ(Text(*report, "outcome"), row.lastLine);
    EXPECT_THAT(result.err, ::testing::EndsWith(row.lastLine + "\n"));
    if (row.status != 3) {
      EXPECT_THAT(result.err, StartsWith("trials: "));
      // The notes in the report are the lines standard error shows.
      for (const Json& note : report->at("notes"))
        EXPECT_THAT(result.err, HasSubstr("\n" + note.get<std::string>() + "\n"));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "-"));
  }
}

// Every member of a report, nested ones as "options.generator", must be in
// the README's table of report fields, and every field there in a report.
std::set<std::string> DocumentedFields() {
  const std::string readme = ReadFile(std::string(VESK_EXAMPLES_DIR) + "/../README.md");
  const std::size_t start = readme.find("### The report file");
  EXPECT_NE(start, std::string::npos);
  const std::size_t end = readme.find("\n#", start + 1);
  const std::string section = readme.substr(start, end - start);
  std::set<std::string> fields;
  std::size_t at = 0;
  while ((at = section.find("\n| `", at)) != std::string::npos) {
    at += 4;
    fields.insert(section.substr(at, section.find('`', at) - at));
  }
  return fields;
}

void CollectFields(const Json& object, const std::string& prefix, std::set<std::string>& fields) {
  for (const auto& [name, value] : object.items()) {
    // Each program's costs have the same members: documented once.
    const std::string field = prefix == "costs." ? "costs.PROGRAM" : prefix + name;
    fields.insert(field);
    if (value.is_object()) CollectFields(value, field + ".", fields);
  }
}

TEST(VeskShardTest, TheReportHoldsEveryDocumentedFieldAndNoOther) {
  TempDir dir;
  const VeskResult result =
      RunVesk(FixtureRun("seed_gen", "copy", "copy",
                         {"--seed-arg", "--seed", "5", "-n", "3", "--report", "r.json"}),
              dir.path());
  ASSERT_EQ(result.status, 0) << result.err;
  const Json report = ReadReport(dir / "r.json");
  std::set<std::string> fields;
  CollectFields(report, "", fields);
  EXPECT_EQ(fields, DocumentedFields());
  EXPECT_EQ(Number(report, "report_version"), 1U);
  EXPECT_EQ(Number(report, "trials"), 3U);
  EXPECT_EQ(Number(report, "trials_started"), 3U);
  EXPECT_EQ(Number(report, "seed_first"), 5U);
  EXPECT_EQ(Number(report, "seed_last"), 7U);
  EXPECT_EQ(Number(report, "exit_status"), 0U);
  EXPECT_EQ(Text(report, "outcome"), "No difference in 3 trials");
  EXPECT_EQ(Text(report, "working_directory"), dir.path());
  EXPECT_EQ(Number(report.at("costs").at("program2"), "runs"), 3U);
  EXPECT_EQ(Text(report.at("options"), "program2"), Fixture("copy"));
}

// Two shards of one range, each ending on its own failure: the sum names
// the one nearer the range's start, and its command repeats it alone.
TEST(VeskShardTest, TheSumNamesTheFirstFailingSeedAndItsCommandRepeatsIt) {
  TempDir dir;
  for (const char* shard : {"0/2", "1/2"}) {
    const VeskResult result =
        RunVesk(FixtureRun("seed_gen", "copy", "seed_differ",
                           {"--seed-arg", "--seed", "0", "--shard", shard, "--report",
                            std::string("r") + shard[0] + ".json"}),
                dir.path());
    ASSERT_EQ(result.status, 1) << result.err;
  }
  const VeskResult sum = RunVesk({"report", "r0.json", "r1.json"}, dir.path());
  EXPECT_EQ(sum.status, 1) << sum.err;
  // Shard 0 takes 0, 2, 4, 6, 8 (fails on 8); shard 1 takes 1, 3 (fails on 3).
  EXPECT_THAT(sum.out, HasSubstr("reports: 2\ntrials: 7\n"));
  EXPECT_THAT(sum.out, HasSubstr("outcome: 2 Difference Data Found!\n"));
  EXPECT_THAT(sum.out, HasSubstr("failing report: r1.json\n"));
  EXPECT_THAT(sum.out, HasSubstr("seed: 3\nDifference Data Found!\n"));
  const std::size_t at = sum.out.find("repeat: ");
  ASSERT_NE(at, std::string::npos);
  const std::string command = sum.out.substr(at + 8, sum.out.find('\n', at) - at - 8);
  EXPECT_THAT(command, HasSubstr("--seed-arg --seed 3 -n 1"));

  // The command as a user pastes it, with vesk on the PATH, in a shell.
  const std::string vesk = VESK_BINARY;
  const std::string path = vesk.substr(0, vesk.rfind('/'));
  std::remove((dir / "input.txt").c_str());
  const VeskResult repeated =
      VeskProcess({}, dir.path(), {},
                  {"env", "PATH=" + path + ":/usr/bin:/bin", "sh", "-c", command})
          .Wait();
  EXPECT_EQ(repeated.status, 1) << repeated.err;
  EXPECT_EQ(repeated.out, "trials: 1\nseed: 3\nDifference Data Found!\n");
  EXPECT_EQ(ReadFile(dir / "input.txt"), "3\n");
}

// Shards at once, each in its own folder, saving into one shared folder:
// every case lands whole in a number of its own, and the reports say which.
TEST(VeskShardTest, ShardsSaveTheirCasesIntoOneFolderWithoutClashing) {
  TempDir dir;
  constexpr int kShards = 4;
  std::vector<std::unique_ptr<VeskProcess>> shards;
  for (int k = 0; k < kShards; ++k) {
    const std::string folder = dir / ("shard" + std::to_string(k));
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    shards.push_back(std::make_unique<VeskProcess>(
        FixtureRun("seed_gen", "copy", "seed_differ",
                   {"--seed-arg", "--seed", "0", "--shard", std::to_string(k) + "/4",
                    "--save-cases", dir / "cases", "--report", "r.json"}),
        folder));
  }
  std::set<std::string> saved;
  std::set<std::string> seeds;
  for (int k = 0; k < kShards; ++k) {
    const VeskResult result = shards[k]->Wait();
    EXPECT_EQ(result.status, 1) << result.err;
    const Json report = ReadReport(dir / ("shard" + std::to_string(k)) + "/r.json");
    const std::string folder = Text(report, "case_saved");
    EXPECT_THAT(result.out, HasSubstr("case saved: " + folder + "\n"));
    saved.insert(folder);
    seeds.insert(ReadFile(folder + "/seed"));
    EXPECT_EQ(ReadFile(folder + "/seed"),
              std::to_string(Number(report, "failing_seed").value_or(0)) + "\n");
  }
  // Shard k of 4 from 0 fails first on the seed below 20 that leaves 3 by 5.
  EXPECT_EQ(seeds, (std::set<std::string>{"8\n", "13\n", "3\n", "18\n"}));
  EXPECT_EQ(saved.size(), 4U);
  EXPECT_EQ(ListDir(dir / "cases"), (std::vector<std::string>{"1", "2", "3", "4"}));
}

// A shard's saved case is named from its own folder ("../cases/1"); the sum,
// run elsewhere, names it from where it runs.
TEST(VeskShardTest, TheSumNamesTheSavedCaseFromWhereItRuns) {
  TempDir dir;
  for (const char* shard : {"0/2", "1/2"}) {
    const std::string folder = dir / (std::string("shard") + shard[0]);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const VeskResult result =
        RunVesk(FixtureRun("seed_gen", "copy", "seed_differ",
                           {"--seed-arg", "--seed", "0", "--shard", shard, "--save-cases",
                            "../cases", "--report", "r.json"}),
                folder);
    ASSERT_EQ(result.status, 1) << result.err;
  }
  const VeskResult sum = RunVesk({"report", "shard0/r.json", "shard1/r.json"}, dir.path());
  EXPECT_EQ(sum.status, 1) << sum.err;
  EXPECT_THAT(sum.out, testing::ContainsRegex("\ncase saved: cases/[12]\n"));
}

// The pid of a child of pid whose command name is name; -1 until there is one.
pid_t ChildNamed(pid_t pid, const std::string& name) {
  std::string children;
  for (const std::string& task : ListDir("/proc/" + std::to_string(pid) + "/task"))
    children += ReadFile("/proc/" + std::to_string(pid) + "/task/" + task + "/children") + " ";
  std::size_t at = 0;
  while (at < children.size()) {
    const std::size_t end = children.find(' ', at);
    const std::string child = children.substr(at, end - at);
    at = end + 1;
    if (child.empty()) continue;
    if (ReadFile("/proc/" + child + "/comm") == name + "\n") return std::stoi(child);
  }
  return -1;
}

// A scheduler's cancel signals every process of the job at once: a program
// that dies of it first must not turn the cancel into its failure.
TEST(VeskShardTest, ACancelThatKillsTheProgramsTooIsAnInterrupt) {
  TempDir dir;
  VeskProcess vesk(FixtureRun("gen", "spin", "copy", {"-t", "20", "--report", "r.json"}),
                   dir.path());
  pid_t child = -1;
  // Polled: nothing announces that the program has started.
  for (int tries = 0; tries < 20000 && child < 0; ++tries) {
    child = ChildNamed(vesk.Pid(), "1.exe");
    if (child < 0) ::usleep(1000);
  }
  ASSERT_GT(child, 0);
  ::kill(child, SIGTERM);
  vesk.Signal(SIGTERM);
  const VeskResult result = vesk.Wait();
  EXPECT_EQ(result.status, 130) << result.out << result.err;
  EXPECT_EQ(result.out, "trials: 1\nAborted\n");
  const Json report = ReadReport(dir / "r.json");
  EXPECT_EQ(Number(report, "exit_status"), 130U);
  EXPECT_EQ(Text(report, "outcome"), "Aborted");
}

TEST(VeskShardTest, TheSumOfAgreeingShardsAndOfBrokenReports) {
  TempDir dir;
  for (const char* shard : {"0/3", "1/3", "2/3"}) {
    const VeskResult result =
        RunVesk(FixtureRun("seed_gen", "copy", "copy",
                           {"--seed-arg", "--seed", "0", "-n", "4", "--shard", shard, "--report",
                            std::string("r") + shard[0] + ".json"}),
                dir.path());
    ASSERT_EQ(result.status, 0) << result.err;
  }
  WriteFile(dir / "broken.json", "{\"report_version\": 1, \"trials\": ");
  // A copy of a report, and a fifo no reader must wait on.
  std::filesystem::copy_file(dir / "r1.json", dir / "copy.json");
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0644), 0);
  struct Row {
    std::vector<std::string> files;
    int status;
    const char* expected;
  } rows[] = {
      {{"r0.json", "r1.json", "r2.json"}, 0, "trials: 12\n"},
      {{"r0.json", "r2.json"}, 3, "shards without a report: 1\nError:Not every shard"},
      {{"r0.json", "r1.json", "missing.json"}, 3, "trials: 8\n"},
      {{"r0.json", "r1.json", "broken.json"}, 3, "trials: 8\n"},
      {{"r0.json", "r1.json", "r2.json", "fifo.json"}, 3, "trials: 12\n"},
      // Once a report given twice, or its copy, counted twice, with exit 0.
      {{"r0.json", "r1.json", "r2.json", "r1.json"}, 3, "trials\nError:Reports were left"},
      {{"r0.json", "r1.json", "r2.json", "copy.json"}, 3, "trials\nError:Reports were left"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.files.back());
    std::vector<std::string> args = {"report"};
    args.insert(args.end(), row.files.begin(), row.files.end());
    const VeskResult sum = RunVesk(args, dir.path());
    EXPECT_EQ(sum.status, row.status);
    EXPECT_THAT(sum.out, HasSubstr(row.expected));
    if (row.files.back().find("r") != 0 || row.files.size() == 4) {
      EXPECT_THAT(sum.err, HasSubstr(row.files.back()));
    }
  }
}

}  // namespace
}  // namespace vesk::test
