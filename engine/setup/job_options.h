// Every choice of one job, as both front ends offer it (the terminal's flags,
// the windows' fields and Options dialog), the ranges each number accepts, and
// the one check of a whole set of choices.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compare/compare_outputs.h"
#include "engine/process/child_limits.h"

namespace vesk {

// The whole numbers an option accepts, with the words that say so in a
// message ("... is not a whole number of seconds from 1 to 20").
struct WholeRange {
  std::int64_t low;
  std::int64_t high;
  const char* expected;

  constexpr bool Contains(std::int64_t value) const { return value >= low && value <= high; }
};

// The CPU-time limit of every child, in seconds.
inline constexpr WholeRange kTimeLimitRange{1, 20, "a whole number of seconds from 1 to 20"};
// Trials run at once; 0 asks for one a processor core.
inline constexpr WholeRange kLanesRange{0, 256, "a whole number of lanes from 0 to 256"};
// Agreeing trials after which a job ends (0, the default, is no bound).
inline constexpr WholeRange kMaxTrialsRange{1, std::numeric_limits<std::int32_t>::max(),
                                            "a whole number of trials from 1 to 2147483647"};
// Limits beyond CPU time, when given (0, the default, is none).
inline constexpr WholeRange kMemoryLimitRange{1, 1024 * 1024,
                                              "a whole number of MiB from 1 to 1048576"};
inline constexpr WholeRange kWallLimitRange{1, 24 * 60 * 60,
                                            "a whole number of seconds from 1 to 86400"};
// The most a generator or program may write into a file, in MiB; 0 is none.
inline constexpr WholeRange kOutputLimitRange{0, 1024 * 1024,
                                              "a whole number of MiB from 0 (none) to 1048576"};
// The output limit with standard streams when none is chosen: the tool
// itself writes what the programs print into files.
inline constexpr std::int64_t kStdioOutputLimitMiB = 1024;
// How long a failing input may be shrunk, in seconds.
inline constexpr WholeRange kShrinkTimeRange{1, 24 * 60 * 60,
                                             "a whole number of seconds from 1 to 86400"};
// A first seed given; seeds stay below 2^63.
inline constexpr WholeRange kSeedRange{0, std::numeric_limits<std::int64_t>::max(),
                                       "a whole number from 0 to 9223372036854775807"};
// How many shards one seed range may be split into.
inline constexpr WholeRange kShardCountRange{1, std::numeric_limits<std::int32_t>::max(),
                                             "a whole number of shards from 1 to 2147483647"};

// The compiler flags used when none are given.
inline constexpr std::string_view kDefaultCxxFlags = "-O2 -std=gnu++20";
inline constexpr std::string_view kDefaultCFlags = "-O2";
// The interpreter of Python scripts when none is chosen, looked up on PATH.
inline constexpr std::string_view kDefaultPython = "python3";

// The flags a compiler gets from the flags given over its defaults: given
// goes after the defaults, where g++ and gcc take the last -O or -std; a value
// that starts with "=" replaces them, but for the defaults' language
// standard (-std=), which is kept before the rest unless given names a
// standard of its own (-std= or --std=). Nothing given: the defaults.
std::string FlagsOverDefaults(std::string_view defaults, const std::string& given);

// How program 2's answer is judged.
enum class AnswerCheck {
  kExact,         // the two answers byte for byte
  kIgnoreBlanks,  // with spaces, tabs and line ends not counted
  kNumbers,       // token by token, numbers within numbersEpsilon as numbersTolerance says
  kChecker,       // the checker program decides
};

struct JobOptions {
  // The three programs, as the user named them (paths; relative ones
  // resolve against the job's working directory).
  std::string generator = "Generator.exe";
  std::string program1 = "Standard.exe";
  std::string program2 = "Yourprog.exe";
  // The files of a trial.
  std::string inputName = "input.txt";
  std::string outputName = "output.txt";
  std::int32_t timeLimitSecs = 1;

  // Comparison. The tolerance and the checker are kept while another check
  // is chosen, so that choosing theirs again finds them.
  AnswerCheck check = AnswerCheck::kExact;
  double numbersEpsilon = 1e-6;
  // How numbers agree within numbersEpsilon (see NumberTolerance): relative
  // is to program 1's number, the reference.
  NumberTolerance numbersTolerance = NumberTolerance::kAbsoluteOrRelative;
  std::string checker;
  // An interactor that each program converses with instead of reading the
  // input file, and that judges it (run as INTERACTOR INPUT RESULT; see
  // engine/trial/interaction.h); empty for none. With one, answers are not
  // compared; a checker (check kChecker) judges its two result files in the
  // answers' places once it accepted both; kNumbers is refused
  // (ProblemsWith) and kIgnoreBlanks changes nothing.
  std::string interactor;
  // After a difference, keep both answers beside the input (the output name
  // with ".1" and ".2") and say where they first differ.
  bool keepAnswers = false;

  // Running.
  std::int32_t lanes = 1;      // 0: one per processor core
  std::int32_t maxTrials = 0;  // end after this many agreeing trials; 0: never
  // Programs read the input on standard input and print their answer; the
  // generator prints the input.
  bool stdio = false;
  // Whether a program ended by a signal or with an exit status other than 0
  // fails the trial ("Program1 Runtime Error"), as judges fail it; none:
  // with stdio only (contest programs), since in file mode exit codes are
  // ignored on purpose (RuntimeErrorsJudged).
  std::optional<bool> runtimeErrors;

  // Limits of every child beyond CPU time; 0: none.
  std::int64_t memoryLimitMiB = 0;
  std::int32_t wallLimitSecs = 0;
  // The most the generator and each program may write into a file, in MiB
  // (0: no limit); none chosen: kStdioOutputLimitMiB with stdio, where the
  // tool writes what they print into files, else no limit
  // (OutputLimitMiB).
  std::optional<std::int64_t> outputLimitMiB;

  // The generator gets the trial's seed as its one argument: seed + k - 1 for
  // trial k. The first seed is kept while seeds are off; none: drawn.
  bool seedArg = false;
  std::optional<std::uint64_t> seed;
  // One shard of a seed range split among shardCount jobs (0: not split):
  // trial k gets seed + shardIndex + (k - 1) * shardCount, so that the
  // shards 0 .. shardCount - 1 together cover the range without overlap.
  // Needs seeds passed and a first seed given: shards on different machines
  // could not agree on a drawn one.
  std::int32_t shardIndex = 0;
  std::int32_t shardCount = 0;

  // Shrinking of a failing input, for at most shrinkSecs.
  bool shrink = false;
  std::int32_t shrinkSecs = 30;
  // A program that judges every input before the programs run (the
  // generator's, a replayed case's, each candidate of the shrinking); empty
  // for none. An input it rejects ends the job (Outcome::kGenInvalidInput).
  std::string validator;

  // A folder where each failing job keeps its case (empty: none), and one
  // whose saved cases run before the first random trial (empty: none).
  std::string saveCasesDir;
  std::string replayDir;

  // Flags for compiling a C++ or a C source, split on blanks.
  std::string cxxFlags{kDefaultCxxFlags};
  std::string cFlags{kDefaultCFlags};
  // C and C++ sources are built with AddressSanitizer and
  // UndefinedBehaviorSanitizer (and the C++ library's assertions) after the
  // flags; a program 1 or 2 whose sanitizer reports fails the trial as its
  // runtime error, whether or not runtime errors are judged otherwise.
  bool sanitize = false;
  // The interpreter that runs a .py generator, program, checker, interactor
  // or validator: a bare name is looked up on PATH, anything with a "/" is a
  // path (a relative one resolves against the working directory).
  std::string python{kDefaultPython};
};

// Every problem with the options, each a message ready to show ("Error:..."),
// in the order of the fields; empty when the job may be prepared. Nothing on
// disk is looked at: the files are checked when the job is prepared.
std::vector<std::string> ProblemsWith(const JobOptions& options);

// Whether a job with these options fails a program for its runtime error:
// as chosen, or, when not chosen, with stdio.
inline bool RuntimeErrorsJudged(const JobOptions& options) {
  return options.runtimeErrors.value_or(options.stdio);
}

// The output limit of a job with these options, in MiB, 0 for none: as
// chosen, or, when not chosen, kStdioOutputLimitMiB with stdio.
inline std::int64_t OutputLimitMiB(const JobOptions& options) {
  return options.outputLimitMiB.value_or(options.stdio ? kStdioOutputLimitMiB : 0);
}

// The limits of every child of a job with these options, made once: the
// CPU time (timeLimitSecs, in ms), the memory, the wall time and the output
// limit (OutputLimitMiB); the idle limit as every job has it.
inline Limits LimitsOf(const JobOptions& options) {
  Limits limits;
  limits.cpuMillis = options.timeLimitSecs * 1000;
  limits.memoryMiB = options.memoryLimitMiB;
  limits.wallSecs = options.wallLimitSecs;
  limits.outputMiB = OutputLimitMiB(options);
  return limits;
}

// The number of lanes a job with these options runs: with 0, one a
// processor core.
std::int32_t LanesWanted(const JobOptions& options);

// The options with every number brought into its range (a first seed out of
// range is dropped, a tolerance kind unknown is the default), for options
// read back from somewhere older or edited by hand.
JobOptions WithinRanges(JobOptions options);

}  // namespace vesk
