// The worker that runs one lane's trials.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "engine/trial/outcome.h"
#include "engine/trial/trial.h"

namespace vesk {

class Job;
class JobHost;
struct JobRecord;
struct Lane;
struct ShrinkLane;

// How the lane's trials run, from the job's record: the lane's folder and
// groups, the programs (their copies' paths whole when the lane runs in a
// folder of its own; they resolve against workingDirectory, the host's),
// the names, the comparison, the limits and the job's settings. No seed:
// the worker gives each trial its own.
TrialSetup LaneTrialSetup(const JobRecord& record, const Lane& lane,
                          const std::string& workingDirectory);

// One worker thread per lane, from "Go!!" to the job's end. See
// lane_worker.cpp for how trials run. The host's Job owns it; its destructor
// stops the job and joins the thread.
class LaneWorker final : private TrialHost {
 public:
  // Starts the worker at once.
  LaneWorker(JobHost& host, Job& job, Lane& lane);
  ~LaneWorker() override;
  LaneWorker(const LaneWorker&) = delete;
  LaneWorker& operator=(const LaneWorker&) = delete;

 private:
  void RunTrials();
  // Takes the number of the next trial; false when the job's trial bound is
  // reached and there is none.
  bool ClaimTrial(std::int32_t& number);
  // The lane has no trial left: the last lane to get there ends the job.
  void LeaveAfterLastTrial();
  // Hand-overs to the host's thread; false when the job was stopped first.
  bool ShowCount(std::int32_t trial);
  bool ShowStatus(const char* status) override;
  void ArmWatchdog() override;
  bool Show(std::function<void()> call);
  // Where the failing input of this lane is shrunk.
  ShrinkLane ShrinkLaneOf();
  bool Synchronize(std::function<void()> call);
  // Records the outcome and the trial that ended the job, if given, with its
  // kept answers moved beside the input (unless the end was claimed first:
  // then the kept answers are deleted), shows lastStatus if given, and asks
  // the host to close. The worker's last act.
  void EndJob(Outcome outcome, const char* lastStatus = nullptr,
              const TrialResult* trial = nullptr);
  // The tool failed in this lane (an exception: out of memory, say): unless
  // another lane or a halt ended the job first, it ends now, with why in
  // JobRecord::laneError. Throws nothing.
  void FailJob(const char* why) noexcept;

  Job& job_;
  Lane& lane_;
  JobHost* const host_;  // the host whose job this worker runs
  TrialSetup setup_;
  bool endClaimed_ = false;  // this worker claimed the job's end
  // The index in JobRecord::replayCases of the saved case the trial in
  // progress replays; -1 for a random trial.
  std::int32_t replaying_ = -1;
  std::thread thread_;
};

}  // namespace vesk
