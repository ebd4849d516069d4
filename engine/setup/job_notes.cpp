#include "engine/setup/job_notes.h"

#include <cstring>
#include <utility>

#include "engine/job/job_record.h"
#include "engine/trial/outcome.h"
#include "engine/trial/trial.h"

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

std::string AbnormalEnd(const std::string& who, const ProgramRun& run, bool sayOverLimit) {
  if (!run.ran) return {};
  if (run.startError != 0) return who + " could not be started: " + std::strerror(run.startError);
  if (run.clearError != 0)
    return who +
           " did not start: its output file could not be removed: " + std::strerror(run.clearError);
  if (run.overLimit) return sayOverLimit ? who + " went over its time limit" : std::string();
  if (run.overMemory) return sayOverLimit ? who + " went over its memory limit" : std::string();
  if (run.overWall) return sayOverLimit ? who + " went over its wall-time limit" : std::string();
  if (run.idle) return sayOverLimit ? who + " stalled, waiting with its partner" : std::string();
  if (run.overOutput) return sayOverLimit ? who + " went over its output limit" : std::string();
  if (run.exit.exited) {
    if (run.exit.exitStatus == 0) return {};
    return who + " exited with status " + std::to_string(run.exit.exitStatus);
  }
  return who + " was ended by signal " + std::to_string(run.exit.signal) + " (" +
         ::strsignal(run.exit.signal) + ")";
}

std::string CannotStartMessage(const TrialResult& trial, const std::string& generator,
                               const std::string& program1, const std::string& program2) {
  const std::pair<const ProgramRun*, const std::string*> programs[] = {
      {&trial.generator, &generator}, {&trial.program1, &program1}, {&trial.program2, &program2}};
  if (!trial.fileFault.empty()) return "Error:" + trial.fileFault;
  for (const auto& [run, name] : programs) {
    if (run->clearError != 0)
      return "Error:" + trial.uncleared + " could not be removed before " + *name +
             " started: " + std::strerror(run->clearError);
    if (run->startError != 0)
      return "Error:" + *name + " cannot be started: " + std::strerror(run->startError);
  }
  return {};
}

std::string PrintedInsteadNote(const TrialResult& trial, Outcome outcome) {
  const ProgramRun* run = nullptr;
  const char* who = nullptr;
  if (outcome == Outcome::kGenNoOutput) {
    run = &trial.generator;
    who = "Generator";
  } else if (outcome == Outcome::kProg1NoOutput) {
    run = &trial.program1;
    who = "Program1";
  } else if (outcome == Outcome::kProg2NoOutput) {
    run = &trial.program2;
    who = "Program2";
  }
  if (run == nullptr || run->stdoutBytes <= 0) return {};
  return std::string(who) + " wrote " + std::to_string(run->stdoutBytes) +
         " bytes to standard output";
}

}  // namespace vesk
