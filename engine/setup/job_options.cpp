/*
 * Checks, repairs and interprets the choices of one job without touching the disk. ProblemsWith
 * refuses: it gathers a message for each problem it finds and changes nothing. WithinRanges
 * repairs: it takes a copy, brings its numbers into range and returns it, but leaves names and
 * conflicting choices alone, so its result can still have problems for ProblemsWith to tell. Both
 * use the same range constants, and LanesWanted turns the lane setting into an actual count.
 */
#include "engine/setup/job_options.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "engine/setup/program_sources.h"  // SplitFlags

namespace vesk {
namespace {

// Refuses anything that could lead out of a folder or name the folder itself: "in/a.txt", "." and
// ".." fail, "a.txt" passes.
bool PlainFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// Whether flag chooses the language standard.
bool NamesStandard(std::string_view flag) {
  return flag.rfind("-std=", 0) == 0 || flag.rfind("--std=", 0) == 0;
}

}  // namespace

// Over "-O2 -std=gnu++20", "-O3" gives "-O2 -std=gnu++20 -O3", "=-O3" gives "-std=gnu++20 -O3",
// and "=-std=c++17" gives "-std=c++17" alone.
std::string FlagsOverDefaults(std::string_view defaults, const std::string& given) {
  if (given.empty() || given.front() != '=') {
    return given.empty() ? std::string(defaults) : std::string(defaults) + " " + given;
  }
  const std::string_view replacing = std::string_view(given).substr(1);
  const std::vector<std::string> theirs = SplitFlags(replacing);
  std::string flags;
  if (std::none_of(theirs.begin(), theirs.end(), NamesStandard)) {
    for (const std::string& flag : SplitFlags(defaults)) {
      if (NamesStandard(flag)) flags += (flags.empty() ? "" : " ") + flag;
    }
  }
  // A lone "=" ends here: only the defaults' standard is left, or nothing when they name none, as
  // with the C defaults.
  if (theirs.empty()) return flags;
  return flags.empty() ? std::string(replacing) : flags + " " + std::string(replacing);
}

std::vector<std::string> ProblemsWith(const JobOptions& options) {
  std::vector<std::string> problems;
  // Reports a value out of range in the words of the range itself, so message and limit are kept
  // together in one constant.
  const auto outside = [&](const char* what, std::int64_t value, const WholeRange& range) {
    if (!range.Contains(value))
      problems.push_back("Error:The " + std::string(what) + " must be " + range.expected);
  };
  // A program left unnamed is told as a missing file, when the files are
  // looked at; the two files of a trial have nothing to look at.
  if (options.inputName.empty()) problems.push_back("Error:The input file is not named");
  if (options.outputName.empty()) problems.push_back("Error:The output file is not named");
  outside("time limit", options.timeLimitSecs, kTimeLimitRange);
  // isfinite refuses infinity as well as NaN, which the comparison with 0 alone would not do for
  // infinity.
  if (options.check == AnswerCheck::kNumbers &&
      !(std::isfinite(options.numbersEpsilon) && options.numbersEpsilon >= 0))
    problems.push_back("Error:The tolerance EPS must be a non-negative decimal number");
  if (options.check == AnswerCheck::kChecker && options.checker.empty())
    problems.push_back("Error:Comparing by a checker program, but no checker is named");
  // Blanks ignored with an interactor change nothing and are left alone (the
  // windows' "Ignore Spaces" box may well be checked); a tolerance asked for
  // would be silently dropped, so it is refused.
  if (options.check == AnswerCheck::kNumbers && !options.interactor.empty())
    problems.push_back(
        "Error:With an interactor there are no answers to compare as numbers within EPS "
        "(--float): the interactor judges each conversation, and a checker may judge its "
        "result files");
  outside("number of lanes", options.lanes, kLanesRange);
  // Asks LanesWanted, not options.lanes: a setting of 0 on a machine with 8 cores means 8 lanes
  // and needs plain names too.
  if (LanesWanted(options) > 1 &&
      !(PlainFileName(options.inputName) && PlainFileName(options.outputName)))
    problems.push_back(
        "Error:With more than one lane, the input and output names must be plain file names");
  // Zero means "no bound" in these options though their ranges start at 1, so it is let through
  // before the range is tested; a negative value is still refused.
  if (options.maxTrials != 0) outside("number of trials", options.maxTrials, kMaxTrialsRange);
  if (options.memoryLimitMiB != 0) outside("memory limit", options.memoryLimitMiB, kMemoryLimitRange);
  if (options.wallLimitSecs != 0) outside("wall-clock limit", options.wallLimitSecs, kWallLimitRange);
  if (options.outputLimitMiB) outside("output limit", *options.outputLimitMiB, kOutputLimitRange);
  // An unused seed is not held against the user: it is tested only when seeds are passed. The cast
  // is needed because the seed is unsigned and may exceed the signed maximum.
  if (options.seedArg && options.seed &&
      *options.seed > static_cast<std::uint64_t>(kSeedRange.high))
    problems.push_back("Error:The first seed must be " + std::string(kSeedRange.expected));
  if (options.shardCount != 0) {
    outside("number of shards", options.shardCount, kShardCountRange);
    // K counts from 0, so with N = 4 the valid shards are 0 to 3.
    if (options.shardIndex < 0 || options.shardIndex >= options.shardCount)
      problems.push_back("Error:The shard K/N must have K from 0 to N - 1");
    if (!options.seedArg || !options.seed)
      problems.push_back(
          "Error:A shard needs the seed passed to the generator and the first seed given "
          "(--seed-arg --seed S), the same in every shard");
  }
  if (options.shrink) outside("shrinking time", options.shrinkSecs, kShrinkTimeRange);
  if (options.python.empty()) problems.push_back("Error:The Python interpreter is not named");
  return problems;
}

std::int32_t LanesWanted(const JobOptions& options) {
  if (options.lanes > 0) return options.lanes;
  // hardware_concurrency may return 0 when the count is unknown; one lane is then used.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<std::int32_t>(cores) : 1;
}

JobOptions WithinRanges(JobOptions options) {
  const auto clamp = [](auto value, const WholeRange& range, bool zeroIsNone) {
    using Value = decltype(value);
    // For options where 0 means none, a negative number becomes 0 rather than the range's low end:
    // -5 trials turns into no bound, not into a single trial.
    if (zeroIsNone && value <= 0) return Value{0};
    return static_cast<Value>(std::clamp<std::int64_t>(value, range.low, range.high));
  };
  options.timeLimitSecs = clamp(options.timeLimitSecs, kTimeLimitRange, false);
  // The range of lanes includes 0, so a negative number becomes 0, one lane a core.
  options.lanes = clamp(options.lanes, kLanesRange, false);
  options.maxTrials = clamp(options.maxTrials, kMaxTrialsRange, true);
  options.memoryLimitMiB = clamp(options.memoryLimitMiB, kMemoryLimitRange, true);
  options.wallLimitSecs = clamp(options.wallLimitSecs, kWallLimitRange, true);
  // An output limit never chosen stays unset, since OutputLimitMiB tells that apart from a chosen
  // 0.
  if (options.outputLimitMiB)
    options.outputLimitMiB = clamp(*options.outputLimitMiB, kOutputLimitRange, true);
  options.shrinkSecs = clamp(options.shrinkSecs, kShrinkTimeRange, false);
  if (options.seed && *options.seed > static_cast<std::uint64_t>(kSeedRange.high))
    options.seed.reset();
  // Index and count are dropped together: shard 4 of 4 becomes an unsplit job, as no nearby shard
  // could be presumed to be the one meant.
  if (!kShardCountRange.Contains(options.shardCount) || options.shardIndex < 0 ||
      options.shardIndex >= options.shardCount)
    options.shardIndex = options.shardCount = 0;
  if (!(std::isfinite(options.numbersEpsilon) && options.numbersEpsilon >= 0))
    options.numbersEpsilon = JobOptions().numbersEpsilon;
  // The enum is compared as an integer, since a value read back may match no enumerator; kRelative
  // is taken as the highest, so a kind added after it must move this bound.
  if (const int tolerance = static_cast<int>(options.numbersTolerance);
      tolerance < 0 || tolerance > static_cast<int>(NumberTolerance::kRelative))
    options.numbersTolerance = JobOptions().numbersTolerance;
  return options;
}

}  // namespace vesk
