// Failing cases kept in a folder of their own, one numbered folder each, to
// be run again by later jobs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job/replay_cases.h"  // ReplayCase
#include "engine/trial/outcome.h"     // IsFailingOutcome

namespace vesk {

struct JobRecord;
struct JobOptions;

// The files of a case folder.
inline constexpr const char* kCaseInput = "input";          // the input (shrunk, when it was)
inline constexpr const char* kCaseOriginal = "input.orig";  // the generator's, when shrunk
inline constexpr const char* kCaseAnswer1 = "answer.1";     // program 1's, when kept
inline constexpr const char* kCaseAnswer2 = "answer.2";     // program 2's, when kept
// With an interactor, the kept transcripts of the two conversations.
inline constexpr const char* kCaseTranscript1 = "transcript.1";
inline constexpr const char* kCaseTranscript2 = "transcript.2";
inline constexpr const char* kCaseSeed = "seed";            // the trial's seed, when known
// The generator's command as the trial ran it (GeneratorCommandAsRun), when
// it was given arguments: what makes the input again.
inline constexpr const char* kCaseCommand = "command";
inline constexpr const char* kCaseAbout = "case.txt";       // outcome and programs' names

// What a case folder keeps: paths of files to copy (empty: none), and texts.
struct CaseToSave {
  std::string input;
  std::string original;
  std::string answers[2];
  std::string transcripts[2];
  std::string seed;                                    // the seed's text; empty: none
  std::string generatorCommand;                        // as run; empty: none
  std::string outcome;                                 // the outcome's message
  std::string generator, program1, program2, checker;  // as the user named them
  std::string interactor;                              // as named; empty: none
};

// The case of a job that has ended, once its lanes are torn down: its input
// file, the original when shrunk, its kept answers, its outcome, and the
// programs' names from its options; the names relative to workingDirectory
// (as the record has them). The input is left empty when there is none.
CaseToSave CaseOfJob(const JobRecord& record, const JobOptions& options,
                     const std::string& workingDirectory);

// For a job that has ended, once its lanes are torn down: when it ended on a
// failing outcome of a trial (IsFailingOutcome; not a trial bound,
// nor a generator without input or over the output limit), saves its
// case (CaseOfJob) in dir, which resolves against workingDirectory, and
// returns the line that says where ("case saved: FOLDER") or why not ("case
// not saved: WHY"). A case whose input, byte for byte, is that of a case in
// dir already (a replayed case that failed again, unshrunk) is not saved
// twice: "case already saved: FOLDER" names the one there. Empty when the
// job kept no case.
inline constexpr std::string_view kCaseSavedNote = "case saved: ";
inline constexpr std::string_view kCaseAlreadySavedNote = "case already saved: ";
std::string SaveFailingCase(const std::string& dir, const JobRecord& record,
                            const JobOptions& options, const std::string& workingDirectory);

// The case is filled in a folder of dir named kSavingPrefix + PID + "-" +
// seven digits, and its owner file (OwnerRecord: the tool that fills it) is
// that name + kSavingOwnerSuffix, beside it; made before the folder and
// removed after it has gone or been moved, so a folder being filled always
// has one.
inline constexpr const char* kSavingPrefix = ".saving-";
inline constexpr const char* kSavingOwnerSuffix = ".owner";

// Whether a folder of a folder of saved cases by this name holds a case's
// files, or will: a case's number ("3"), or a folder being filled
// (kSavingPrefix ...).
bool IsCaseFolderName(std::string_view name);

// First removes what saves of tools since killed left in dir
// (RemoveDeadSaves). Then copies the case into a fresh folder of dir (made
// when missing) whose name is no number, then moves that folder to the
// number one more than the highest there, never over a folder that exists
// (the next number is tried: two jobs at once never share one). A case
// folder is thus whole or absent. Files are copied a block at a time,
// whatever their size. Returns the folder's path, or empty (with error set
// to why) when the case cannot be written; nothing of it is left then.
std::string SaveCase(const std::string& dir, const CaseToSave& files, std::string& error);

// Removes from dir, with all they hold, the folders being filled whose owner
// file names a tool that has ended (OwnerFileGone: killed while it copied),
// and then their owner files; owner files left without a folder go too.
// Those of a live tool or of another machine stay, and so does a folder
// without an owner file.
void RemoveDeadSaves(const std::string& dir);

// The input files of the cases in dir, in the numeric order of their
// folders; folders without an input are skipped. Empty when dir cannot be
// read.
std::vector<std::string> SavedCaseInputs(const std::string& dir);

// The seed a case folder keeps: its seed file's one number (below 2^63, as
// every seed), with a line end or not; nullopt when there is no such file or
// it holds anything else.
std::optional<std::uint64_t> SavedCaseSeed(const std::string& folder);

// The cases in dir to replay (as SavedCaseInputs lists them), each with its
// folder's name and seed, once what saves of killed tools left there is
// removed (RemoveDeadSaves). Empty when dir cannot be read.
std::vector<ReplayCase> CasesToReplay(const std::string& dir);

}  // namespace vesk
