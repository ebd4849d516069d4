#include "engine/setup/job_notes.h"

#include "engine/job/job_record.h"
#include "engine/trial/outcome.h"

namespace vesk {

std::string ShrunkNote(const JobRecord& record) {
  if (!record.shrinking.failure.empty()) return "not shrunk: " + record.shrinking.failure;
  if (!record.shrinking.done) return {};
  std::string note = "shrunk: " + std::to_string(record.shrinking.bytesBefore) + " -> " +
                     std::to_string(record.shrinking.bytesNow) + " bytes";
  std::string how;
  if (record.shrinking.stoppedAtLimit)
    how = "stopped at the " + std::to_string(record.shrink.timeSecs) + " s limit";
  if (!record.shrinking.note.empty()) how += (how.empty() ? "" : "; ") + record.shrinking.note;
  if (!how.empty()) note += " (" + how + ")";
  return note;
}

std::string ReplayedNote(const JobRecord& record, const std::string& replayDir) {
  const std::int32_t index = record.failingReplay;
  if (record.trialBoundReached || record.outcome == Outcome::kAborted || index < 0 ||
      static_cast<std::size_t>(index) >= record.replayCases.size())
    return {};
  return "replayed: case " + record.replayCases[index].name + " of " + replayDir;
}

std::string SeedNote(const JobRecord& record) {
  if (record.trialBoundReached || record.outcome == Outcome::kAborted || !record.failingTrial.seed)
    return {};
  return "seed: " + std::to_string(*record.failingTrial.seed);
}

}  // namespace vesk
