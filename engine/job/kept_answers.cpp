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
  const std::string* transcripts[2] = {&trial.transcript1, &trial.transcript2};
  for (int program = 1; program <= 2; ++program) {
    // A conversation's transcript, when one was recorded.
    if (const std::string& transcript = *transcripts[program - 1]; !transcript.empty()) {
      const std::string kept = KeptTranscriptName(record.outputName, program);
      if (std::rename(ResolvePath(trialDirectory, transcript).c_str(),
                      ResolvePath(workingDirectory, kept).c_str()) == 0)
        record.keptTranscripts[program - 1] = kept;
    }
    // Program 1's conversation rejected: program 2 never ran.
    if (renamed[program - 1]->empty()) continue;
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
  for (const std::string* name :
       {&trial.answer1, &trial.answer2, &trial.transcript1, &trial.transcript2}) {
    if (!name->empty()) std::remove(ResolvePath(trialDirectory, *name).c_str());
  }
}

}  // namespace vesk
