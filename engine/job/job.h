// One job as its host drives it: the record, the controls and the lanes.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/job/job_record.h"
#include "engine/job/lane.h"
#include "engine/process/lane_groups.h"
#include "engine/trial/job_control.h"

namespace vesk {

class JobHost;
class LaneWorker;

// Owned by the host. Everything here runs on the host's thread, except that
// Hold and Release may come from any thread, and the workers call
// LeaveLane and EndRunningChildren. Destroying a Job stops and joins its
// workers, which end and reap every child.
class Job {
 public:
  Job();
  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  JobRecord record;
  JobControl control;

  // "Go!!": start one worker for each of record.lanes lanes, in the
  // directories record.laneDirs names (resolved against the host's working
  // directory). Returns false if it was started before, or when a lane could
  // not be started: then record.startError says why, every lane that started
  // has been stopped and joined, and the host has been told to close.
  bool Start(JobHost& host);
  bool Started() const { return !workers_.empty(); }
  void Hold() { control.Hold(); }
  void Release() { control.Release(); }

  // "Halt": the outcome becomes Outcome::kAborted unless the job has already ended
  // with an outcome of its own, and every running child is ended. The host
  // then closes itself through EndJob.
  void Halt();
  // Stops the workers: they take no further step and leave any wait.
  void Stop() { control.Stop(); }
  // Stops the workers and waits until their threads have ended; by then
  // every child they started has been ended and reaped. The host's thread.
  void StopAndJoin();

  // The watchdog tick, for every lane; returns whether to keep ticking.
  bool Tick();
  // Any thread, once started: a lane's child has used no CPU time for
  // record.waitingNotice, so it is most likely waiting (for input, a lock,
  // ever).
  bool ChildWaiting() const;

  // Workers: ends the child of every lane, if one runs.
  void EndRunningChildren();
  // Workers: a lane has no trial left; true for the last lane to leave.
  bool LeaveLane() { return --activeLanes_ == 0; }

  // For a worker that claimed the job's end and would use the other lanes
  // (to try candidates of its failing input): the lanes, and a wait until
  // every other lane's worker has taken its last step (false when the job
  // was stopped first). A worker's thread marks its lane done as it ends.
  std::int32_t LaneCount() const { return static_cast<std::int32_t>(lanes_.size()); }
  Lane& LaneAt(std::int32_t index) { return lanes_[index]; }
  void LaneDone();
  bool WaitForOtherLanes();

 private:
  // Makes the lanes and their workers; throws what a thread or a descriptor
  // that cannot be made throws.
  void StartLanes(JobHost& host);

  std::deque<Lane> lanes_;  // a deque: lanes never move once made
  // The lanes' cgroups (and the memory limit), made at Start; outlive the
  // workers.
  std::unique_ptr<LaneGroups> groups_;
  // With an interactor, the groups that count its CPU time, one a lane.
  std::unique_ptr<LaneGroups> interactorGroups_;
  std::vector<std::unique_ptr<LaneWorker>> workers_;
  std::atomic<std::int32_t> activeLanes_{0};
  std::int32_t doneLanes_ = 0;  // under control's lock (Notify)
};

}  // namespace vesk
