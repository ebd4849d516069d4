#include "engine/setup/report_file.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/base/fnv_hash.h"
#include "engine/base/json_writer.h"
#include "engine/base/whole_files.h"
#include "engine/job/job_record.h"
#include "engine/setup/job_files.h"

namespace vesk {
namespace {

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

// The options that decide a trial's verdict, and those that say which
// trials ran; enough to run the same trials again.
std::string OptionsJson(const JobOptions& options) {
  JsonObjectWriter json(1);
  json.Add("generator", options.generator)
      .Add("program1", options.program1)
      .Add("program2", options.program2)
      .Add("input", options.inputName)
      .Add("output", options.outputName)
      .Add("time_limit_secs", options.timeLimitSecs)
      .Add("memory_limit_mib", options.memoryLimitMiB)
      .Add("wall_limit_secs", options.wallLimitSecs)
      .Add("output_limit_mib", OutputLimitMiB(options))
      .Add("check", CheckName(options.check))
      .Add("epsilon", options.numbersEpsilon)
      .Add("tolerance", ToleranceName(options.numbersTolerance))
      .Add("checker", options.check == AnswerCheck::kChecker ? options.checker : "")
      .Add("stdio", options.stdio)
      .Add("runtime_errors", RuntimeErrorsJudged(options))
      .Add("cxxflags", options.cxxFlags)
      .Add("cflags", options.cFlags)
      .Add("python", options.python)
      .Add("seed_arg", options.seedArg)
      .Add("seed", options.seedArg ? options.seed : std::nullopt)
      .Add("shard_index", options.shardCount > 0 ? options.shardIndex : 0)
      .Add("shard_count", options.shardCount > 0 ? options.shardCount : 1)
      .Add("max_trials", options.maxTrials)
      .Add("lanes", LanesWanted(options))
      .Add("shrink", options.shrink)
      .Add("validator", options.validator)
      .Add("save_cases", options.saveCasesDir)
      .Add("replay", options.replayDir);
  return json.Text();
}

std::string CostJson(const ProgramCost& cost) {
  JsonObjectWriter json(2);
  json.Add("runs", cost.runs)
      .Add("max_cpu_ms", cost.maxCpuMillis)
      .Add("mean_cpu_ms", cost.MeanCpuMillis())
      .Add("max_memory_kib", cost.maxMemoryKiB);
  return json.Text();
}

std::string CostsJson(const CostSnapshot& costs) {
  JsonObjectWriter json(1);
  json.AddRaw("generator", CostJson(costs.generator))
      .AddRaw("program1", CostJson(costs.program1))
      .AddRaw("program2", CostJson(costs.program2))
      .AddRaw("checker", CostJson(costs.checker));
  return json.Text();
}

}  // namespace

std::string ReportJson(const JobOptions& options, const JobReport& report,
                       const ReportContext& context) {
  const JobReport::Figures& figures = report.figures;
  std::optional<std::uint64_t> lastSeed;
  if (figures.firstSeed && figures.trialsStarted > 0)
    lastSeed = TrialSeed(*figures.firstSeed, figures.trialsStarted, figures.seedStep);
  JsonObjectWriter json;
  json.Add("report_version", kReportVersion)
      .Add("tool", "vesk")
      .Add("tool_version", context.toolVersion)
      .Add("working_directory", context.workingDirectory)
      .Add("job_id", context.jobId)
      .AddRaw("options", OptionsJson(options))
      .Add("refused", report.kind == JobReport::Kind::kRefused)
      .Add("outcome", report.headline)
      .Add("exit_status", report.exitStatus)
      .Add("trials", report.trials)
      .Add("trials_started", figures.trialsStarted)
      .Add("seed_first", figures.firstSeed)
      .Add("seed_step", figures.seedStep)
      .Add("seed_last", lastSeed)
      .Add("failing_seed", figures.failingSeed);
  if (figures.programsDigest.empty())
    json.AddNull("programs_digest");
  else
    json.Add("programs_digest", figures.programsDigest);
  if (figures.caseSaved.empty())
    json.AddNull("case_saved");
  else
    json.Add("case_saved", figures.caseSaved);
  json.AddRaw("notes", JsonStringArray(report.notes))
      .AddRaw("costs", CostsJson(figures.costs))
      .Add("trial_seconds", figures.trialSeconds)
      .Add("wall_seconds", context.wallSeconds);
  return json.Text() + "\n";
}

std::string NewJobId() {
  unsigned char bytes[16] = {};
  for (std::size_t got = 0; got < sizeof bytes;) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    // No random source at all: the clock and the pid still tell two jobs
    // apart.
    if (n <= 0) {
      const auto now = std::chrono::system_clock::now().time_since_epoch().count();
      Fnv1a hash;
      hash.Add(std::to_string(now)).Add(std::to_string(::getpid()));
      return hash.Hex() + hash.Add("2").Hex();
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  for (const unsigned char byte : bytes) {
    id += kDigits[byte >> 4];
    id += kDigits[byte & 15];
  }
  return id;
}

std::string ReportFileProblem(const std::string& path, const JobOptions& options,
                              const std::string& workingDirectory) {
  if (path == kReportToStandardOutput) return {};
  return OwnFileProblem("report file", path, options, workingDirectory);
}

bool WriteReportFile(const std::string& path, const std::string& json, std::string& error) {
  // Made beside it under a name of its own (made exclusively, so no file of
  // the user's is touched) and renamed over it: a reader sees the whole
  // report or none.
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (WriteWholeFile(path, json, folder)) return true;
  error = path + ": " + std::strerror(errno);
  return false;
}

}  // namespace vesk
