// The shrinking of a failing input, run by the worker whose trial ended the
// job, as trials with the generator skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/trial/outcome.h"
#include "engine/trial/trial.h"

namespace vesk {

class JobControl;
class WatchedChild;
struct JobRecord;

// The status a host is shown while the search runs; the sizes are in
// JobRecord::shrinking.
inline constexpr const char* kShrinkingStatus = "Shrinking Input";

// Whether a job with these settings that ended on outcome shrinks its input:
// on a difference, or program 2 over a limit (its output limit included),
// without output or with a runtime error.
bool ShrinkApplies(const JobRecord& record, Outcome outcome);

// Whether a candidate's trial failed as the original did: the same part, the
// same kind of failure, and program 1 sound (exit status 0 within its
// limits, with an answer written).
bool FailsTheSameWay(const TrialResult& candidate, const TrialResult& original);

// Another lane, idle, where candidates may run at the same time.
struct CandidateLane {
  WatchedChild* watched;
  TrialSetup setup;  // the failing lane's, in this lane's folder
};

// Where the search runs: the failing trial's lane, and any others.
struct ShrinkLane {
  JobRecord& record;
  JobControl& control;                 // the job's: its hold and stop reach the search
  WatchedChild& watched;               // the lane's, so that the watchdog and a halt reach it
  const TrialSetup& setup;             // the lane's trials
  std::string workingDirectory;        // where InputName.orig is written
  std::function<void()> armWatchdog;   // TrialHost::ArmWatchdog of the lane
  std::function<void()> showProgress;  // after each candidate; any thread may read the sizes
  // Idle lanes: with some, several candidates run at once, one a lane.
  std::vector<CandidateLane> others;
  // Where this lane's own candidates run when not in its folder: a setup of
  // its trials whose directory is a folder of the tool's, not there yet (the
  // search makes it, with the folders the input and output names need, and
  // removes it after). With one lane, whose folder is the working directory,
  // the input file there thus holds the failing input until the smallest
  // found replaces it in one step, however the tool ends. Empty: in the
  // lane's folder.
  std::optional<TrialSetup> candidateFolder;
};

// For the worker that claimed the job's end with the failing trial: keeps
// the input as InputName.orig in the working directory, searches for the
// smallest input that fails the same way (ShrinkInput) for at most
// Shrink.timeSecs, and leaves it as the lane's input file. A hold holds the
// search; a stop or a halt ends it, keeping the best found so far; the time
// running out is told by ShrinkProgress::stoppedAtLimit. Returns the trial
// to record as the one that ended the job: that of the input left (its
// answers kept when the failing trial's were), the failing trial itself when
// nothing smaller failed or the input could not be read.
TrialResult ShrinkFailingInput(const ShrinkLane& lane, const TrialResult& failing);

}  // namespace vesk
