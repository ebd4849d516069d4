// The answers of the trial that ended a job, kept for the user to look at.
#pragma once

#include <string>

namespace vesk {

struct JobRecord;
struct TrialResult;

// For the worker whose trial ended the job, once it has claimed the end:
// records the trial in the job record and, when its answers were kept, moves
// them from the trial's folder (trialDirectory, as the tool reaches it) to the
// working directory as KeptAnswerName(OutputName, 1) and (.., 2), replacing
// files of those names, and names them in record.keptAnswers.
void RecordFailingTrial(JobRecord& record, const TrialResult& trial,
                        const std::string& trialDirectory, const std::string& workingDirectory);

// For a worker whose trial came too late to end the job: deletes the answers
// it kept, as the trial would have done had nobody asked to keep them.
void DropKeptAnswers(const TrialResult& trial, const std::string& trialDirectory);

}  // namespace vesk
