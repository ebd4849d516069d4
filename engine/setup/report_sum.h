// Reports of many jobs read back and summed (`vesk report FILES...`): the
// shards of one seed range, run by a scheduler on many machines, seen as
// one job.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json_text.h"

namespace vesk {

// What the sum needs of one report file (report_file.h).
struct ShardReport {
  std::string file;
  bool refused = false;
  std::string outcome;
  int exitStatus = 0;
  std::int64_t trials = 0;
  double trialSeconds = 0;
  std::optional<std::uint64_t> seed;  // the first seed of the whole range
  std::int64_t shardIndex = 0;
  std::int64_t shardCount = 1;
  std::optional<std::uint64_t> failingSeed;
  std::string caseSaved;
  std::string workingDirectory;
  Json options;  // the report's "options" object
  // The job's identity, where the report has it (reports of older tools do
  // not): its own name and the digest of its programs.
  std::string jobId;
  std::string programsDigest;
};

// The report in the file at path, or nothing with error saying why (the
// file is no regular file, cannot be read, is no JSON, lacks a member or
// is of a later report_version this tool cannot read). A fifo or a device
// is never opened: reading one could wait for ever.
std::optional<ShardReport> ReadShardReport(const std::string& path, std::string& error);

struct ReportSum {
  std::int64_t reports = 0;
  std::int64_t trials = 0;
  // All trials over the longest shard's trial time: the shards ran side by
  // side. 0 when no time was counted.
  double trialsPerSecond = 0;
  // How many reports ended on each outcome, by its text.
  std::map<std::string, std::int64_t> outcomes;
  // The report whose failure comes first in the seed range (the one nearest
  // its first seed), when any failed; else null.
  const ShardReport* firstFailure = nullptr;
  // Shards 0 .. N - 1 of the range that no report came from.
  std::vector<std::int64_t> missingShards;
  // Reports left out of the sum, with why: one read already (the same job's
  // report twice, or a copy), a second report of a shard already counted,
  // or one of another run than the first report's (another seed range,
  // other programs, other options that decide a verdict).
  struct LeftOut {
    const ShardReport* report;
    std::string why;
  };
  std::vector<LeftOut> leftOut;
  // The last line and the exit status, as for one job: the first failure's;
  // else 3 when shards of the range sent no report, a report was left out or
  // a job was refused, 130 when one was interrupted, or no difference.
  std::string headline;
  int exitStatus = 0;
};

ReportSum SumReports(const std::vector<ShardReport>& reports);

// The folder of a report's saved case as reached from the process's
// current directory: the report names it from the shard's own folder.
std::string SavedCaseFromHere(const ShardReport& report);

// The command that repeats a failing shard's failing trial alone on one
// machine: "cd DIR && vesk run OPTIONS --seed-arg --seed N -n 1", quoted
// for a POSIX shell; OPTIONS are those that decide a trial's verdict (the
// validator's among them, which judges the input). Empty when the report names no failing seed.
std::string RepeatCommand(const ShardReport& report);

}  // namespace vesk
