/*
 * Turns a finished job's options, figures and context into one JSON text and writes that text to
 * disk. ReportJson gathers everything, leaning on the small helpers that turn enums into words and
 * absent values into null, while WriteReportFile takes the finished text and knows nothing of its
 * members. NewJobId has to run before ReportJson, since the id reaches the report through
 * ReportContext. The member names and enum words chosen here are looked up again by
 * report_sum.cpp, so the two must change together.
 */
#include "engine/setup/report_file.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/base/fnv_hash.h"
#include "engine/base/json_text.h"
#include "engine/base/whole_files.h"
#include "engine/job/job_record.h"
#include "engine/setup/job_files.h"
#include "engine/trial/job_programs.h"
#include "engine/trial/program_costs.h"

namespace vesk {
namespace {

// RepeatCommand picks the comparison flag by these words; one it doesn't know adds no flag, so the
// repeated trial would be judged as an exact comparison.
const char* CheckName(AnswerCheck check) {
  switch (check) {
    case AnswerCheck::kExact: return "exact";
    case AnswerCheck::kIgnoreBlanks: return "ignore_blanks";
    case AnswerCheck::kNumbers: return "numbers";
    case AnswerCheck::kChecker: return "checker";
  }
  return "exact";
}

const char* ToleranceName(NumberTolerance tolerance) {
  switch (tolerance) {
    case NumberTolerance::kAbsoluteOrRelative: return "absolute_or_relative";
    case NumberTolerance::kAbsolute: return "absolute";
    case NumberTolerance::kRelative: return "relative";
  }
  return "absolute_or_relative";
}

// The value, or null when there is none.
template <typename T>
Json OrNull(const std::optional<T>& value) {
  // Tests presence, not value: a seed of 0 is written as 0, not as null.
  return value ? Json(*value) : Json();
}

// The options that decide a trial's verdict, and those that say which
// trials ran; enough to run the same trials again.
Json OptionsJson(const JobOptions& options) {
  // OtherRun compares several of these members as written text, so writing a number as a string
  // would make reports of one run look like different runs.
  Json json;
  json["generator"] = options.generator;
  json["program1"] = options.program1;
  json["program2"] = options.program2;
  json["input"] = options.inputName;
  json["output"] = options.outputName;
  json["time_limit_secs"] = options.timeLimitSecs;
  json["memory_limit_mib"] = options.memoryLimitMiB;
  json["wall_limit_secs"] = options.wallLimitSecs;
  json["output_limit_mib"] = OutputLimitMiB(options);
  json["check"] = CheckName(options.check);
  json["epsilon"] = options.numbersEpsilon;
  json["tolerance"] = ToleranceName(options.numbersTolerance);
  // A checker name left in the options while another check is chosen is blanked, so it can't set
  // two otherwise equal reports apart.
  json["checker"] = options.check == AnswerCheck::kChecker ? options.checker : "";
  json["stdio"] = options.stdio;
  // The judgement in force, not a raw flag; RepeatCommand adds a flag only where it differs from
  // stdio.
  json["runtime_errors"] = RuntimeErrorsJudged(options);
  json["cxxflags"] = options.cxxFlags;
  json["cflags"] = options.cFlags;
  json["sanitize"] = options.sanitize;
  json["python"] = options.python;
  json["seed_arg"] = options.seedArg;
  json["seed"] = OrNull(options.seedArg ? options.seed : std::nullopt);
  // A job without shards (count 0) is written as shard 0 of 1, so SumReports sees a complete
  // range.
  json["shard_index"] = options.shardCount > 0 ? options.shardIndex : 0;
  json["shard_count"] = options.shardCount > 0 ? options.shardCount : 1;
  json["max_trials"] = options.maxTrials;
  json["lanes"] = LanesWanted(options);
  json["shrink"] = options.shrink;
  json["validator"] = options.validator;
  json["save_cases"] = options.saveCasesDir;
  json["replay"] = options.replayDir;
  return json;
}

Json CostJson(const ProgramCost& cost) {
  Json json;
  json["runs"] = cost.runs;
  json["max_cpu_ms"] = cost.maxCpuMillis;
  json["mean_cpu_ms"] = cost.MeanCpuMillis();
  json["max_memory_kib"] = cost.maxMemoryKiB;
  return json;
}

Json CostsJson(const CostSnapshot& costs) {
  // A program without costs gets no member, and with no costs at all the result stays null rather
  // than an empty object.
  Json json;
  for (const ProgramRoleNames& names : kProgramRoles) {
    if (const ProgramCost* cost = costs.Of(names.role)) json[names.costName] = CostJson(*cost);
  }
  return json;
}

// null for an empty text.
Json TextOrNull(const std::string& text) { return text.empty() ? Json() : Json(text); }

}  // namespace

std::string ReportJson(const JobOptions& options, const JobReport& report,
                       const ReportContext& context) {
  const JobReport::Figures& figures = report.figures;
  // Stays empty, hence null in the report, when the job had no first seed or started no trial.
  std::optional<std::uint64_t> lastSeed;
  if (figures.firstSeed && figures.trialsStarted > 0)
    lastSeed = TrialSeed(*figures.firstSeed, figures.trialsStarted, figures.seedStep);
  Json json;
  json["report_version"] = kReportVersion;
  json["tool"] = "vesk";
  json["tool_version"] = context.toolVersion;
  json["working_directory"] = context.workingDirectory;
  json["job_id"] = context.jobId;
  json["options"] = OptionsJson(options);
  json["refused"] = report.kind == JobReport::Kind::kRefused;
  json["outcome"] = report.headline;
  json["exit_status"] = report.exitStatus;
  json["trials"] = report.trials;
  json["trials_started"] = figures.trialsStarted;
  json["seed_first"] = OrNull(figures.firstSeed);
  json["seed_step"] = figures.seedStep;
  json["seed_last"] = OrNull(lastSeed);
  json["failing_seed"] = OrNull(figures.failingSeed);
  json["generator_command"] = TextOrNull(figures.generatorCommand);
  json["programs_digest"] = TextOrNull(figures.programsDigest);
  json["case_saved"] = TextOrNull(figures.caseSaved);
  json["notes"] = report.notes;
  json["costs"] = CostsJson(figures.costs);
  json["trial_seconds"] = figures.trialSeconds;
  json["wall_seconds"] = context.wallSeconds;
  return JsonText(json) + "\n";
}

std::string NewJobId() {
  unsigned char bytes[16] = {};
  for (std::size_t got = 0; got < sizeof bytes;) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    // Must come before the failure test below, or a mere signal would switch to the clock; got is
    // unchanged, so the same bytes are asked for again.
    if (n < 0 && errno == EINTR) continue;
    // No random source at all: the clock and the pid still tell two jobs
    // apart.
    if (n <= 0) {
      const auto now = std::chrono::system_clock::now().time_since_epoch().count();
      Fnv1a hash;
      hash.Add(std::to_string(now)).Add(std::to_string(::getpid()));
      return hash.Hex() + hash.Add("2").Hex();
    }
    // getrandom may deliver fewer bytes than asked, so the loop goes on from where it stopped.
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  for (const unsigned char byte : bytes) {
    // High half first: byte 0x3f gives "3" then "f", and 16 bytes give 32 digits.
    id += kDigits[byte >> 4];
    id += kDigits[byte & 15];
  }
  return id;
}

std::string ReportFileProblem(const std::string& path, const JobOptions& options,
                              const std::string& workingDirectory) {
  // Compared before any path is resolved, so a file really named "-" has to be given as "./-".
  if (path == kReportToStandardOutput) return {};
  return OwnFileProblem("report file", path, options, workingDirectory);
}

// There is no case for "-" here: it would become a file of that name, so the caller must handle
// standard output itself.
bool WriteReportFile(const std::string& path, const std::string& json, std::string& error) {
  // Made beside it under a name of its own (made exclusively, so no file of
  // the user's is touched) and renamed over it: a reader sees the whole
  // report or none.
  const std::size_t slash = path.rfind('/');
  // "out/r.json" gives "out", "r.json" gives ".", and "/r.json" gives "/", where the substring
  // would be empty. It must be the target's own folder because a rename can't cross file systems.
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  if (WriteWholeFile(path, json, folder)) return true;
  // Read errno before anything else is called, as a later call may overwrite it. On success error
  // is left untouched.
  error = path + ": " + std::strerror(errno);
  return false;
}

}  // namespace vesk
