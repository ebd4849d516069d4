/*
 * Declares the subcommands and their options with CLI11, parses argv, and returns a CommandLine
 * naming the command to carry out or the status to exit with. Many values are written straight
 * into that result through references the options hold, so their targets must outlive the parse.
 * The number-comparison, runtime-error, compiler-flag and shard options land in scratch variables
 * first. Validators refuse a bad single value during the parse; how answers are checked depends on
 * several options, so it is decided after it.
 */
#include "cli/options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_status.h"
#include "cli/help_texts.h"
#include "engine/setup/job_options.h"

namespace vesk::cli {
namespace {

constexpr const char* kVersion = VESK_VERSION;

// A whole number within range, written in plain decimal digits; anything
// else is refused with a message that says what is expected.
CLI::Validator WholeNumberIn(const WholeRange& range) {
  // The range is captured by copy because the validator runs later, when the caller's reference
  // may be gone. Returning an empty string accepts the value; any other string is the error text.
  return CLI::Validator(
      [range](std::string& value) {
        std::int64_t number = 0;
        const char* end = value.data() + value.size();
        const auto [stop, error] = std::from_chars(value.data(), end, number);
        // from_chars stops at the first character that does not fit, so "12x" fails on stop !=
        // end, while "+5" and " 5" fail on the error code. A number too big for 64 bits is also an
        // error, so it cannot wrap into the range.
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
        // The sign is tested on the text because -0 equals zero and would pass a numeric test.
        // from_chars also reads "inf" and "nan", hence the test for a finite result; 1e999 is
        // refused by the error code.
        if (value.empty() || value[0] == '-' || error != std::errc() || stop != end ||
            !std::isfinite(number))
          return "\"" + value + "\" is not a non-negative decimal number";
        return std::string();
      },
      "", "Tolerance");
}

// An option with a value, its names and words from text.
template <typename T>
CLI::Option* AddOption(CLI::App& app, const FlagText& text, T& value) {
  return app.add_option(text.names, value, text.help)->type_name(text.value);
}

// A flag without a value, its names and words from text.
CLI::Option* AddFlag(CLI::App& app, const FlagText& text, bool& value) {
  return app.add_flag(text.names, value, text.help);
}

// A path or file name with its default shown; an empty one can only fail.
void AddName(CLI::App& app, const FlagText& text, std::string& value) {
  // The default is captured at this moment, so value must already hold it. The check runs only on
  // a value that was given, so an empty default stays possible, and after the parse an empty name
  // can only mean that the option was not given.
  AddOption(app, text, value)
      ->capture_default_str()
      ->check(CLI::Validator(
          [](std::string& name) { return name.empty() ? "must not be empty" : std::string(); }, "",
          "NonEmpty"));
}

// --float, --float-abs and --float-rel as given: at most one of them.
struct FloatFlags {
  // An unset entry means the flag was not given, which a plain number could not tell from a
  // tolerance of 0, a value Tolerance accepts.
  std::optional<double> epsilon[3];  // in the order of NumberTolerance
};

constexpr const char* kFloatsExclusive =
    "Error:Only one of --float, --float-abs and --float-rel may be given";

// The three ways of comparing numbers, one flag each, sharing the tolerance;
// texts is the command's table, which says what --float-rel measures against.
void AddFloatOptions(CLI::App& app, FloatFlags& flags, const std::vector<FlagText>& texts) {
  const auto add = [&](const char* flag, NumberTolerance tolerance) {
    // The enum's value is the array index, and ChosenFloat casts the index back, so the
    // enumerators must stay 0, 1 and 2.
    AddOption(app, FlagTextOf(texts, flag), flags.epsilon[static_cast<int>(tolerance)])
        ->check(Tolerance());
  };
  add("--float", NumberTolerance::kAbsoluteOrRelative);
  add("--float-abs", NumberTolerance::kAbsolute);
  add("--float-rel", NumberTolerance::kRelative);
}

// The one flag given into epsilon and tolerance; false when more than one was.
bool ChosenFloat(const FloatFlags& flags, std::optional<double>& epsilon,
                 NumberTolerance& tolerance) {
  // With no flag given, the result is true and both outputs keep what they held, so earlier
  // defaults survive. With --float 1e-6 --float-rel 1e-9, given reaches 2 and the outputs hold
  // just one of the two, so the caller must not use them.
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

// "K/N", two whole numbers; K < N is checked with the other options.
bool ParseShard(const std::string& text, std::int32_t& index, std::int32_t& count) {
  // For "2/8" slash is 1, index becomes 2 and count 8. "8/8" fails because index must be below
  // count, "/8" because its first part is empty, and "1/2/3" because the second part stops at its
  // own slash. A failure may leave the numbers already written.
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
  const auto text = [](std::string_view name) -> const FlagText& {
    return FlagTextOf(RunFlagTexts(), name);
  };
  AddName(run, text("--gen"), job.generator);
  AddName(run, text("--std"), job.program1);
  AddName(run, text("--prog"), job.program2);
  AddName(run, text("--input"), job.inputName);
  AddName(run, text("--output"), job.outputName);
  AddOption(run, text("--time-limit"), job.timeLimitSecs)
      ->capture_default_str()
      ->check(WholeNumberIn(kTimeLimitRange));
  AddFlag(run, text("--ignore-spaces"), check.ignoreSpaces);
  AddOption(run, text("--max-trials"), job.maxTrials)->check(WholeNumberIn(kMaxTrialsRange));
  AddOption(run, text("--jobs"), job.lanes)
      ->capture_default_str()
      ->check(WholeNumberIn(kLanesRange));
  AddFloatOptions(run, check.floats, RunFlagTexts());
  AddName(run, text("--checker"), job.checker);
  AddName(run, text("--interactor"), job.interactor);
  AddFlag(run, text("--stdio"), job.stdio);
  // Kept so that the opposite flag can exclude it: giving both is a parse error, so runtimeErrors
  // alone holds the answer once either was given.
  CLI::Option* runtimeErrors = AddFlag(run, text("--runtime-errors"), check.runtimeErrors);
  AddFlag(run, text("--no-runtime-errors"), check.noRuntimeErrors)->excludes(runtimeErrors);
  AddOption(run, text("--cxxflags"), check.cxxFlags);
  AddOption(run, text("--cflags"), check.cFlags);
  AddFlag(run, text("--sanitize"), job.sanitize);
  AddName(run, text("--python"), job.python);
  AddFlag(run, text("--details"), job.keepAnswers);
  AddOption(run, text("--memory"), job.memoryLimitMiB)->check(WholeNumberIn(kMemoryLimitRange));
  AddOption(run, text("--wall"), job.wallLimitSecs)->check(WholeNumberIn(kWallLimitRange));
  AddOption(run, text("--output-limit"), job.outputLimitMiB)
      ->check(WholeNumberIn(kOutputLimitRange));
  CLI::Option* seedArg = AddFlag(run, text("--seed-arg"), job.seedArg);
  // Without --seed-arg on the same line, --seed is a parse error.
  AddOption(run, text("--seed"), job.seed)->needs(seedArg)->check(WholeNumberIn(kSeedRange));
  AddFlag(run, text("--stats"), options.stats);
  AddFlag(run, text("--shrink"), job.shrink);
  AddOption(run, text("--shrink-time"), job.shrinkSecs)
      ->capture_default_str()
      ->check(WholeNumberIn(kShrinkTimeRange));
  AddName(run, text("--validator"), job.validator);
  AddName(run, text("--save-cases"), job.saveCasesDir);
  AddName(run, text("--replay"), job.replayDir);
  AddOption(run, text("--shard"), shard)->check(ShardText());
  AddName(run, text("--report"), options.reportFile);
  AddFlag(run, text("--quiet"), options.quiet);
  run.footer(kRunHelpFooter);
}

void AddCompareOptions(CLI::App& compare, CompareCommandOptions& options, FloatFlags& floats) {
  // Positionals are filled in the order they are declared, so FILE1 has to come before FILE2.
  compare.add_option("FILE1", options.first, "First file")->type_name("FILE")->required();
  compare.add_option("FILE2", options.second, "Second file")->type_name("FILE")->required();
  AddFlag(compare, FlagTextOf(CompareFlagTexts(), "--ignore-spaces"), options.ignoreSpaces);
  AddFloatOptions(compare, floats, CompareFlagTexts());
  compare.footer(kCompareHelpFooter);
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err) {
  // Starts as kExit, so the early returns below only have to set the status.
  CommandLine line;
  CLI::App app("Vesk Compare: stress-tests a program against a reference.", "vesk");
  app.set_version_flag("--version", kVersion, "Print the version and exit");
  // Exactly one subcommand must be given, so a bare vesk is a parse error. The choice of command
  // after the parse relies on this: kReport is simply what remains when the other three were not
  // parsed.
  app.require_subcommand(1);
  app.footer(kHelpFooter);
  app.get_formatter()->column_width(34);
  CLI::App* run = app.add_subcommand(
      "run", "Run one job: trials until the answers differ, a child fails, or an interrupt");
  CLI::App* compare = app.add_subcommand("compare", "Compare two files as a job compares answers");
  CLI::App* report = app.add_subcommand(
      "report", "Sum the reports (--report) of many jobs, such as the shards of one seed range");
  report->add_option("FILES", line.report.files, "Report files")->type_name("FILE")->required();
  report->footer(kReportHelpFooter);
  CLI::App* languages = app.add_subcommand(
      "languages", "List the languages programs may be written in, and where their tools are");
  CheckFlags check;
  std::string shard;
  AddRunOptions(*run, line.run, check, shard);
  FloatFlags compareFloats;
  AddCompareOptions(*compare, line.compare, compareFloats);

  // A help request is itself a kind of ParseError, so its handler has to stand first or the
  // general one would take it.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // The top-level help lists every command with its options; a command's
    // own --help shows just that command.
    out << (app.get_subcommands().empty() ? app.help("", CLI::AppFormatMode::All) : app.help());
    line.exitStatus = 0;
    return line;
  } catch (const CLI::ParseError& e) {
    // A version request also arrives here and gives status 0. Any other number is CLI11's own
    // error code, replaced so that a bad line has one status.
    const int status = app.exit(e, out, err);
    line.exitStatus = status == 0 ? 0 : kExitCannotRun;
    return line;
  }
  std::optional<double> epsilon;
  // Both commands' flags are checked although only one command was parsed: the other has none set
  // and passes.
  if (!ChosenFloat(check.floats, epsilon, line.run.job.numbersTolerance) ||
      !ChosenFloat(compareFloats, line.compare.epsilon, line.compare.tolerance)) {
    err << kFloatsExclusive << std::endl;
    line.exitStatus = kExitCannotRun;
    return line;
  }
  line.command = run->parsed()       ? Command::kRun
                 : compare->parsed()   ? Command::kCompare
                 : languages->parsed() ? Command::kLanguages
                                       : Command::kReport;
  JobOptions& job = line.run.job;
  // The text already passed ShardText during the parse, so the result needs no check. Without
  // --shard the job keeps its own index and count.
  if (!shard.empty()) ParseShard(shard, job.shardIndex, job.shardCount);
  if (epsilon) job.numbersEpsilon = *epsilon;
  if (check.cxxFlags) job.cxxFlags = FlagsOverDefaults(kDefaultCxxFlags, *check.cxxFlags);
  if (check.cFlags) job.cFlags = FlagsOverDefaults(kDefaultCFlags, *check.cFlags);
  // With neither flag the job's own setting is left alone; with --no-runtime-errors the value
  // copied is false.
  if (check.runtimeErrors || check.noRuntimeErrors) job.runtimeErrors = check.runtimeErrors;
  // epsilon is tested for presence, not size, so --float 0 still selects kNumbers. With --checker
  // and --float together the result is kChecker.
  job.check = !job.checker.empty() ? AnswerCheck::kChecker
              : epsilon            ? AnswerCheck::kNumbers
              : check.ignoreSpaces ? AnswerCheck::kIgnoreBlanks
                                   : AnswerCheck::kExact;
  return line;
}

}  // namespace vesk::cli
