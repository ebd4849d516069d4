// Saved cases run again before a job's first random trial, each as a trial
// with its input given (JobRecord::replayInputs).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vesk {

class JobControl;
struct JobRecord;
struct TrialSetup;

// A saved case to run again.
struct ReplayCase {
  std::string input;                  // its input file, as the tool reaches it
  std::string name;                   // its folder's name in the cases' folder ("3")
  std::optional<std::uint64_t> seed;  // the seed of the trial that made it, when kept
};

// For a lane about to run a trial: takes the next saved case left, puts its
// input in the lane's folder as the input file, and makes replay the lane's
// setup with the generator skipped; index is the case's in
// JobRecord::replayCases. A case whose input cannot be read counts as run.
// False when none is left.
bool TakeReplay(JobRecord& record, JobControl& control, const TrialSetup& lane, TrialSetup& replay,
                std::int32_t& index);
// The case taken came to its verdict (or was stopped).
void FinishReplay(JobRecord& record, JobControl& control);
// Waits until every saved case has come to its verdict, so that no random
// trial runs before; false when the job was stopped.
bool WaitForReplays(JobRecord& record, JobControl& control);

}  // namespace vesk
