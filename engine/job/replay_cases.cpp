/*
 * Lanes claim saved cases through one shared counter and report their ends through another, which
 * WaitForReplays watches.
 */
#include "engine/job/replay_cases.h"

#include "engine/base/file_ops.h"
#include "engine/base/whole_files.h"
#include "engine/job/job_record.h"
#include "engine/trial/job_control.h"

namespace vesk {

bool TakeReplay(JobRecord& record, JobControl& control, const TrialSetup& lane, TrialSetup& replay,
                std::int32_t& index) {
  const auto count = static_cast<std::int32_t>(record.replayCases.size());
  for (;;) {
    // The atomic add gives each caller its own index: with 2 cases, claims yield 0, 1, then 2,
    // which is refused.
    index = record.replaysClaimed.fetch_add(1);
    if (index >= count) return false;
    // Streamed: a saved input may be larger than the tool's memory.
    if (CopyWholeFile(record.replayCases[index].input, ResolvePath(lane.directory, lane.inputName),
                      lane.scratchDirectory)) {
      replay = lane;
      replay.inputGiven = true;
      return true;
    }
    // Still counted, or WaitForReplays would wait until the job is stopped.
    FinishReplay(record, control);
  }
}

void FinishReplay(JobRecord& record, JobControl& control) {
  // Counted under the control's lock, so a waiter about to sleep cannot miss it.
  control.Notify([&] { ++record.replaysDone; });
}

bool WaitForReplays(JobRecord& record, JobControl& control) {
  const auto count = static_cast<std::int32_t>(record.replayCases.size());
  return control.WaitUntil([&] { return record.replaysDone.load() >= count; });
}

}  // namespace vesk
