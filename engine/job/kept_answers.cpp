#include "engine/job/kept_answers.h"

#include <cstdio>

#include "engine/base/file_ops.h"
#include "engine/job/job_record.h"
#include "engine/trial/trial.h"

namespace vesk {

void RecordFailingTrial(JobRecord& record, const TrialResult& trial,
                        const std::string& trialDirectory, const std::string& workingDirectory) {
  record.failingTrial = trial;
  if (!trial.answersKept) return;
  const std::string* renamed[2] = {&trial.answer1, &trial.answer2};
  for (int program = 1; program <= 2; ++program) {
    const std::string kept = KeptAnswerName(record.outputName, program);
    // Within one file system (the lanes' folders are inside the working
    // directory), so a rename: no copy, and an old file of the name is
    // replaced in one step.
    if (std::rename(ResolvePath(trialDirectory, *renamed[program - 1]).c_str(),
                    ResolvePath(workingDirectory, kept).c_str()) != 0)
      return;
    record.keptAnswers[program - 1] = kept;
  }
}

void DropKeptAnswers(const TrialResult& trial, const std::string& trialDirectory) {
  if (!trial.answersKept) return;
  for (const std::string* name : {&trial.answer1, &trial.answer2})
    std::remove(ResolvePath(trialDirectory, *name).c_str());
}

}  // namespace vesk
