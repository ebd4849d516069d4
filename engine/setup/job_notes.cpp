/*
 * Turns the finished record of a job, and the trial that ended it, into short lines of text for a
 * person to read. The functions that return a string use the empty string for "nothing to say", so
 * a caller tests for it before showing or adding a line. AddTrialNotes appends to the caller's
 * vector in a fixed order: checker, validator, runtime error, interactor, then the details.
 * AbnormalEnd supplies the wording for how a run ended, both there and in AddConversationNotes.
 * The record is only read here; the kept files it names are opened just to find a first
 * difference.
 */
#include "engine/setup/job_notes.h"

#include <cstring>
#include <utility>

#include "engine/base/command_words.h"
#include "engine/base/file_ops.h"
#include "engine/compare/first_difference.h"
#include "engine/job/job_record.h"
#include "engine/trial/conversation_difference.h"
#include "engine/trial/outcome.h"
#include "engine/trial/trial.h"

namespace vesk {
namespace {

// With an interactor: its failure, or its verdict on the program it
// rejected; with details, the kept transcripts and where the two
// conversations first differ.
void AddConversationNotes(const JobRecord& record, const std::string& workingDirectory,
                          bool details, std::vector<std::string>& notes) {
  const TrialResult& trial = record.failingTrial;
  if (!trial.interactor1.ran) return;
  // The second conversation's run, when there was one, is the run that settled the trial, so both
  // the failure and the rejection below are told from it. If only interactor1 ran, the program
  // concerned is program 1.
  const bool second = trial.interactor2.ran;
  const ProgramRun& last = second ? trial.interactor2 : trial.interactor1;
  if (record.outcome == Outcome::kInteractorFailed) {
    // Limits are spelled out here (true), because the outcome says only that the interactor
    // failed, not which limit it went over.
    if (std::string line = AbnormalEnd("the interactor", last, true); !line.empty())
      notes.push_back(std::move(line));
  }
  if (trial.failure == Failure::kRejected) {
    // With interactor2 run and an exit status of 1, the note reads "the interactor rejected
    // program 2 with exit status 1".
    const std::string program = std::string("program ") + (second ? "2" : "1");
    // Its verdict, or a write of its own that found no reader (SIGPIPE).
    const bool said = last.exit.exited && (last.exit.exitStatus == 1 || last.exit.exitStatus == 2);
    notes.push_back(said ? "the interactor rejected " + program + " with exit status " +
                               std::to_string(last.exit.exitStatus)
                         : "the interactor rejected " + program + ", which had stopped reading: " +
                               AbnormalEnd("the interactor", last, false));
  }
  if (!details) return;
  const std::string (&kept)[2] = record.keptTranscripts;
  if (!kept[0].empty() || !kept[1].empty())
    notes.push_back("transcripts kept: " + kept[0] + (kept[1].empty() ? "" : ", " + kept[1]));
  // A first difference needs both transcripts; the names are resolved against the job's directory,
  // not the process's current one.
  if (!kept[0].empty() && !kept[1].empty()) {
    if (std::string line = FirstConversationDifference(ResolvePath(workingDirectory, kept[0]),
                                                       ResolvePath(workingDirectory, kept[1]));
        !line.empty())
      notes.push_back(std::move(line));
  }
}

}  // namespace

std::string ShrunkNote(const JobRecord& record) {
  // A failure is tested before done, so it is told in place of the byte counts, whatever else the
  // shrinking recorded.
  if (!record.shrinking.failure.empty()) return "not shrunk: " + record.shrinking.failure;
  if (!record.shrinking.done) return {};
  std::string note = "shrunk: " + std::to_string(record.shrinking.bytesBefore) + " -> " +
                     std::to_string(record.shrinking.bytesNow) + " bytes";
  // Collects the remarks for one pair of parentheses, joined by "; " only when both are there.
  // Going from 120 to 8 bytes with a 30 s limit reached and a note X gives "shrunk: 120 -> 8 bytes
  // (stopped at the 30 s limit; X)".
  std::string how;
  if (record.shrinking.stoppedAtLimit)
    how = "stopped at the " + std::to_string(record.shrink.timeSecs) + " s limit";
  if (!record.shrinking.note.empty()) how += (how.empty() ? "" : "; ") + record.shrinking.note;
  if (!how.empty()) note += " (" + how + ")";
  return note;
}

std::string ReplayedNote(const JobRecord& record, const std::string& replayDir) {
  const std::int32_t index = record.failingReplay;
  // A job ended by its trial bound or by a halt has no failing trial to name. The negative test
  // comes before the cast to size_t, and the upper bound keeps the lookup below inside
  // replayCases.
  if (record.trialBoundReached || record.outcome == Outcome::kAborted || index < 0 ||
      static_cast<std::size_t>(index) >= record.replayCases.size())
    return {};
  return "replayed: case " + record.replayCases[index].name + " of " + replayDir;
}

std::string SeedNote(const JobRecord& record) {
  // The seed is optional, and this test must come before it is dereferenced below.
  if (record.trialBoundReached || record.outcome == Outcome::kAborted || !record.failingTrial.seed)
    return {};
  return "seed: " + std::to_string(*record.failingTrial.seed);
}

std::string GeneratorCommandAsRun(const JobRecord& record) {
  const ProgramSlot& generator = record.programs[Role::kGenerator];
  const std::vector<std::string>& arguments = record.failingTrial.generatorArguments;
  // Two argument lists are tested: the generator's own, as set up for the job, and the one
  // recorded by the failing trial. The first is empty for a generator given none, the second when
  // the trial recorded no run of it; either way there is no command to show.
  if (record.trialBoundReached || record.outcome == Outcome::kAborted ||
      generator.arguments.empty() || arguments.empty())
    return {};
  // The user's name for the generator goes first, so the line can be run again as typed.
  std::vector<std::string> words = {generator.named};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return JoinedCommand(words);
}

std::string GeneratorCommandNote(const JobRecord& record) {
  const std::string command = GeneratorCommandAsRun(record);
  return command.empty() ? command : "generator command: " + command;
}

std::string AbnormalEnd(const std::string& who, const ProgramRun& run, bool sayOverLimit) {
  if (!run.ran) return {};
  // The order of the tests decides what is told. Start and clearing errors come first, since a
  // program that never started has no exit to describe.
  if (run.startError != 0) return who + " could not be started: " + std::strerror(run.startError);
  if (run.clearError != 0)
    return who +
           " did not start: its output file could not be removed: " + std::strerror(run.clearError);
  // Each limit returns even when it is not to be said. Falling through would describe the exit
  // status or signal of a run that had already been stopped for a limit, as if the program had
  // ended that way by itself.
  if (run.overLimit) return sayOverLimit ? who + " went over its time limit" : std::string();
  if (run.overMemory) return sayOverLimit ? who + " went over its memory limit" : std::string();
  if (run.overWall) return sayOverLimit ? who + " went over its wall-time limit" : std::string();
  if (run.idle) return sayOverLimit ? who + " stalled, waiting with its partner" : std::string();
  if (run.overOutput) return sayOverLimit ? who + " went over its output limit" : std::string();
  if (run.exit.exited) {
    if (run.exit.exitStatus == 0) return {};
    return who + " exited with status " + std::to_string(run.exit.exitStatus);
  }
  // Reached only when the run did not exit by itself, so the signal number is the one that holds:
  // 11 gives "signal 11 (Segmentation fault)" on Linux.
  return who + " was ended by signal " + std::to_string(run.exit.signal) + " (" +
         ::strsignal(run.exit.signal) + ")";
}

std::string CannotStartMessage(const TrialResult& trial, const std::string& generator,
                               const std::string& program1, const std::string& program2) {
  // Pointers pair each run with its name without copying either, and the array's order decides
  // which program is told when several failed.
  const std::pair<const ProgramRun*, const std::string*> programs[] = {
      {&trial.generator, &generator}, {&trial.program1, &program1}, {&trial.program2, &program2}};
  // A file the tool could not move is told ahead of any program's own error.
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
  // Other outcomes leave run null, and a program that printed nothing gives no hint either.
  if (run == nullptr || run->stdoutBytes <= 0) return {};
  return std::string(who) + " wrote " + std::to_string(run->stdoutBytes) +
         " bytes to standard output";
}

// The lines about the trial that ended the job that come from the trial
// itself: the checker's verdict or failure (whenever there is a checker);
// with details, where the kept answers first differ and which program ended
// abnormally.
void AddTrialNotes(const JobRecord& record, const std::string& workingDirectory, bool details,
                   std::vector<std::string>& notes) {
  const Outcome outcome = record.outcome;
  const TrialResult& trial = record.failingTrial;
  // Whether the checker ran, not whether one was chosen, decides if its line is shown and if the
  // answers are compared below.
  const bool checked = trial.checker.ran;
  if (checked && outcome == Outcome::kDifference) notes.push_back("checker: " + trial.checkerLine);
  if (checked && outcome == Outcome::kCheckerFailed) {
    // The failure goes first and the checker's own words, if any, follow it. The limit is named,
    // since the outcome does not tell which one it was.
    notes.push_back(AbnormalEnd("checker", trial.checker, true));
    if (!trial.checkerLine.empty()) notes.push_back("checker: " + trial.checkerLine);
  }
  // The validator's word on the input it rejected (or, when it said
  // nothing, its exit status), or how it failed.
  if (outcome == Outcome::kGenInvalidInput) {
    notes.push_back(trial.validatorLine.empty() ? AbnormalEnd("validator", trial.validator, true)
                                                : "validator: " + trial.validatorLine);
  }
  if (outcome == Outcome::kValidatorFailed) {
    notes.push_back(AbnormalEnd("validator", trial.validator, true));
    if (!trial.validatorLine.empty()) notes.push_back("validator: " + trial.validatorLine);
  }
  // A runtime error is said whatever else is asked: the outcome does not say
  // which signal or status it was.
  const ProgramRun* failed = outcome == Outcome::kProg1RuntimeError   ? &trial.program1
                             : outcome == Outcome::kProg2RuntimeError ? &trial.program2
                                                              : nullptr;
  if (failed != nullptr) {
    // The pointer's identity tells which program failed; the loop at the end uses the same pointer
    // to avoid telling it twice.
    const char* who = failed == &trial.program1 ? "program 1" : "program 2";
    notes.push_back(AbnormalEnd(who, *failed, false));
    // What its sanitizer found, in the report's own first lines.
    for (const std::string& line : failed->sanitizerReport)
      notes.push_back(std::string(who) + " sanitizer: " + line);
  }
  // Called before the return for missing details, because an interactor's failure or rejection is
  // told in any case; the function tests details itself for the transcripts.
  AddConversationNotes(record, workingDirectory, details, notes);
  if (!details) return;
  // Answers are located only where they were compared directly. With a checker or an interactor
  // the verdict came from that program, and a differing byte or token would not explain it.
  if (outcome == Outcome::kDifference && !checked && !trial.interactor1.ran &&
      !record.keptAnswers[0].empty() &&
      !record.keptAnswers[1].empty()) {
    // The same comparison settings as the job's are passed, so that a difference the job ignores
    // is not shown as the reason.
    const FirstDifference difference =
        Locate(ResolvePath(workingDirectory, record.keptAnswers[0]),
               ResolvePath(workingDirectory, record.keptAnswers[1]), record.comparison);
    // Other kinds of result give no position worth telling, so no line is added.
    if (difference.kind == FirstDifference::Kind::kDiffer ||
        difference.kind == FirstDifference::Kind::kEnds)
      notes.push_back(DescribeFirstDifference(difference, "program 1", "program 2"));
  }
  const std::pair<const char*, const ProgramRun*> programs[] = {{"the generator", &trial.generator},
                                                                {"program 1", &trial.program1},
                                                                {"program 2", &trial.program2}};
  for (const auto& [who, run] : programs) {
    // A generator that left no input is said after the outcome, with a hint.
    if (run == failed || (outcome == Outcome::kGenNoOutput && run == &trial.generator)) continue;
    // Limits stay unsaid (false), and a program that ended normally gives an empty line, which is
    // dropped.
    if (std::string line = AbnormalEnd(who, *run, false); !line.empty())
      notes.push_back(std::move(line));
  }
}

}  // namespace vesk
