#include "cli/options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "cli/exit_status.h"
#include "engine/setup/job_options.h"

namespace vesk::cli {
namespace {

constexpr const char* kVersion = VESK_VERSION;

constexpr const char* kRunFooter =
    "Runs trials until the two answers differ: the generator writes the input file, each\n"
    "program reads it and writes its answer to the output file, and the answers are\n"
    "compared. Ends with \"trials: N\" and the outcome on standard output; with\n"
    "--details or --checker, lines about the trial that ended the job come between.\n"
    "Progress (trial and step) is shown on standard error when it is a terminal.\n"
    "Ctrl-C, SIGTERM or SIGHUP halts the job and cleans up.\n"
    "With -j N, N trials run at once, each in a folder of its own inside the scratch\n"
    "directory; the input and output names must then be plain file names. The first\n"
    "failure stops every lane, and its input file is moved here under the input name.\n"
    "With --details, a job that ends with a difference keeps both answers here beside the\n"
    "input, as OUTPUT.1 (program 1's) and OUTPUT.2 (program 2's), and prints where they\n"
    "first differ; a program of the failing trial that crashed or exited with a status\n"
    "other than 0 is named. With --checker PROG, PROG judges each answer of program 2:\n"
    "it runs in the trial's folder as \"PROG INPUT ANSWER2 ANSWER1\" under the time limit;\n"
    "exit status 0 accepts, 1 (wrong answer) and 2 (presentation error) are a difference,\n"
    "shown with the first line it printed; anything else is \"Checker Failed\".\n"
    "A program may be a C++ source (.cpp, .cc, .cxx), compiled once per job with g++\n"
    "and --cxxflags; a C source (.c), compiled with gcc and --cflags; a Python script\n"
    "(.py), run with python3 from PATH (or --python PROG); or any other file, run as it\n"
    "is. Compiled programs are cached in $XDG_CACHE_HOME/vesk-compare (or\n"
    "~/.cache/vesk-compare), newest 64 kept. When the interpreter alone takes more than\n"
    "a tenth of the time limit to start, a note on standard error says so.\n"
    "--memory MIB ends a program whose resident memory (with the processes it starts,\n"
    "where a cgroup can be made) goes over MIB; --wall SECS one that runs for more than\n"
    "SECS of real time. With --seed-arg the generator gets one argument, the trial's\n"
    "seed: S + k - 1 for trial k, modulo 2^63 (S from --seed, or drawn); a failing job\n"
    "prints \"seed: N\" before the last line, and \"--seed-arg --seed N -n 1\" repeats that\n"
    "trial. --shard K/N with --seed S runs only the trials with seeds S+K, S+K+N, ...:\n"
    "N jobs with the same S and K from 0 to N-1 cover the range without overlap.\n"
    "--report FILE writes the job's report as one JSON object when it ends, also when it\n"
    "fails, is halted or refused; \"vesk report FILES...\" sums such reports. FILE may not\n"
    "be a link, a device or a file of the job. With \"--report -\" the report is all that\n"
    "standard output holds, and the lines the job prints go to standard error.\n"
    "What each program cost (the most CPU time and memory of a run, the mean CPU time)\n"
    "is shown on standard error at the end when it is a terminal; --stats prints it on\n"
    "standard output before the last line, as \"stats: PROGRAM runs=N max_cpu_ms=N\n"
    "mean_cpu_ms=X max_memory_kib=N\" lines.\n"
    "With --stdio, a program that printed nothing has no output, and a generator that\n"
    "printed nothing ends the job (\"Generator Has no Output\"). With --runtime-errors (the\n"
    "default with --stdio), a program ended by a signal or with an exit status other than\n"
    "0 ends the job as \"Program1 Runtime Error\" or \"Program2 Runtime Error\", naming\n"
    "the signal or status; --no-runtime-errors (the default without --stdio) judges only\n"
    "the answers.\n"
    "With --shrink, a job that ends on a difference, or program 2 over its limit, without\n"
    "output or with a runtime error, then searches for a smaller input that fails the\n"
    "same way (program 1 sound, --validator accepting) and leaves the smallest as the\n"
    "input file, the original as INPUT.orig, and prints \"shrunk: A -> B bytes\" before the outcome.\n"
    "With --validator PROG, every input is judged before the programs run (with or without\n"
    "--shrink): PROG runs in the trial's folder with the input on its standard input (and\n"
    "as the input file); exit status 0 accepts it. Any other status ends the job as\n"
    "\"Generator Invalid Input\", the input kept, shown with the first line PROG printed; a\n"
    "crash, a limit or a PROG that cannot start is \"Validator Failed\".\n"
    "With --interactor PROG, an interactive problem: the generator's input is PROG's hidden\n"
    "data, and for each program PROG runs as \"PROG INPUT RESULT\", its standard output\n"
    "wired to the program's standard input and the program's standard output to its\n"
    "standard input. PROG's exit status is its verdict: 0 accepts, 1 (wrong answer) and\n"
    "2 (presentation error) reject (program 1: \"Program1 Wrong Answer\"; program 2: a\n"
    "difference); anything else, a crash or a limit is \"Interactor Failed\", but PROG\n"
    "ended by SIGPIPE after the program stopped reading it rejects the program. PROG's\n"
    "CPU time counts everything it starts. With --checker CHECKER, once PROG accepted\n"
    "both, \"CHECKER INPUT RESULT2 RESULT1\" judges its result files as it judges answers;\n"
    "--float is refused. A conversation in which neither side (nor anything it started)\n"
    "uses CPU time for 2 seconds has stalled (\"Program2 Idleness Limit Exceed\"). With\n"
    "--details the tool relays the two and, on a rejection, keeps PROG's result files\n"
    "(OUTPUT.1, OUTPUT.2) and transcripts of both conversations (OUTPUT.1.transcript,\n"
    "OUTPUT.2.transcript), and says where they first differ.\n"
    "\n"
    "Exit status:\n"
    "  0    --max-trials reached, no difference (\"No difference in N trials\")\n"
    "  1    the answers differ (\"Difference Data Found!\"); the input file keeps the case\n"
    "  2    a child went over a limit (CPU time, memory, wall time), a program left no\n"
    "       output file or had a runtime error, the checker, the validator or the\n"
    "       interactor failed, the validator rejected an input, a conversation stalled, or\n"
    "       the interactor rejected program 1\n"
    "  3    a bad option, a program missing or not compiling, or the scratch directory\n"
    "       could not be made\n"
    "  130  interrupted (\"Aborted\")";

constexpr const char* kFooter =
    "vesk run exits with 0 when --max-trials is reached with no difference, 1 when the\n"
    "answers differ, 2 when a child goes over a limit, leaves no output or has a runtime\n"
    "error, 3 for a bad option, a missing program or no scratch directory, and 130 when\n"
    "interrupted.\n"
    "vesk compare exits with 0 for same, 1 for different, 2 when a file cannot be read.\n"
    "Use \"vesk run --help\" for more about a job.";

constexpr const char* kReportFooter =
    "Reads the JSON reports that \"vesk run --report FILE\" wrote and prints the sum:\n"
    "the reports, trials, trials per second over all of them, how many ended on each\n"
    "outcome, shards of the range that sent no report, and, when any failed, the first\n"
    "failing seed in the range, its saved case and the command that repeats that trial\n"
    "alone. Exits as one job would: with the first failure's status (1 or 2); else 3\n"
    "when a shard sent no report, a job was refused or a report cannot be read; 130\n"
    "when a job was interrupted; 0 when every job reached --max-trials with no\n"
    "difference.";

constexpr const char* kCompareFooter =
    "Prints \"same\" or \"different\"; after \"different\", a line that says where the files\n"
    "first differ. With --float, files are compared token by token and two numbers agree\n"
    "when they differ by at most EPS, or by at most EPS times the larger of the two;\n"
    "with --float-abs by at most EPS; with --float-rel by at most EPS times FILE1's\n"
    "number. Numbers equal in value always agree (with EPS 0 only they do), and so do\n"
    "two NaNs.\n"
    "Exit status: 0 same, 1 different, 2 a file cannot be read, 3 a bad command line.";

// A whole number within range, written in plain decimal digits; anything
// else is refused with a message that says what is expected.
CLI::Validator WholeNumberIn(const WholeRange& range) {
  return CLI::Validator(
      [range](std::string& value) {
        std::int64_t number = 0;
        const char* end = value.data() + value.size();
        const auto [stop, error] = std::from_chars(value.data(), end, number);
        if (value.empty() || error != std::errc() || stop != end || !range.Contains(number))
          return "\"" + value + "\" is not " + range.expected;
        return std::string();
      },
      "", "WholeNumber");
}

// A tolerance: a non-negative decimal number such as 1e-6 or 0.001.
CLI::Validator Tolerance() {
  return CLI::Validator(
      [](std::string& value) {
        double number = 0;
        const char* end = value.data() + value.size();
        const auto [stop, error] = std::from_chars(value.data(), end, number);
        if (value.empty() || value[0] == '-' || error != std::errc() || stop != end ||
            !std::isfinite(number))
          return "\"" + value + "\" is not a non-negative decimal number";
        return std::string();
      },
      "", "Tolerance");
}

// A path or file name with its default shown; an empty one can only fail.
void AddName(CLI::App& app, const char* flags, std::string& value, const char* kind,
             const char* description) {
  app.add_option(flags, value, description)
      ->type_name(kind)
      ->capture_default_str()
      ->check(CLI::Validator(
          [](std::string& name) { return name.empty() ? "must not be empty" : std::string(); }, "",
          "NonEmpty"));
}

// --float, --float-abs and --float-rel as given: at most one of them.
struct FloatFlags {
  std::optional<double> epsilon[3];  // in the order of NumberTolerance
};

constexpr const char* kFloatsExclusive =
    "Error:Only one of --float, --float-abs and --float-rel may be given";

// The three ways of comparing numbers, one flag each, sharing the tolerance;
// reference names the answer --float-rel measures against.
void AddFloatOptions(CLI::App& app, FloatFlags& flags, const std::string& reference) {
  const auto add = [&](const char* flag, NumberTolerance tolerance,
                       const std::string& description) {
    app.add_option(flag, flags.epsilon[static_cast<int>(tolerance)], description)
        ->type_name("EPS")
        ->check(Tolerance());
  };
  add("--float", NumberTolerance::kAbsoluteOrRelative,
      "Compare token by token; numbers agree within EPS (absolute or relative)");
  add("--float-abs", NumberTolerance::kAbsolute,
      "Compare token by token; numbers agree when |a - b| <= EPS");
  add("--float-rel", NumberTolerance::kRelative,
      "Compare token by token; numbers agree when |a - b| <= EPS * |a|, a being " + reference);
}

// The one flag given into epsilon and tolerance; false when more than one was.
bool ChosenFloat(const FloatFlags& flags, std::optional<double>& epsilon,
                 NumberTolerance& tolerance) {
  int given = 0;
  for (int kind = 0; kind < 3; ++kind) {
    if (!flags.epsilon[kind]) continue;
    ++given;
    epsilon = flags.epsilon[kind];
    tolerance = static_cast<NumberTolerance>(kind);
  }
  return given <= 1;
}

// What the comparison flags said, turned into one check after parsing: a
// checker judges instead of any comparison, and numbers beat blanks.
struct CheckFlags {
  bool ignoreSpaces = false;
  FloatFlags floats;
  // --runtime-errors and --no-runtime-errors; neither: as --stdio says.
  bool runtimeErrors = false;
  bool noRuntimeErrors = false;
  // --cxxflags and --cflags as given, added to the defaults afterwards.
  std::optional<std::string> cxxFlags;
  std::optional<std::string> cFlags;
};

// Flags given for a compiler go after the defaults, where g++ and gcc take
// the last -O or -std given; a value that starts with "=" replaces them.
std::string WithDefaultFlags(std::string_view defaults, const std::string& given) {
  if (!given.empty() && given.front() == '=') return given.substr(1);
  return given.empty() ? std::string(defaults) : std::string(defaults) + " " + given;
}

// "K/N", two whole numbers; K < N is checked with the other options.
bool ParseShard(const std::string& text, std::int32_t& index, std::int32_t& count) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  const auto whole = [](const char* from, const char* to, std::int32_t& number) {
    const auto [stop, error] = std::from_chars(from, to, number);
    return from != to && error == std::errc() && stop == to;
  };
  const char* begin = text.data();
  return whole(begin, begin + slash, index) &&
         whole(begin + slash + 1, begin + text.size(), count) && index >= 0 &&
         kShardCountRange.Contains(count) && index < count;
}

CLI::Validator ShardText() {
  return CLI::Validator(
      [](std::string& value) {
        std::int32_t index = 0;
        std::int32_t count = 0;
        if (ParseShard(value, index, count)) return std::string();
        return "\"" + value + "\" is not a shard K/N, with N from 1 to 2147483647 and K from 0 to N-1";
      },
      "", "Shard");
}

void AddRunOptions(CLI::App& run, RunOptions& options, CheckFlags& check, std::string& shard) {
  JobOptions& job = options.job;
  AddName(run, "-g,--gen", job.generator, "PATH", "Generator: writes the input file");
  AddName(run, "-s,--std", job.program1, "PATH", "Reference program");
  AddName(run, "-p,--prog", job.program2, "PATH", "Program under test");
  AddName(run, "-i,--input", job.inputName, "NAME",
          "Input file the generator writes (the tool never reads it)");
  AddName(run, "-o,--output", job.outputName, "NAME", "Output file name: each program's answer");
  run.add_option("-t,--time-limit", job.timeLimitSecs,
                 "CPU-time limit of every child, 1 to 20 seconds")
      ->type_name("SECS")
      ->capture_default_str()
      ->check(WholeNumberIn(kTimeLimitRange));
  run.add_flag("-w,--ignore-spaces", check.ignoreSpaces, "Compare with all blanks ignored");
  run.add_option("-n,--max-trials", job.maxTrials,
                 "Stop after N agreeing trials (default: run until interrupted)")
      ->type_name("N")
      ->check(WholeNumberIn(kMaxTrialsRange));
  run.add_option("-j,--jobs", job.lanes,
                 "Run N trials at once, each in a folder of its own (0: one per core)")
      ->type_name("N")
      ->capture_default_str()
      ->check(WholeNumberIn(kLanesRange));
  AddFloatOptions(run, check.floats, "program 1's");
  AddName(run, "--checker", job.checker, "PATH",
          "A program that judges program 2's answer instead of the comparison");
  AddName(run, "--interactor", job.interactor, "PROG",
          "An interactive problem: each program converses with PROG, which judges it");
  run.add_flag("--stdio", job.stdio,
               "Standard streams: the generator prints the input, each program reads it on "
               "standard input and prints its answer (the files keep their names)");
  CLI::Option* runtimeErrors = run.add_flag(
      "--runtime-errors", check.runtimeErrors,
      "Fail a program ended by a signal or with an exit status other than 0 (\"Program1 "
      "Runtime Error\"); the default with --stdio");
  run.add_flag("--no-runtime-errors", check.noRuntimeErrors,
               "Judge only the answers, however the programs ended; the default without --stdio")
      ->excludes(runtimeErrors);
  run.add_option("--cxxflags", check.cxxFlags,
                 "Flags for g++, for a C++ source, added after the defaults (" +
                     std::string(kDefaultCxxFlags) + "); \"=FLAGS\" replaces them")
      ->type_name("FLAGS");
  run.add_option("--cflags", check.cFlags,
                 "Flags for gcc, for a C source, added after the defaults (" +
                     std::string(kDefaultCFlags) + "); \"=FLAGS\" replaces them")
      ->type_name("FLAGS");
  AddName(run, "--python", job.python, "PROG",
          "The interpreter of .py scripts: a name looked up on PATH, or a path");
  run.add_flag("-d,--details", job.keepAnswers,
               "On a difference keep both answers (OUTPUT.1, OUTPUT.2) and say where they "
               "differ; name a program that ended abnormally");
  run.add_option("--memory", job.memoryLimitMiB,
                 "Memory limit of every child, MiB of resident memory (default: none)")
      ->type_name("MIB")
      ->check(WholeNumberIn(kMemoryLimitRange));
  run.add_option("--wall", job.wallLimitSecs,
                 "Wall-clock limit of every child, in seconds (default: none)")
      ->type_name("SECS")
      ->check(WholeNumberIn(kWallLimitRange));
  run.add_option("--output-limit", job.outputLimitMiB,
                 "The most the generator and each program may write into a file, in MiB; 0: no "
                 "limit (default: " +
                     std::to_string(kStdioOutputLimitMiB) + " with --stdio, else none)")
      ->type_name("MIB")
      ->check(WholeNumberIn(kOutputLimitRange));
  CLI::Option* seedArg =
      run.add_flag("--seed-arg", job.seedArg,
                   "Run the generator with one argument, the trial's seed (S + k - 1 for trial k)");
  run.add_option("--seed", job.seed, "The first trial's seed S (default: drawn at random)")
      ->type_name("S")
      ->needs(seedArg)
      ->check(WholeNumberIn(kSeedRange));
  run.add_flag("--stats", options.stats,
               "Print what each program cost on standard output, before the last line");
  run.add_flag("--shrink", job.shrink,
               "After a difference, or program 2 over its limit or without output, shrink the "
               "input to the smallest that fails the same way (the original kept as INPUT.orig)");
  run.add_option("--shrink-time", job.shrinkSecs, "Shrink for at most SECS seconds")
      ->type_name("SECS")
      ->capture_default_str()
      ->check(WholeNumberIn(kShrinkTimeRange));
  AddName(run, "--validator", job.validator, "PROG",
          "Judge every input (and each shrinking candidate) before the programs run: PROG "
          "reads it on standard input and accepts it with exit status 0");
  AddName(run, "--save-cases", job.saveCasesDir, "DIR",
          "Keep each failing case in a numbered folder of DIR (input, answers, outcome)");
  AddName(run, "--replay", job.replayDir, "DIR",
          "Before the first random trial, run every case saved in DIR");
  run.add_option("--shard", shard,
                 "Run shard K of N of the seed range from --seed S: the trials with seeds "
                 "S+K, S+K+N, S+K+2N, ... (K from 0 to N-1)")
      ->type_name("K/N")
      ->check(ShardText());
  AddName(run, "--report", options.reportFile, "FILE",
          "When the job ends, however it ends, write its report to FILE as JSON (-: to "
          "standard output, the job's lines then on standard error)");
  run.add_flag("-q,--quiet", options.quiet, "No progress display");
  run.footer(kRunFooter);
}

void AddCompareOptions(CLI::App& compare, CompareCommandOptions& options, FloatFlags& floats) {
  compare.add_option("FILE1", options.first, "First file")->type_name("FILE")->required();
  compare.add_option("FILE2", options.second, "Second file")->type_name("FILE")->required();
  compare.add_flag("-w,--ignore-spaces", options.ignoreSpaces, "Compare with all blanks ignored");
  AddFloatOptions(compare, floats, "FILE1's");
  compare.footer(kCompareFooter);
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err) {
  CommandLine line;
  CLI::App app("Vesk Compare: stress-tests a program against a reference.", "vesk");
  app.set_version_flag("--version", kVersion, "Print the version and exit");
  app.require_subcommand(1);
  app.footer(kFooter);
  app.get_formatter()->column_width(34);
  CLI::App* run = app.add_subcommand(
      "run", "Run one job: trials until the answers differ, a child fails, or an interrupt");
  CLI::App* compare = app.add_subcommand("compare", "Compare two files as a job compares answers");
  CLI::App* report = app.add_subcommand(
      "report", "Sum the reports (--report) of many jobs, such as the shards of one seed range");
  report->add_option("FILES", line.report.files, "Report files")->type_name("FILE")->required();
  report->footer(kReportFooter);
  CheckFlags check;
  std::string shard;
  AddRunOptions(*run, line.run, check, shard);
  FloatFlags compareFloats;
  AddCompareOptions(*compare, line.compare, compareFloats);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // The top-level help lists every command with its options; a command's
    // own --help shows just that command.
    out << (app.get_subcommands().empty() ? app.help("", CLI::AppFormatMode::All) : app.help());
    line.exitStatus = 0;
    return line;
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e, out, err);
    line.exitStatus = status == 0 ? 0 : kExitCannotRun;
    return line;
  }
  std::optional<double> epsilon;
  if (!ChosenFloat(check.floats, epsilon, line.run.job.numbersTolerance) ||
      !ChosenFloat(compareFloats, line.compare.epsilon, line.compare.tolerance)) {
    err << kFloatsExclusive << std::endl;
    line.exitStatus = kExitCannotRun;
    return line;
  }
  line.command = run->parsed()       ? Command::kRun
                 : compare->parsed() ? Command::kCompare
                                     : Command::kReport;
  JobOptions& job = line.run.job;
  if (!shard.empty()) ParseShard(shard, job.shardIndex, job.shardCount);
  if (epsilon) job.numbersEpsilon = *epsilon;
  if (check.cxxFlags) job.cxxFlags = WithDefaultFlags(kDefaultCxxFlags, *check.cxxFlags);
  if (check.cFlags) job.cFlags = WithDefaultFlags(kDefaultCFlags, *check.cFlags);
  if (check.runtimeErrors || check.noRuntimeErrors) job.runtimeErrors = check.runtimeErrors;
  job.check = !job.checker.empty() ? AnswerCheck::kChecker
              : epsilon            ? AnswerCheck::kNumbers
              : check.ignoreSpaces ? AnswerCheck::kIgnoreBlanks
                                   : AnswerCheck::kExact;
  return line;
}

}  // namespace vesk::cli
