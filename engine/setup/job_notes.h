// The lines that follow a job's outcome, as both front ends show them: what
// the shrinking did, which saved case or seed made the failing trial, how a
// program of the failing trial ended; and the headline of a trial whose
// program could not be started.
#pragma once

#include <string>
#include <vector>

#include "engine/trial/outcome.h"

namespace vesk {

struct JobRecord;
struct ProgramRun;
struct TrialResult;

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

// The generator's command as the trial that ended the job (as for SeedNote)
// ran it, drawn arguments drawn and the seed last when passed, as a shell
// reads it ("gen 10 517"), for a generator given arguments of its own;
// empty otherwise (none, or the trial did not run the generator).
std::string GeneratorCommandAsRun(const JobRecord& record);
// "generator command: ..." of GeneratorCommandAsRun; empty when that is.
std::string GeneratorCommandNote(const JobRecord& record);

// How a program of a trial ended, for people, when it ended abnormally:
//   "program 2 was ended by signal 11 (Segmentation fault)"
//   "program 1 exited with status 3"
//   "program 1 could not be started: Exec format error"
//   "program 1 did not start: its output file could not be removed: Is a directory"
//   "checker went over its time limit"
//   "checker went over its memory limit"
//   "checker went over its wall-time limit"
//   "program 2 went over its output limit"
// with who ("program 2") first; empty when it ran and exited with status 0,
// or never ran. Going over a limit is said only when sayOverLimit is set,
// since the outcomes of the programs say it already.
std::string AbnormalEnd(const std::string& who, const ProgramRun& run, bool sayOverLimit);

// For a trial whose program could not be started: "Error:NAME cannot be
// started: REASON", with NAME the user's name for it (generator, program 1,
// program 2 in that order), or, when the tool could not clear the way for
// it, "Error:FILE could not be removed before NAME started: REASON", with
// FILE the output file's name as the job gives it, or, when the tool could
// not move a file of the trial, "Error:" and TrialResult::fileFault; empty
// when every program started and every file was moved.
std::string CannotStartMessage(const TrialResult& trial, const std::string& generator,
                               const std::string& program1, const std::string& program2);

// For a job that ended on outcome with the programs' standard output
// counted: when the program that left no file (or the generator, when it
// left no input file) printed instead, "Program1 wrote 24 bytes to standard
// output" ("Generator wrote ..."); empty otherwise.
std::string PrintedInsteadNote(const TrialResult& trial, Outcome outcome);

// The lines about the trial that ended the job that come from the trial
// itself: the checker's verdict or failure (whenever there is a checker);
// with details, where the kept answers first differ and which program ended
// abnormally.
void AddTrialNotes(const JobRecord& record, const std::string& workingDirectory, bool details,
                   std::vector<std::string>& notes);

}  // namespace vesk
