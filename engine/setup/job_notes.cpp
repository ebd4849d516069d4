#include "engine/setup/job_notes.h"

#include "engine/job/job_record.h"
#include "engine/trial/outcome.h"

namespace vesk {

std::string ShrunkNote(const JobRecord& record) {
  if (!record.Shrinking.Done) return {};
  return "shrunk: " + std::to_string(record.Shrinking.BytesBefore) + " -> " +
         std::to_string(record.Shrinking.BytesNow) + " bytes";
}

std::string SeedNote(const JobRecord& record) {
  if (record.TrialBoundReached || record.Outcome == ocAborted || !record.FailingTrial.seed)
    return {};
  return "seed: " + std::to_string(*record.FailingTrial.seed);
}

}  // namespace vesk
