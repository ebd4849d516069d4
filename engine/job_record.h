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

#include "engine/child_process.h"
#include "engine/compare_outputs.h"
#include "engine/event_fd.h"
#include "engine/lane_groups.h"
#include "engine/outcome.h"
#include "engine/program_costs.h"
#include "engine/shrink_state.h"
#include "engine/trial.h"

namespace vesk {

// The watchdog's tick period: how often a running child's CPU time is read.
inline constexpr std::chrono::milliseconds kWatchdogTick{50};
// The CPU-time limits a job accepts, in seconds.
inline constexpr std::int32_t kMinTimeLimitSecs = 1;
inline constexpr std::int32_t kMaxTimeLimitSecs = 20;
// The most a job accepts of its further limits (0 is none) and of a first
// seed given; seeds are 0 to 2^63 - 1 (see TrialSeed).
inline constexpr std::int64_t kMaxMemoryLimitMiB = 1024 * 1024;  // 1 TiB
inline constexpr std::int32_t kMaxWallLimitSecs = 24 * 60 * 60;
inline constexpr std::int64_t kMaxSeed = std::numeric_limits<std::int64_t>::max();
// Trial k's seed (k from 1): first + k - 1, modulo 2^63, so that every seed
// a job gives (and prints) is one it accepts: after 2^63 - 1 comes 0.
constexpr std::uint64_t TrialSeed(std::uint64_t first, std::int32_t trial) {
  return (first + static_cast<std::uint64_t>(trial) - 1) & static_cast<std::uint64_t>(kMaxSeed);
}
// First seeds drawn for a job stay below this, short enough to type again.
inline constexpr std::uint32_t kDrawnSeedBound = 1'000'000'000;
// How long a running child must have used no CPU time before it is shown as
// waiting.
inline constexpr std::chrono::seconds kWaitingNotice{5};

// The child a lane is running, as the watchdog and a halt see it, with the
// watchdog's armed state and its wake. The lane's worker owns the child
// itself; this slot only points at it between Arm() and Forget(), under its
// own lock, so a tick or a halt on the host's thread never touches a child
// that is being reaped.
class WatchedChild {
 public:
  // Worker: child has started; arm the watchdog for it. Clears any stale wake.
  // group: the lane's groups it runs in, whose CPU time (of everything the
  // child started) the ticks read too; nullptr for none.
  void Arm(const ChildHandle& child, const LaneGroup* group = nullptr);
  // Worker: done waiting; a tick that has not fired yet never will.
  void Disarm();
  // Worker: about to reap the child; nobody else may reach it afterwards.
  void Forget();

  // The watchdog tick (host's thread, every kWatchdogTick while armed): when
  // the child has exited, has used more than limitSecs × 1000 ms of CPU
  // time (it and everything it started, where its group counts that), or has run for more than wallSecs of real time (when wallSecs > 0),
  // disarm and wake the worker. Returns whether it is still armed.
  bool Tick(std::int32_t limitSecs, std::int32_t wallSecs = 0);

  // Any thread: the child has used no CPU time for kWaitingNotice (as the
  // ticks saw it), so it is most likely waiting for something.
  bool Waiting() const;

  // Halt: end the child if one is still running.
  void EndIfRunning();

  // Readable once a tick has woken the worker, until the next Arm().
  int WakeFd() const { return wake_.Fd(); }

 private:
  using Clock = std::chrono::steady_clock;

  mutable std::mutex mutex_;
  const ChildHandle* child_ = nullptr;
  const LaneGroup* group_ = nullptr;
  bool armed_ = false;
  Clock::time_point armedAt_;
  // The child's CPU time at the last tick, and when it last changed.
  std::int64_t lastCpuMillis_ = -1;
  Clock::time_point cpuChangedAt_;
  EventFd wake_;
};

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
  // Whether the lanes' children run in cgroups wherever they can be made;
  // false: none, each child counted on its own (as where none can be made),
  // for comparing the two.
  bool UseGroups = true;
  // With SeedArg, the generator is run with one argument, the trial's seed:
  // TrialSeed(Seed, k) for trial k, whichever lane runs it. A job that passes
  // seeds without one given draws it when it starts (below kDrawnSeedBound).
  bool SeedArg = false;
  std::optional<std::uint64_t> Seed;
  // Shrinking of a failing input; off by default.
  ShrinkSettings Shrink;
  // Saved cases (saved_cases.h) to run, generator skipped, before the first
  // random trial: the paths of their input files, in order.
  std::vector<std::string> ReplayInputs;

  // Results beyond the outcome.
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
  // Which cgroups count the children's CPU time and peak memory, once it has
  // started (kNone: each child is counted on its own; see ChildExit).
  GroupKind CpuCounted = GroupKind::kNone;
  GroupKind MemoryCounted = GroupKind::kNone;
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
