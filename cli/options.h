// The command line of vesk: `vesk run [options]`, `vesk compare FILE1 FILE2
// [-w] [--float EPS]`, `vesk --help`, `vesk --version`.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "engine/job_files.h"
#include "engine/program_sources.h"

namespace vesk::cli {

struct RunOptions {
  JobSettings settings;         // programs, file names, time limit, comparison mode
  std::int32_t maxTrials = 0;   // stop after this many agreeing trials; 0: no bound
  std::int32_t lanes = 1;       // trials run at once; 0: one a core
  bool quiet = false;           // no progress display
  std::optional<double> epsilon;  // --float: compare numbers within this tolerance
  // --details: on a difference keep both answers and say where they first
  // differ; say how a program of the failing trial ended abnormally
  bool details = false;
  // --stdio: the generator writes the input to its standard output, and each
  // program reads it on standard input and prints its answer.
  bool stdio = false;
  // Flags for compiling a C++ (.cpp, .cc, .cxx) or C (.c) source, split on
  // blanks.
  std::string cxxFlags{kDefaultCxxFlags};
  std::string cFlags{kDefaultCFlags};
  // Judge-like limits of every child; 0: none.
  std::int64_t memoryMiB = 0;  // --memory: resident memory, MiB
  std::int32_t wallSecs = 0;   // --wall: real time, seconds
  // --seed-arg: the generator gets the trial's seed as its one argument;
  // --seed: the first trial's (drawn at random when not given).
  bool seedArg = false;
  std::optional<std::uint64_t> seed;
  // --stats: what each program cost, on standard output before the last line.
  bool stats = false;
  // --shrink: after a difference, or program 2 over its limit or without
  // output, search for the smallest input that fails the same way, for at
  // most shrinkSecs; --validator: a program that must accept each candidate.
  bool shrink = false;
  std::int32_t shrinkSecs = 30;
  std::string validator;
  // --save-cases: a folder where each failing job adds a case; --replay: a
  // folder of saved cases run before the first random trial.
  std::string saveCases;
  std::string replay;
};

struct CompareOptions {
  std::string first;
  std::string second;
  bool ignoreSpaces = false;
  std::optional<double> epsilon;  // --float: compare numbers within this tolerance
};

enum class Command {
  kRun,
  kCompare,
  kExit,  // nothing to run: help or version was printed, or the line was bad
};

struct CommandLine {
  Command command = Command::kExit;
  int exitStatus = 0;  // for kExit
  RunOptions run;
  CompareOptions compare;
};

// Parses argv. Help and the version go to out, errors to err; both then come
// back as kExit with the status to exit with (a bad line gives kExitCannotRun).
// Values are checked here, so a bad one stops vesk before anything exists.
CommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err);

}  // namespace vesk::cli
