// One job's settings and state, shared by job setup, the host, the lanes and
// the watchdog.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/compare/compare_outputs.h"
#include "engine/process/memory_limit.h"
#include "engine/process/watched_child.h"
#include "engine/shrink/shrink_state.h"
#include "engine/trial/outcome.h"
#include "engine/trial/program_costs.h"
#include "engine/trial/trial.h"

namespace vesk {

// First seeds drawn for a job stay below this, short enough to type again.
inline constexpr std::uint32_t kDrawnSeedBound = 1'000'000'000;
// Which descriptors of the tool become every child's standard streams
// (kNullDevice: /dev/null). By default the tool's own.
struct ChildStreams {
  int input = 0;
  int output = 1;
  int error = 2;
};

// The job record. Texts and settings are written by job setup before the
// worker starts and only read afterwards; the rest is shared across threads.
struct JobRecord {
  std::string Prog1Exe;                         // copy of program 1: scratch directory + "/1.exe"
  std::string Prog2Exe;                         // copy of program 2: ... "/2.exe"
  std::string GenExe;                           // copy of the generator: ... "/Gen.exe"
  std::string InputName;                        // the input file; no step of a trial reads it
  std::string OutputName;                       // the file each program writes its answer to
  std::int32_t TimeLimitSecs = 0;               // CPU-time limit of every child
  std::atomic<std::int32_t> Outcome{ocNone};    // written by a worker or a halt
  bool IgnoreSpaces = false;                    // compare with blanks ignored
  std::atomic<std::thread::id> WorkerHandle{};  // lane 1's worker thread, once it runs
  std::atomic<std::int32_t> TrialCount{0};  // trials started (the one in progress, with one lane)

  // Settings beyond the classic job; their defaults change nothing.
  std::int32_t Lanes = 1;      // trials run at once, each lane in a folder of its own
  std::int32_t MaxTrials = 0;  // end the job after this many agreeing trials; 0: never
  ChildStreams Streams;        // the children's standard streams
  // Where the lanes run, relative to the host's working directory (or
  // absolute). With one lane: empty, the working directory itself.
  std::vector<std::string> LaneDirs;
  // How answers are compared when it is not simply with or without blanks:
  // kExact here leaves the choice to IgnoreSpaces (see JobComparison).
  CompareOptions Comparison;
  // Copy of the checker (scratch directory + "/Checker.exe"), which then
  // judges program 2's answer instead of the comparison; empty for none.
  std::string CheckerExe;
  // On a difference, keep both answers of the failing trial in the working
  // directory as KeptAnswerName(OutputName, 1) and (.., 2).
  bool KeepAnswers = false;
  // Standard streams mode (see TrialSetup::stdio).
  bool Stdio = false;
  // What runs each copy: empty to run it as it is, or an interpreter (and
  // its arguments) that is given the copy's path.
  std::vector<std::string> GenCommand;
  std::vector<std::string> Prog1Command;
  std::vector<std::string> Prog2Command;
  std::vector<std::string> CheckerCommand;
  // A folder of the tool's (the scratch directory) where each lane keeps
  // what its programs write to standard output before passing it on, so
  // that a program that printed its answer can be told so; empty: none.
  std::string CaptureDir;
  // Judge-like limits of every child, 0 for none: its resident memory (with
  // what it starts, where the system allows; see memory_limit.h), and the
  // real time it may run.
  std::int64_t MemoryLimitMiB = 0;
  std::int32_t WallLimitSecs = 0;
  // How the memory limit should hold; kAuto: the best this machine allows.
  MemoryEnforcement MemoryWish = MemoryEnforcement::kAuto;
  // With SeedArg, the generator is run with one argument, the trial's seed:
  // Seed + k - 1 for trial k, whichever lane runs it. A job that passes
  // seeds without one given draws it when it starts (below kDrawnSeedBound).
  bool SeedArg = false;
  std::optional<std::uint64_t> Seed;
  // Shrinking of a failing input; off by default.
  ShrinkSettings Shrink;
  // Saved cases (saved_cases.h) to run, generator skipped, before the first
  // random trial: the paths of their input files, in order.
  std::vector<std::string> ReplayInputs;

  // Results beyond the outcome.
  // Why the job could not start its lanes (a thread or a descriptor that
  // could not be made); empty when it started. Written by Start on the
  // host's thread.
  std::string StartError;
  std::atomic<std::int32_t> FinishedTrials{0};  // trials that ran to their verdict
  std::atomic<std::int32_t> FailingLane{-1};    // index of the lane whose trial ended the job
  std::atomic<bool> TrialBoundReached{false};   // MaxTrials trials agreed
  // The trial that ended the job, written by the worker that claims the end
  // and read by the host once the workers are joined; as made when no trial
  // ended it.
  TrialResult FailingTrial;
  // The kept answers of programs 1 and 2, relative to the working directory;
  // empty unless the job ended with a difference and KeepAnswers was set.
  std::string KeptAnswers[2];
  // How the memory limit holds in this job, once it has started (kAuto: no
  // limit).
  MemoryEnforcement MemoryEnforced = MemoryEnforcement::kAuto;
  // What each program has cost so far; any thread may take a snapshot.
  ProgramCosts Costs;
  // The shrinking of the failing input, as it goes and once done.
  ShrinkProgress Shrinking;
  // Saved cases taken by a lane, and those that came to their verdict.
  std::atomic<std::int32_t> ReplaysClaimed{0};
  std::atomic<std::int32_t> ReplaysDone{0};
};

// The comparison a job's trials use.
inline CompareOptions JobComparison(const JobRecord& record) {
  if (record.Comparison.mode != CompareMode::kExact) return record.Comparison;
  return {record.IgnoreSpaces ? CompareMode::kIgnoreSpaces : CompareMode::kExact, 0.0};
}

// The name a kept answer gets beside the others: the output name with ".1"
// (program 1's) or ".2" (program 2's) after it.
inline std::string KeptAnswerName(const std::string& outputName, int program) {
  return outputName + "." + std::to_string(program);
}

}  // namespace vesk
