#include "engine/setup/report_sum.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <set>

#include "engine/base/command_words.h"
#include "engine/base/whole_files.h"
#include "engine/setup/job_options.h"
#include "engine/setup/job_report.h"
#include "engine/setup/report_file.h"

namespace vesk {
namespace {

constexpr std::uint64_t kSeedMask =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// The member named key of object, or null when object is no object or has
// no such member.
const Json* Find(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto member = object.find(key);
  return member != object.end() ? &*member : nullptr;
}

std::string Text(const Json& object, const char* key) {
  const Json* value = Find(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

bool Flag(const Json& object, const char* key) {
  const Json* value = Find(object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::optional<std::int64_t> Whole(const Json& object, const char* key) {
  const Json* value = Find(object, key);
  return value != nullptr ? AsInt(*value) : std::nullopt;
}

// The options that decide a trial's verdict: two reports that differ in any
// are not of one run, whatever their seeds.
constexpr const char* kVerdictOptions[] = {
    "time_limit_secs", "memory_limit_mib", "wall_limit_secs", "check",    "epsilon",
    "checker",         "stdio",            "runtime_errors",  "cxxflags", "cflags",
    "seed_arg",        "tolerance",        "sanitize"};

// A value as a comparable text; a string and a number of the same digits
// differ, as do a whole number and a double.
std::string Written(const Json* value) { return value == nullptr ? "absent" : JsonText(*value); }

// Why report is of another run than first; empty when it is of the same.
std::string OtherRun(const ShardReport& report, const ShardReport& first) {
  if (!report.programsDigest.empty() && !first.programsDigest.empty() &&
      report.programsDigest != first.programsDigest)
    return "its programs are not those of " + first.file;
  for (const char* key : kVerdictOptions) {
    if (Written(Find(report.options, key)) != Written(Find(first.options, key)))
      return "its option " + std::string(key) + " is not that of " + first.file;
  }
  if (report.seed != first.seed || report.shardCount != first.shardCount)
    return "it is of another seed range than " + first.file + " (first seed or shards differ)";
  return {};
}

// Where seed lies in the range that starts at first: 0 for the first seed.
std::uint64_t PlaceInRange(std::uint64_t seed, std::uint64_t first) {
  // Unsigned subtraction wraps and the mask drops the top bit, so distances are taken modulo 2^63
  // and a range that wraps stays in order: with first 2^63 - 1 and seed 0 the difference is 2^63 +
  // 1, and the mask leaves 1.
  return (seed - first) & kSeedMask;
}

}  // namespace

std::optional<ShardReport> ReadShardReport(const std::string& path, std::string& error) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    return std::nullopt;
  }
  std::string text;
  if (!ReadWholeFile(path, text)) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  std::string why;
  const std::optional<Json> json = ParseJson(text, why);
  if (!json || !json->is_object()) {
    error = path + ": not a report (" + (json ? "not a JSON object" : why) + ")";
    return std::nullopt;
  }
  const std::optional<std::int64_t> version = Whole(*json, "report_version");
  const Json* options = Find(*json, "options");
  const std::optional<std::int64_t> exitStatus = Whole(*json, "exit_status");
  const std::optional<std::int64_t> trials = Whole(*json, "trials");
  if (!version || !exitStatus || !trials || options == nullptr || !options->is_object()) {
    error = path + ": not a report (a member is missing)";
    return std::nullopt;
  }
  // Later versions only add members; a reader of version 1 reads them all.
  if (*version < 1) {
    error = path + ": not a report (report_version " + std::to_string(*version) + ")";
    return std::nullopt;
  }
  ShardReport report;
  report.file = path;
  report.refused = Flag(*json, "refused");
  report.outcome = Text(*json, "outcome");
  report.exitStatus = static_cast<int>(*exitStatus);
  report.trials = *trials;
  if (const Json* seconds = Find(*json, "trial_seconds"))
    report.trialSeconds = AsDouble(*seconds).value_or(0);
  if (const Json* seed = Find(*options, "seed")) report.seed = AsUint(*seed);
  report.shardIndex = Whole(*options, "shard_index").value_or(0);
  report.shardCount = std::max<std::int64_t>(Whole(*options, "shard_count").value_or(1), 1);
  if (const Json* seed = Find(*json, "failing_seed")) report.failingSeed = AsUint(*seed);
  report.caseSaved = Text(*json, "case_saved");
  report.workingDirectory = Text(*json, "working_directory");
  report.options = *options;
  report.jobId = Text(*json, "job_id");
  report.programsDigest = Text(*json, "programs_digest");
  return report;
}

ReportSum SumReports(const std::vector<ShardReport>& reports) {
  ReportSum sum;
  double longest = 0;
  bool refused = false;
  bool interrupted = false;
  bool allReachedBound = !reports.empty();
  std::map<std::string, const ShardReport*> jobs;
  std::map<std::int64_t, const ShardReport*> shards;
  for (const ShardReport& report : reports) {
    const ShardReport& first = reports.front();
    std::string why = &report == &first ? std::string() : OtherRun(report, first);
    if (const auto seen = jobs.find(report.jobId);
        why.empty() && !report.jobId.empty() && seen != jobs.end()) {
      why = "the same job's report as " + seen->second->file;
    } else if (const auto counted = shards.find(report.shardIndex);
               why.empty() && report.shardCount > 1 && counted != shards.end()) {
      why = "shard " + std::to_string(report.shardIndex) + " is counted already, from " +
            counted->second->file;
    }
    if (!why.empty()) {
      sum.leftOut.push_back({&report, std::move(why)});
      continue;
    }
    if (!report.jobId.empty()) jobs.emplace(report.jobId, &report);
    shards.emplace(report.shardIndex, &report);
    ++sum.reports;
    sum.trials += report.trials;
    longest = std::max(longest, report.trialSeconds);
    ++sum.outcomes[report.outcome];
    refused = refused || report.refused || report.exitStatus == kExitCannotRun;
    interrupted = interrupted || report.exitStatus == kExitInterrupted;
    allReachedBound = allReachedBound && report.exitStatus == kExitNoDifference;
    const bool failed = !report.refused && (report.exitStatus == kExitDifference ||
                                            report.exitStatus == kExitChildFailed);
    if (!failed) continue;
    // The failure nearest the range's first seed comes first; one without a
    // seed comes after every one with.
    const auto place = [](const ShardReport& r) {
      return r.failingSeed ? PlaceInRange(*r.failingSeed, r.seed.value_or(0))
                           : std::numeric_limits<std::uint64_t>::max();
    };
    if (sum.firstFailure == nullptr || place(report) < place(*sum.firstFailure))
      sum.firstFailure = &report;
  }
  if (longest > 0) sum.trialsPerSecond = static_cast<double>(sum.trials) / longest;
  if (!reports.empty()) {
    for (std::int64_t shard = 0; shard < reports.front().shardCount; ++shard) {
      if (shards.count(shard) == 0) sum.missingShards.push_back(shard);
      if (sum.missingShards.size() >= 100) break;
    }
  }
  if (sum.firstFailure != nullptr) {
    sum.headline = sum.firstFailure->outcome;
    sum.exitStatus = sum.firstFailure->exitStatus;
  } else if (!sum.leftOut.empty()) {
    // What was left out may be of this run after all: no success.
    sum.headline = "Error:Reports were left out of the sum";
    sum.exitStatus = kExitCannotRun;
  } else if (!sum.missingShards.empty()) {
    // Part of the range was never run, or its report was lost: no success.
    sum.headline = "Error:Not every shard of the range sent a report";
    sum.exitStatus = kExitCannotRun;
  } else if (refused || reports.empty()) {
    sum.headline = "Error:A job was refused or its report is missing";
    sum.exitStatus = kExitCannotRun;
  } else if (interrupted || !allReachedBound) {
    sum.headline = "Aborted";
    sum.exitStatus = kExitInterrupted;
  } else {
    sum.headline = "No difference in " + std::to_string(sum.trials) + " trials";
    sum.exitStatus = kExitNoDifference;
  }
  return sum;
}

std::string SavedCaseFromHere(const ShardReport& report) {
  namespace fs = std::filesystem;
  if (report.caseSaved.empty() || report.workingDirectory.empty()) return report.caseSaved;
  std::error_code error;
  const fs::path here = fs::current_path(error);
  const fs::path folder = (fs::path(report.workingDirectory) / report.caseSaved).lexically_normal();
  if (error) return folder.string();
  const fs::path relative = folder.lexically_proximate(here);
  // Far above here, the whole path reads better than a climb of "../".
  const auto climbs = std::count(relative.begin(), relative.end(), fs::path(".."));
  return climbs > 2 ? folder.string() : relative.string();
}

std::string RepeatCommand(const ShardReport& report) {
  if (!report.failingSeed) return {};
  const Json& options = report.options;
  const JobOptions defaults;
  std::vector<std::string> words = {"vesk", "run"};
  const auto add = [&](const char* flag, const std::string& value) {
    words.push_back(flag);
    words.push_back(value);
  };
  add("-g", Text(options, "generator"));
  add("-s", Text(options, "program1"));
  add("-p", Text(options, "program2"));
  if (const std::string input = Text(options, "input"); input != defaults.inputName)
    add("-i", input);
  if (const std::string output = Text(options, "output"); output != defaults.outputName)
    add("-o", output);
  if (const auto limit = Whole(options, "time_limit_secs"); limit && *limit != 1)
    add("-t", std::to_string(*limit));
  if (const auto memory = Whole(options, "memory_limit_mib"); memory && *memory > 0)
    add("--memory", std::to_string(*memory));
  if (const auto wall = Whole(options, "wall_limit_secs"); wall && *wall > 0)
    add("--wall", std::to_string(*wall));
  // The limit a job ran with, when it is not what the same flags give
  // anyway (reports from before the limit have none).
  if (const auto output = Whole(options, "output_limit_mib");
      output && *output != (Flag(options, "stdio") ? kStdioOutputLimitMiB : 0))
    add("--output-limit", std::to_string(*output));
  const std::string check = Text(options, "check");
  if (check == "ignore_blanks") words.push_back("-w");
  if (check == "numbers") {
    const Json* epsilon = Find(options, "epsilon");
    // Reports written before the tolerance kind could be chosen have none.
    const std::string tolerance = Text(options, "tolerance");
    add(tolerance == "absolute"   ? "--float-abs"
        : tolerance == "relative" ? "--float-rel"
                                  : "--float",
        epsilon == nullptr     ? "1e-06"
        : epsilon->is_string() ? epsilon->get<std::string>()
        : epsilon->is_number() ? JsonText(*epsilon)
                               : "");
  }
  if (check == "checker") add("--checker", Text(options, "checker"));
  // The validator judges every trial's input: without it, a trial that
  // ended on the input it rejected would run the programs instead.
  if (const std::string validator = Text(options, "validator"); !validator.empty())
    add("--validator", validator);
  const bool stdio = Flag(options, "stdio");
  if (stdio) words.push_back("--stdio");
  if (const bool judged = Flag(options, "runtime_errors"); judged != stdio)
    words.push_back(judged ? "--runtime-errors" : "--no-runtime-errors");
  if (const std::string flags = Text(options, "cxxflags"); flags != defaults.cxxFlags)
    add("--cxxflags", flags);
  if (const std::string flags = Text(options, "cflags"); flags != defaults.cFlags)
    add("--cflags", flags);
  if (Flag(options, "sanitize")) words.push_back("--sanitize");
  // Reports written before the interpreter could be chosen have none.
  if (const std::string python = Text(options, "python");
      !python.empty() && python != defaults.python)
    add("--python", python);
  words.push_back("--seed-arg");
  add("--seed", std::to_string(*report.failingSeed));
  add("-n", "1");
  std::string command;
  if (!report.workingDirectory.empty())
    command = "cd " + QuotedWord(report.workingDirectory) + " && ";
  for (std::size_t i = 0; i < words.size(); ++i)
    command += (i ? " " : "") + QuotedWord(words[i]);
  return command;
}

}  // namespace vesk
