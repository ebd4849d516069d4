// The report file's text, byte for byte: its members are an interface that
// schedulers' scripts read, and a change of layout or of a number's form is
// a change they see.
#include "engine/setup/report_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

TEST(ReportFileTest, TheReportsTextIsKeptByteForByte) {
  JobOptions options;
  options.generator = "gen\xff.py";  // not UTF-8
  options.program1 = "a \"b\"\\c\x7f.cpp";
  options.program2 = "d\xc3\xa9j\xc3\xa0.cpp";
  options.check = AnswerCheck::kNumbers;
  options.numbersEpsilon = 0.0001;
  options.seedArg = true;
  options.seed = 18446744073709551615ULL;
  options.shardIndex = 1;
  options.shardCount = 3;
  JobReport report;
  report.kind = JobReport::Kind::kEnded;
  report.exitStatus = 1;
  report.trials = 7;
  report.headline = "Difference Data Found!";
  report.notes = {"line\tone", "two\n"};
  report.figures.trialsStarted = 8;
  report.figures.firstSeed = 5;
  report.figures.seedStep = 3;
  report.figures.failingSeed = 26;
  report.figures.caseSaved = "cases/7";
  report.figures.programsDigest = "0123abcd";
  report.figures.costs.generator = {3, 5, 10, 100};
  report.figures.costs.program1 = {4, 12, 48, 2048};
  report.figures.trialSeconds = 1e10;
  ReportContext context{"1.2.3", "/home/u", 100.0, "00ff"};
  // The name not UTF-8 as \ufffd and DEL escaped; whole doubles with no
  // fraction, others in their shortest form (1e-04, not 0.0001); the notes
  // on one line.
  EXPECT_EQ(ReportJson(options, report, context), R"({
  "report_version": 1,
  "tool": "vesk",
  "tool_version": "1.2.3",
  "working_directory": "/home/u",
  "job_id": "00ff",
  "options": {
    "generator": "gen\ufffd.py",
    "program1": "a \"b\"\\c\u007f.cpp",
    "program2": "déjà.cpp",
    "input": "input.txt",
    "output": "output.txt",
    "time_limit_secs": 1,
    "memory_limit_mib": 0,
    "wall_limit_secs": 0,
    "output_limit_mib": 0,
    "check": "numbers",
    "epsilon": 1e-04,
    "tolerance": "absolute_or_relative",
    "checker": "",
    "stdio": false,
    "runtime_errors": false,
    "cxxflags": "-O2 -std=gnu++20",
    "cflags": "-O2",
    "sanitize": false,
    "python": "python3",
    "seed_arg": true,
    "seed": 18446744073709551615,
    "shard_index": 1,
    "shard_count": 3,
    "max_trials": 0,
    "lanes": 1,
    "shrink": false,
    "validator": "",
    "save_cases": "",
    "replay": ""
  },
  "refused": false,
  "outcome": "Difference Data Found!",
  "exit_status": 1,
  "trials": 7,
  "trials_started": 8,
  "seed_first": 5,
  "seed_step": 3,
  "seed_last": 26,
  "failing_seed": 26,
  "generator_command": null,
  "programs_digest": "0123abcd",
  "case_saved": "cases/7",
  "notes": ["line\tone", "two\n"],
  "costs": {
    "generator": {
      "runs": 3,
      "max_cpu_ms": 5,
      "mean_cpu_ms": 3.3333333333333335,
      "max_memory_kib": 100
    },
    "program1": {
      "runs": 4,
      "max_cpu_ms": 12,
      "mean_cpu_ms": 12,
      "max_memory_kib": 2048
    },
    "program2": {
      "runs": 0,
      "max_cpu_ms": 0,
      "mean_cpu_ms": 0,
      "max_memory_kib": 0
    },
    "checker": {
      "runs": 0,
      "max_cpu_ms": 0,
      "mean_cpu_ms": 0,
      "max_memory_kib": 0
    }
  },
  "trial_seconds": 1e+10,
  "wall_seconds": 100
}
)");
  // What a job refused before its trials lacks is null; no notes, [].
  const std::string refused = ReportJson(JobOptions(), RefusedJob("Error:no"), ReportContext());
  for (const char* line : {"\n    \"seed\": null,\n", "\n  \"seed_first\": null,\n",
                           "\n  \"programs_digest\": null,\n", "\n  \"notes\": [],\n",
                           "\n    \"epsilon\": 1e-06,\n", "\n  \"wall_seconds\": 0\n}\n"})
    EXPECT_THAT(refused, testing::HasSubstr(line));
}

}  // namespace
}  // namespace vesk
