// The lines that follow a job's outcome, as both front ends show them: what
// the shrinking did and which seed made the failing trial.
#pragma once

#include <string>

namespace vesk {

struct JobRecord;

// "shrunk: A -> B bytes" once a search for a smaller input has run, "not
// shrunk: WHY" when the tool failed in it (ShrinkProgress::failure); empty
// otherwise. Read once the workers are joined.
std::string ShrunkNote(const JobRecord& record);

// "seed: N" for a job with seeds that ended on its own (not a trial bound,
// not a halt), naming the seed of the trial that ended it; empty otherwise.
std::string SeedNote(const JobRecord& record);

}  // namespace vesk
