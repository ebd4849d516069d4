#include "engine/job.h"

#include "engine/job_host.h"
#include "engine/trial_loop.h"

namespace vesk {

Job::Job() = default;

Job::~Job() { StopAndJoin(); }

void Job::StopAndJoin() {
  Control.Stop();
  worker_.reset();
}

bool Job::Start(JobHost& host) {
  if (worker_ || Control.Stopped()) return false;
  worker_ = StartWorker(host);
  return true;
}

void Job::Halt() {
  if (Control.ClaimEnd()) Record.Outcome = ocAborted;
  Record.ChildProcess.EndIfRunning();
}

bool Job::Tick() { return Record.ChildProcess.Tick(Record.TimeLimitSecs, Control); }

}  // namespace vesk
