// One job as its host drives it: the record, the controls and the worker.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/job_control.h"
#include "engine/job_record.h"

namespace vesk {

class JobHost;
class TCompare;

// Owned by the host. Everything here runs on the host's thread, except that
// Hold and Release may come from any thread. Destroying a Job stops and
// joins its worker, which ends and reaps any child.
class Job {
 public:
  Job();
  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  JobRecord Record;
  JobControl Control;

  // "Go!!": start the worker. Returns false if it was started before.
  bool Start(JobHost& host);
  bool Started() const { return worker_ != nullptr; }
  void Hold() { Control.Hold(); }
  void Release() { Control.Release(); }

  // "Halt": the outcome becomes ocAborted unless the job has already ended
  // with an outcome of its own, and a running child is ended. The host then
  // closes itself through terminateform.
  void Halt();
  // Stops the worker: it takes no further step and leaves any wait.
  void Stop() { Control.Stop(); }
  // Stops the worker and waits until its thread has ended; by then every
  // child it started has been ended and reaped. The host's thread only.
  void StopAndJoin();

  // The watchdog tick; returns whether to keep ticking.
  bool Tick();

 private:
  std::unique_ptr<TCompare> worker_;
};

}  // namespace vesk
