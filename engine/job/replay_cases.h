// Saved cases run again before a job's first random trial, each as a trial
// with its input given (JobRecord::replayInputs).
#pragma once

namespace vesk {

class JobControl;
struct JobRecord;
struct TrialSetup;

// For a lane about to run a trial: takes the next saved case left, puts its
// input in the lane's folder as the input file, and makes replay the lane's
// setup with the generator skipped. A case whose input cannot be read counts
// as run. False when none is left.
bool TakeReplay(JobRecord& record, JobControl& control, const TrialSetup& lane, TrialSetup& replay);
// The case taken came to its verdict (or was stopped).
void FinishReplay(JobRecord& record, JobControl& control);
// Waits until every saved case has come to its verdict, so that no random
// trial runs before; false when the job was stopped.
bool WaitForReplays(JobRecord& record, JobControl& control);

}  // namespace vesk
