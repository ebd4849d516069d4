// Reports of shards summed: which failure comes first, the exit status of
// the whole, and the command that repeats a failure.
#include "engine/setup/report_sum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/json_text.h"
#include "engine/setup/job_options.h"

namespace vesk {
namespace {

// Builds one shard's report for the tests below. Passing {} as failing means no failing seed. The
// job id, programs digest and options stay unset, so tests that compare runs or build commands
// fill them in afterwards.
ShardReport Shard(std::int64_t index, std::int64_t count, int status,
                  std::optional<std::uint64_t> failing, std::int64_t trials = 10,
                  double seconds = 1.0, std::uint64_t seed = 100) {
  ShardReport report;
  // The file name follows from the index, so an expected "1.json" means that shard 1 was picked.
  report.file = std::to_string(index) + ".json";
  report.shardIndex = index;
  report.shardCount = count;
  report.exitStatus = status;
  report.failingSeed = failing;
  report.trials = trials;
  report.trialSeconds = seconds;
  report.seed = seed;
  // The text depends on the status alone: any status not listed gets the agreement text, which
  // says 10 trials even when trials is 100 or 300. Two agreeing shards therefore share one outcome
  // string and are counted under one key.
  report.outcome = status == 1     ? "Difference Data Found!"
                   : status == 2   ? "Program2 Timelimit Exceed"
                   : status == 130 ? "Aborted"
                   : status == 3   ? "Error:x"
                                   : "No difference in 10 trials";
  report.refused = status == 3;
  return report;
}

// One set of reports and what their sum must say. missing lists the indices of shards that have no
// report, in ascending order.
struct SumRow {
  const char* name;
  std::vector<ShardReport> reports;
  int status;
  const char* firstFile;  // nullptr: no failure
  std::vector<std::int64_t> missing;
};

// A failing shard's own status (1 or 2) wins over agreement, refusal, interrupt and missing
// shards. Without a failure, a refusal or a missing report gives 3, and an interrupt beside
// agreement gives 130. Only a full set of agreeing shards gives 0.
TEST(ReportSumTest, TheFirstFailureInTheRangeDecides) {
  // Nearness is the distance from the run's first seed, not the seed's size or the order of
  // reports. With first seed 100, 131 is 31 away and beats 160 at 60, though it comes second. In
  // the wrapping row the range starts at 2^63 - 2, so 2^63 - 1 is 1 step away while 3 is 5 steps
  // away; comparing the raw values would pick the wrong shard. The row with no reports expects 3
  // but an empty missing list, as no report gives a shard count.
  const SumRow rows[] = {
      {"all agree", {Shard(0, 2, 0, {}), Shard(1, 2, 0, {})}, 0, nullptr, {}},
      {"one failed, the others stopped",
       {Shard(0, 3, 130, {}), Shard(1, 3, 1, 150), Shard(2, 3, 130, {})},
       1,
       "1.json",
       {}},
      {"the failure nearest the first seed, not the first file",
       {Shard(0, 2, 2, 160), Shard(1, 2, 1, 131)},
       1,
       "1.json",
       {}},
      {"a range that wraps: past 2^63 - 1 comes 0",
       {Shard(0, 2, 1, 3, 10, 1, 9223372036854775806ULL),
        Shard(1, 2, 2, 9223372036854775807ULL, 10, 1, 9223372036854775806ULL)},
       2,
       "1.json",
       {}},
      {"a refusal beside agreement", {Shard(0, 2, 3, {}), Shard(1, 2, 0, {})}, 3, nullptr, {}},
      {"a failure beats a refusal", {Shard(0, 2, 3, {}), Shard(1, 2, 1, 101)}, 1, "1.json", {}},
      {"an interrupt beside agreement",
       {Shard(0, 2, 130, {}), Shard(1, 2, 0, {})},
       130,
       nullptr,
       {}},
      {"shards without a report", {Shard(1, 4, 0, {})}, 3, nullptr, {0, 2, 3}},
      {"shards without a report, one failed", {Shard(1, 4, 1, 101)}, 1, "1.json", {0, 2, 3}},
      {"no reports", {}, 3, nullptr, {}},
  };
  for (const SumRow& row : rows) {
    SCOPED_TRACE(row.name);
    const ReportSum sum = SumReports(row.reports);
    EXPECT_EQ(sum.exitStatus, row.status);
    if (row.firstFile == nullptr) {
      EXPECT_EQ(sum.firstFailure, nullptr);
    } else {
      // ASSERT rather than EXPECT, because the next lines dereference the pointer; a null here
      // ends the whole test, later rows included.
      ASSERT_NE(sum.firstFailure, nullptr);
      EXPECT_EQ(sum.firstFailure->file, row.firstFile);
      EXPECT_EQ(sum.headline, sum.firstFailure->outcome);
    }
    // Checked with or without a failure: a failure sets the status, but the shards that did not
    // report are still listed.
    EXPECT_EQ(sum.missingShards, row.missing);
  }
}

TEST(ReportSumTest, TrialsPerSecondCountTheShardsSideBySide) {
  // The vector is a temporary, gone after this statement, so the checks below read totals and must
  // not follow a pointer to a report, such as the ones leftOut holds.
  const ReportSum sum = SumReports({Shard(0, 2, 0, {}, 100, 2.0), Shard(1, 2, 0, {}, 300, 4.0)});
  EXPECT_EQ(sum.trials, 400);
  // All trials over the longest shard's time: (100 + 300) / max(2.0, 4.0) = 100. Adding the times
  // would give about 66.7, and adding each shard's own rate 125.
  EXPECT_DOUBLE_EQ(sum.trialsPerSecond, 100.0);
  EXPECT_EQ(sum.outcomes.at("No difference in 10 trials"), 2);
}

// Only reports of one run add up: a report read twice (or a copy), a second
// report of a shard, or one of other programs, other options or another
// seed range is left out, named, and the sum claims no success. Once a
// report given three times counted three times, and a stale one stood in
// for a shard that never ran.
TEST(ReportSumTest, ReportsOfAnotherRunOrReadTwiceAreLeftOut) {
  // Takes the report by value and returns the changed copy. Reports share digest d1 unless a row
  // passes another, so each row differs from a good run in one respect.
  const auto with = [](ShardReport report, const char* file, const char* id,
                       const char* digest = "d1") {
    report.file = file;
    report.jobId = id;
    report.programsDigest = digest;
    return report;
  };
  ShardReport otherOptions = with(Shard(1, 2, 0, {}), "b.json", "j2");
  std::string error;
  otherOptions.options = *ParseJson(R"({"time_limit_secs": 2})", error);
  // Rows that expect a report left out must put it second, since the loop looks for it at index 1.
  // Leaving one out turns agreement into 3 even when the remaining reports cover every shard, as
  // in the row given twice with a shard count of 1; a failure among those counted still gives its
  // own status.
  const struct {
    const char* name;
    std::vector<ShardReport> reports;
    std::string why;  // of the second report, left out; empty: none left out
    int status;
  } rows[] = {
      {"two shards of one run", {with(Shard(0, 2, 0, {}), "a.json", "j1"),
                                 with(Shard(1, 2, 0, {}), "b.json", "j2")}, "", 0},
      {"a report given twice", {with(Shard(0, 1, 0, {}), "a.json", "j1"),
                                with(Shard(0, 1, 0, {}), "a.json", "j1")},
       "the same job's report as a.json", 3},
      {"a second report of a shard", {with(Shard(0, 2, 0, {}), "a.json", "j1"),
                                      with(Shard(0, 2, 0, {}), "b.json", "j2"),
                                      with(Shard(1, 2, 0, {}), "c.json", "j3")},
       "shard 0 is counted already, from a.json", 3},
      {"other programs", {with(Shard(0, 2, 0, {}), "a.json", "j1"),
                          with(Shard(1, 2, 0, {}), "b.json", "j2", "d2")},
       "its programs are not those of a.json", 3},
      {"other options", {with(Shard(0, 2, 0, {}), "a.json", "j1"), otherOptions},
       "its option time_limit_secs is not that of a.json", 3},
      {"another seed range", {with(Shard(0, 2, 0, {}), "a.json", "j1"),
                              with(Shard(1, 2, 0, {}, 10, 1.0, 7), "b.json", "j2")},
       "it is of another seed range than a.json (first seed or shards differ)", 3},
      {"a failure still decides", {with(Shard(0, 2, 1, 100), "a.json", "j1"),
                                   with(Shard(0, 2, 0, {}), "a.json", "j1"),
                                   with(Shard(1, 2, 0, {}), "b.json", "j2")},
       "the same job's report as a.json", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ReportSum sum = SumReports(row.reports);
    EXPECT_EQ(sum.exitStatus, row.status);
    if (row.why.empty()) {
      EXPECT_TRUE(sum.leftOut.empty());
      continue;
    }
    ASSERT_EQ(sum.leftOut.size(), 1u);
    // Compares addresses, not contents: the sum points into the caller's vector, so that vector
    // must outlive the sum.
    EXPECT_EQ(sum.leftOut[0].report, &row.reports[1]);
    EXPECT_EQ(sum.leftOut[0].why, row.why);
    // Only the reports added up are counted: three given with one left out makes 2.
    EXPECT_EQ(sum.reports, static_cast<std::int64_t>(row.reports.size()) - 1);
  }
}

// Values equal to the defaults, such as output.txt and the C++ flags, add nothing to the command,
// while in.txt and -O0 do. Only words the shell would split or interpret are quoted, so fast stays
// bare.
TEST(ReportSumTest, TheRepeatCommandIsQuotedForTheShell) {
  std::string error;
  ShardReport report = Shard(1, 2, 1, 42);
  // The space calls for quotes, and the apostrophe cannot stand inside single quotes: the expected
  // text closes them, adds an escaped apostrophe and opens them again.
  report.workingDirectory = "/home/a b/it's";
  report.options = *ParseJson(R"({"generator": "gen.py", "program1": "my brute.cpp",
      "program2": "fast", "input": "in.txt", "output": "output.txt", "time_limit_secs": 3,
      "memory_limit_mib": 256, "wall_limit_secs": 0, "check": "numbers", "epsilon": 0.001,
      "stdio": true, "runtime_errors": false, "cxxflags": "-O2 -std=gnu++20",
      "cflags": "-O0", "python": "/opt/py 3/bin/python3"})",
                              error);
  // The command runs one trial, at the failing seed 42 and not at the shard's first seed 100.
  EXPECT_EQ(RepeatCommand(report),
            "cd '/home/a b/it'\\''s' && vesk run -g gen.py -s 'my brute.cpp' -p fast -i in.txt "
            "-t 3 --memory 256 --float 0.001 --stdio --no-runtime-errors --cflags -O0 "
            "--python '/opt/py 3/bin/python3' --seed-arg --seed 42 -n 1");
  // An output limit other than the one the flags give anyway; a report
  // from before the limit has none.
  const std::pair<std::string, std::string> limits[] = {
      {R"("stdio": true, "runtime_errors": true, "output_limit_mib": 1024)", "--stdio"},
      {R"("stdio": true, "runtime_errors": true, "output_limit_mib": 0)",
       "--output-limit 0 --stdio"},
      {R"("stdio": false, "output_limit_mib": 16)", "--output-limit 16"},
      {R"("stdio": false, "output_limit_mib": 0)", ""},
      {R"("stdio": true, "runtime_errors": true)", "--stdio"},
  };
  // The limit left unsaid depends on the mode: 1024 with stdio and runtime errors on, 0 without
  // stdio. So 0 needs its flag in the second row and none in the fourth.
  for (const auto& [members, flags] : limits) {
    SCOPED_TRACE(members);
    // With no working directory the command has no cd part.
    report.workingDirectory.clear();
    std::string json = R"({"generator": "g", "program1": "a", "program2": "b",
        "input": "input.txt", "output": "output.txt", "cxxflags": "-O2 -std=gnu++20",
        "cflags": "-O2", )";
    json += members + "}";
    // Replaces the options whole, so nothing carries over from the row before.
    report.options = *ParseJson(json, error);
    EXPECT_EQ(RepeatCommand(report), "vesk run -g g -s a -p b " + flags +
                                         (flags.empty() ? "" : " ") + "--seed-arg --seed 42 -n 1");
  }
  // The status is still 1 and the options are still set; the missing seed alone makes the command
  // empty.
  report.failingSeed.reset();
  EXPECT_EQ(RepeatCommand(report), "");
}

// The validator judges the trial's input, so the trial repeats with it;
// one left empty is no option.
TEST(ReportSumTest, TheRepeatCommandKeepsTheValidator) {
  std::string error;
  ShardReport report = Shard(0, 1, 1, 7);
  const struct {
    const char* validator;
    const char* command;
  } rows[] = {
      {"", "vesk run -g gen -s brute -p fast --seed-arg --seed 7 -n 1"},
      {"check input.py",
       "vesk run -g gen -s brute -p fast --validator 'check input.py' --seed-arg --seed 7 -n 1"},
  };
  // Names and flags come from the real defaults, so they add nothing to the expected commands even
  // if a default changes.
  const JobOptions defaults;
  for (const auto& row : rows) {
    // The validator goes into the JSON text unescaped, so a row's value must hold no double quote
    // or backslash.
    report.options = *ParseJson(
        R"({"generator": "gen", "program1": "brute", "program2": "fast", "input": ")" +
            defaults.inputName + R"(", "output": ")" + defaults.outputName +
            R"(", "cxxflags": ")" + defaults.cxxFlags + R"(", "cflags": ")" + defaults.cFlags +
            R"(", "shrink": false, "validator": ")" + row.validator + R"("})",
        error);
    EXPECT_EQ(RepeatCommand(report), row.command) << row.validator;
  }
}

// The way numbers were compared comes back as its own flag; a report from
// before the way could be chosen had only --float.
TEST(ReportSumTest, TheRepeatCommandComparesNumbersTheSameWay) {
  const struct {
    const char* tolerance;  // the member, or nullptr for none
    const char* flag;
  } rows[] = {{"absolute_or_relative", "--float"},
              {"absolute", "--float-abs"},
              {"relative", "--float-rel"},
              {nullptr, "--float"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.flag);
    std::string error;
    ShardReport report = Shard(0, 1, 1, 7);
    // The text brings its own leading comma; for nullptr it is empty, so the member is absent
    // rather than null.
    const std::string member =
        row.tolerance ? std::string(R"(, "tolerance": ")") + row.tolerance + "\"" : "";
    // An epsilon of 0 is still written after the flag, because the check is by numbers: the first
    // row gives "--float 0".
    report.options = *ParseJson(R"({"generator": "g", "program1": "a", "program2": "b",
        "input": "input.txt", "output": "output.txt", "cxxflags": "-O2 -std=gnu++20",
        "cflags": "-O2", "check": "numbers", "epsilon": 0)" + member + "}",
                                error);
    EXPECT_EQ(RepeatCommand(report), "vesk run -g g -s a -p b " + std::string(row.flag) +
                                         " 0 --seed-arg --seed 7 -n 1");
  }
}

}  // namespace
}  // namespace vesk
