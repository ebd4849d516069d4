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
#include "engine/job/input_streak.h"
#include "engine/job/replay_cases.h"
#include "engine/process/child_environment.h"
#include "engine/process/child_limits.h"
#include "engine/process/lane_groups.h"
#include "engine/process/watched_child.h"
#include "engine/shrink/shrink_state.h"
#include "engine/trial/job_programs.h"
#include "engine/trial/outcome.h"
#include "engine/trial/program_costs.h"
#include "engine/trial/trial.h"

namespace vesk {

// Trial k's seed (k from 1): first + (k - 1) * step, modulo 2^63, so that
// every seed a job gives (and prints) is one it accepts: after 2^63 - 1
// comes 0. A step above 1 is a shard's: with first < 2^63 and k and step
// below 2^31, the sum cannot pass 2^64 before it is reduced.
constexpr std::uint64_t TrialSeed(std::uint64_t first, std::int32_t trial,
                                  std::uint64_t step = 1) {
  return (first + (static_cast<std::uint64_t>(trial) - 1) * step) &
         static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}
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
  // The job's programs by role, their copies as the host's working directory
  // reaches them: scratch directory + "/Gen.exe", "/1.exe", "/2.exe", and
  // "/Checker.exe", "/Interactor.exe", "/Validator.exe" for the judges the
  // job has (a Python script's copy keeps its own name in a folder of its
  // role's: "/prog1/sol.py"; see PrepareScratch). The checker, when there is
  // one, judges program 2's answer instead of the comparison; with the
  // interactor each program converses instead of reading the input; the
  // validator judges every input before the programs run: the generator's, a
  // saved case's and each candidate of the shrinking.
  JobPrograms programs;
  std::string inputName;   // the input file; no step of a trial reads it
  std::string outputName;  // the file each program writes its answer to
  // The limits of every child (child_limits.h): made once from the options,
  // read by the lanes' trials, the watchdog and the lanes' groups.
  Limits limits;
  std::atomic<Outcome> outcome{Outcome::kNone};  // written by a worker or a halt
  // Lane 1's worker thread, once it runs (for tests that a job never started).
  std::atomic<std::thread::id> firstWorkerThread{};
  std::atomic<std::int32_t> trialCount{0};  // trials started (the one in progress, with one lane)

  // Settings beyond the classic job; their defaults change nothing.
  std::int32_t lanes = 1;      // trials run at once, each lane in a folder of its own
  std::int32_t maxTrials = 0;  // end the job after this many agreeing trials; 0: never
  ChildStreams streams;        // the children's standard streams
  // Where the lanes run, relative to the host's working directory (or
  // absolute). With one lane: empty, the working directory itself.
  std::vector<std::string> laneDirs;
  // How answers are compared (exactly, with blanks ignored, as numbers).
  CompareOptions comparison;
  // On a difference, keep both answers of the failing trial in the working
  // directory as KeptAnswerName(OutputName, 1) and (.., 2).
  bool keepAnswers = false;
  // Standard streams mode (see TrialSetup::stdio).
  bool stdio = false;
  // Programs ended by a signal or a status other than 0 fail (see
  // TrialSetup::runtimeErrors).
  bool runtimeErrors = false;
  // A folder of the tool's (the scratch directory) where each lane keeps
  // what its programs write to standard output before passing it on, so
  // that a program that printed its answer can be told so; empty: none.
  std::string captureDir;
  // The job's scratch directory (relative to the working directory, or
  // absolute), where the tool's own temporaries go with one lane; empty (a
  // record filled by hand) puts them in the working directory.
  std::string scratchDir;
  // How long a running child must have used no CPU time before it is shown
  // as waiting (Job::ChildWaiting); a prepared job takes it from
  // VESK_WAITING_NOTICE where that is set.
  std::chrono::seconds waitingNotice = kWaitingNotice;
  // How the memory limit should hold; kAuto: the best this machine allows.
  MemoryEnforcement memoryWish = MemoryEnforcement::kAuto;
  // Whether the lanes' children run in cgroups wherever they can be made;
  // false: none, each child counted on its own (as where none can be made),
  // for comparing the two.
  bool useGroups = true;
  // With SeedArg, the generator is run with one argument, the trial's seed:
  // TrialSeed(seed, k) for trial k, whichever lane runs it. A job that passes
  // seeds without one given draws it when it starts (below kDrawnSeedBound).
  bool seedArg = false;
  std::optional<std::uint64_t> seed;
  // How far apart the seeds of trials k and k + 1 are: 1, or a shard's
  // number of shards (TrialSeed).
  std::uint64_t seedStep = 1;
  // Shrinking of a failing input; off by default.
  ShrinkSettings shrink;
  // Saved cases (saved_cases.h) to run, generator skipped, before the first
  // random trial, in order.
  std::vector<ReplayCase> replayCases;

  // Results beyond the outcome.
  // Why the job could not start its lanes (a thread or a descriptor that
  // could not be made); empty when it started. Written by Start on the
  // host's thread.
  std::string startError;
  // Why a lane's worker could not go on when the tool itself failed there
  // (out of memory, say): the job ended without an outcome of its own.
  // Written by that worker before the host is asked to close.
  std::string laneError;
  // Set by the front end when the tool itself got an interrupt (Ctrl-C, or a
  // scheduler's cancel), whenever it came; read once the workers are joined.
  std::atomic<bool> interrupted{false};
  std::atomic<std::int32_t> finishedTrials{0};  // trials that ran to their verdict
  std::atomic<std::int32_t> failingLane{-1};    // index of the lane whose trial ended the job
  // Index in replayCases of the saved case whose trial ended the job; -1
  // when a random trial (or none) ended it.
  std::atomic<std::int32_t> failingReplay{-1};
  std::atomic<bool> trialBoundReached{false};   // MaxTrials trials agreed
  // The trial that ended the job, written by the worker that claims the end
  // and read by the host once the workers are joined; as made when no trial
  // ended it.
  TrialResult failingTrial;
  // The kept answers of programs 1 and 2, relative to the working directory;
  // empty unless the job ended with a difference and KeepAnswers was set.
  std::string keptAnswers[2];
  // With an interactor, the kept transcripts of the two conversations, as
  // KeptTranscriptName(OutputName, 1) and (.., 2); empty when not kept.
  std::string keptTranscripts[2];
  // How the memory limit holds in this job, once it has started (kAuto: no
  // limit).
  MemoryEnforcement memoryEnforced = MemoryEnforcement::kAuto;
  // Which cgroups count the children's CPU time and peak memory, once it has
  // started (kNone: each child is counted on its own; see ChildExit).
  GroupKind cpuCounted = GroupKind::kNone;
  GroupKind memoryCounted = GroupKind::kNone;
  // What each program has cost so far; any thread may take a snapshot.
  ProgramCosts costs;
  // The trials in a row whose generators wrote the same input, and whether
  // they have reached kRepeatedInputTrials (input_streak.h); set by the
  // worker whose trial did, read from any thread.
  InputStreak inputStreak;
  std::atomic<bool> repeatedInput{false};
  // The shrinking of the failing input, as it goes and once done.
  ShrinkProgress shrinking;
  // Saved cases taken by a lane, and those that came to their verdict.
  std::atomic<std::int32_t> replaysClaimed{0};
  std::atomic<std::int32_t> replaysDone{0};
};

// The name a kept answer gets beside the others: the output name with ".1"
// (program 1's) or ".2" (program 2's) after it.
inline std::string KeptAnswerName(const std::string& outputName, int program) {
  return outputName + "." + std::to_string(program);
}

// The name a kept transcript of a conversation gets: the kept answer's name
// with ".transcript" after it.
inline std::string KeptTranscriptName(const std::string& outputName, int program) {
  return KeptAnswerName(outputName, program) + ".transcript";
}

}  // namespace vesk
