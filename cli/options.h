// The command line of vesk: `vesk run [options]`, `vesk compare FILE1 FILE2
// [-w] [--float EPS | --float-abs EPS | --float-rel EPS]`, `vesk report
// FILES...`, `vesk --help`, `vesk --version`.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/setup/job_options.h"

namespace vesk::cli {

// `vesk run`: the job's options, and how this front end shows the job.
struct RunOptions {
  JobOptions job;
  bool quiet = false;  // -q: no progress display
  bool stats = false;  // --stats: what each program cost, before the last line
  // --report FILE: the job's report written there as JSON when it ends
  // (empty: none; kReportToStandardOutput: on standard output).
  std::string reportFile;
};

// `vesk report FILES...`: the reports of many jobs, summed.
struct ReportOptions {
  std::vector<std::string> files;
};

// `vesk compare FILE1 FILE2`: the two files and how the command compares them,
// turned into the engine's CompareOptions when it runs.
struct CompareCommandOptions {
  std::string first;
  std::string second;
  bool ignoreSpaces = false;
  // --float, --float-abs or --float-rel: compare numbers within this tolerance
  std::optional<double> epsilon;
  NumberTolerance tolerance = NumberTolerance::kAbsoluteOrRelative;  // which of the three
};

enum class Command {
  kRun,
  kCompare,
  kReport,
  kLanguages,
  kExit,  // nothing to run: help or version was printed, or the line was bad
};

struct CommandLine {
  Command command = Command::kExit;
  int exitStatus = 0;  // for kExit
  RunOptions run;
  CompareCommandOptions compare;
  ReportOptions report;
};

// Parses argv. Help and the version go to out, errors to err; both then come
// back as kExit with the status to exit with (a bad line gives kExitCannotRun).
// Values are checked here, so a bad one stops vesk before anything exists.
CommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err);

}  // namespace vesk::cli
