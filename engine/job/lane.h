// A lane: where one worker runs its trials, one after another.
#pragma once

#include <cstdint>
#include <string>

#include "engine/job/job_record.h"

namespace vesk {

// With one lane, trials run in the host's working directory as they always
// have. With more, each lane runs in a folder of its own inside the job's
// scratch directory, so that the lanes' input and output files, under the
// job's names, never meet.
struct Lane {
  std::int32_t index = 0;  // from 0
  // Where the lane's children run, as the tool reaches it; empty for the
  // process's current directory.
  std::string directory;
  WatchedChild child;  // the child the lane runs now, for the watchdog and a halt
  // The lane's cgroups and memory limit, once the job has started (owned by
  // the job).
  LaneGroup* group = nullptr;
  // With an interactor, the lane's groups that count its CPU time apart from
  // the program's (owned by the job); null without one.
  LaneGroup* interactorGroup = nullptr;
};

}  // namespace vesk
