// The lines that follow a job's outcome, as both front ends show them: what
// the shrinking did, which saved case or seed made the failing trial.
#pragma once

#include <string>

namespace vesk {

struct JobRecord;

// "shrunk: A -> B bytes" once a search for a smaller input has run, with
// "(stopped at the N s limit)" when its time ran out first and the
// search's note in the same parentheses; "not shrunk: WHY" when the tool
// failed in it (ShrinkProgress::failure); empty otherwise. Read once the
// workers are joined.
std::string ShrunkNote(const JobRecord& record);

// "replayed: case N of DIR" when the trial that ended the job (not a
// trial bound, not a halt) replayed saved case N of replayDir (as the user
// named it); empty otherwise. Read once the workers are joined.
std::string ReplayedNote(const JobRecord& record, const std::string& replayDir);

// "seed: N" for a job with seeds that ended on its own (not a trial bound,
// not a halt), naming the seed of the trial that ended it; empty otherwise.
std::string SeedNote(const JobRecord& record);

}  // namespace vesk
