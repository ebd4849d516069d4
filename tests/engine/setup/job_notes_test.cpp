// The notes of a report that come from the job's record.
#include "engine/setup/job_notes.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/job/job_record.h"
#include "engine/trial/outcome.h"

namespace vesk {
namespace {

// The lines after the outcome: the shrinking once it ran, and the failing
// trial's seed when the job ended on its own.
TEST(JobNotes, ShrunkAndSeedLines) {
  JobRecord record;
  EXPECT_EQ(ShrunkNote(record), "");
  EXPECT_EQ(SeedNote(record), "");
  record.shrinking.bytesBefore = 20;
  record.shrinking.bytesNow = 5;
  EXPECT_EQ(ShrunkNote(record), "") << "no search ran";
  record.shrinking.done = true;
  EXPECT_EQ(ShrunkNote(record), "shrunk: 20 -> 5 bytes");

  struct Row {
    const char* name;
    Outcome outcome;
    bool boundReached;
    std::string note;
  };
  const Row rows[] = {
      {"a difference", Outcome::kDifference, false, "seed: 103"},
      {"program 2 over its wall-clock limit", Outcome::kProg2WallTime, false, "seed: 103"},
      {"a halt", Outcome::kAborted, false, ""},
      {"the trial bound reached", Outcome::kNone, true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    JobRecord seeded;
    seeded.outcome = row.outcome;
    seeded.trialBoundReached = row.boundReached;
    seeded.failingTrial.seed = 103;
    EXPECT_EQ(SeedNote(seeded), row.note);
  }
}

}  // namespace
}  // namespace vesk
