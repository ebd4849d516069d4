// Job setup and teardown on disk: checking the programs, the scratch
// directory with its three copies, and removing them after the job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/random_source.h"
#include "engine/setup/job_options.h"
#include "engine/trial/job_programs.h"

namespace vesk {

struct JobRecord;

// The messages of a job that cannot start. Each is told with the names in
// it (see PrepareScratch); these stand for any of them. A program that does
// not exist is told as kFileNotExistsMessage followed by which program, e.g.
// "Error:File Not Exists: program 2 (Yourprog.exe)".
inline constexpr std::string_view kFileNotExistsMessage = "Error:File Not Exists";
inline constexpr std::string_view kCannotCreateScratchMessage =
    "Error:Cannot Create Temp Directory or Cannot Copy Files to Temp Directory";
inline constexpr std::string_view kNameClashMessage =
    "Error:The input or output file is also another file of the job";
inline constexpr std::string_view kUnusableFileMessage =
    "Error:The input or output file is not a regular file";

// The checker program a job with these options runs; empty when another
// check is chosen.
inline const std::string& CheckerOf(const JobOptions& options) {
  static const std::string none;
  return options.check == AnswerCheck::kChecker ? options.checker : none;
}

// The programs the options name, by role: each slot's name, kind and
// arguments, each field read as a command (SplitProgramCommand, from
// workingDirectory); the checker only when it is the chosen check, the
// interactor and the validator only when named. No copy yet.
JobPrograms NamedPrograms(const JobOptions& options, const std::string& workingDirectory);

// The scratch directory of one job and the programs copied into it, all as
// seen from the working directory (relative, like the names the user typed):
// each slot's copy is empty for a role the job does not have.
struct ScratchCopies {
  std::string dir;
  JobPrograms programs;
};

// kFileNotExists: a program is missing or not a regular file; kUnusableFile:
// something other than a regular file stands under the input or output name.
enum class SetupError { kNone, kFileNotExists, kCannotCreateScratch, kNameClash, kUnusableFile };

// The message for a setup error; empty for kNone.
std::string_view SetupErrorMessage(SetupError error);

// kCannotCreateScratchMessage with what could not be made and why, as the
// user can find it: "... to Temp Directory (/home/u/work/0123456):
// Permission denied". path resolves against workingDirectory.
std::string CannotCreateScratchMessage(const std::string& path,
                                       const std::string& workingDirectory, int error);

// How job setup went, and the message to show when it failed (empty for
// kNone).
struct SetupResult {
  SetupError error = SetupError::kNone;
  std::string message;
};

// Why the validator named (empty: none) cannot be the job's, as the job is
// refused with it: "Error:The validator NAME does not exist" when it names no
// regular file (a relative name resolves against workingDirectory, empty
// for the process's current directory); empty when it can.
std::string ValidatorProblem(const std::string& validator,
                             const std::string& workingDirectory = {});

// Checks, in this order, and says the first problem found:
//  - that the generator, program 1 and program 2 (and the checker, when one
//    is chosen) name regular files, or links to one (kFileNotExists, with a
//    message that names the program and why: "Error:File Not Exists:
//    program 2 (Yourprog.exe)", "Error:program 2 (adir) is a folder",
//    "... is a link to nothing", "... is not a regular file");
//  - that no file the job writes is another of the job's files (kNameClash,
//    with a message such as "Error:The output file output.txt is also the
//    generator (Generator.exe)"): the input and output files, the kept
//    answers (the output name with ".1" and ".2", when answers are kept),
//    with an interactor the kept transcripts (those with ".transcript") and
//    the original input (the input name with ".orig", when shrinking);
//  - that none of those is inside a case of the folder of saved cases or of
//    cases to replay, a numbered folder or one being filled (kNameClash:
//    "Error:The input file cases/1/input is inside case folder 1 of the
//    folder of saved cases (cases)");
//  - that the input and output names are not a symbolic link, a folder or
//    any other file but a regular one (kUnusableFile: "Error:The input file
//    in.txt is a symbolic link");
//  - that the names the job writes beside them (the kept answers and, with an
//    interactor, the kept transcripts; the original input) are no folder and
//    not too long a name (kUnusableFile: "Error:The kept answer of program 1
//    output.txt.1 is a folder").
// Then draws a fresh scratch directory name, creates it in the working
// directory and copies the programs into it under their roles' copy names
// (kProgramRoles): the three as Gen.exe, 1.exe and 2.exe (and a checker,
// when one is named, as Checker.exe, and an interactor as Interactor.exe,
// and a validator, when one is named, as Validator.exe). A Python script is
// copied under its own file name instead, into a folder of its role's (gen,
// prog1, prog2, checker, interactor, validator: "0004321/gen/gen.py"), so
// that its interpreter's
// messages name it as the user knows it. Nothing is created when a check
// fails. When the directory or a copy cannot be made, the message says which
// and why (CannotCreateScratchMessage) and whatever was made is left as it
// is. The directory name is drawn from
// random (the program's own by default).
SetupResult PrepareScratch(const JobOptions& options, const std::string& workingDirectory,
                           ScratchCopies& copies, RandomSource& random = ProgramRandom());

// Why the tool may not write a file of its own (what: as it reads after
// "The", e.g. "report file") at name beside a job with these options (names
// resolve against workingDirectory); empty when it may. Refused, without
// touching anything:
//  - a symbolic link, a folder or anything but a regular file under the
//    name ("Error:The report file /dev/null is not a regular file");
//  - a file of the job ("Error:The report file in.txt is also the input file
//    (in.txt)"): a program, the input or output file, the kept answers and
//    transcripts (the output name with ".1" and ".2", and ".transcript" after
//    them) and the original input (the input name with ".orig"), whether or
//    not this job makes them; compared as PrepareScratch compares the
//    job's names (the same file, or the same path once resolved);
//  - anything below the folder of saved cases or of cases to replay, where
//    saved cases' files are, or will be ("Error:The report file
//    cases/3/input is inside the folder of saved cases (cases)").
std::string OwnFileProblem(const char* what, const std::string& name, const JobOptions& options,
                           const std::string& workingDirectory);

// Fills a fresh job record with the programs and their copies, the names,
// the limits (LimitsOf) and whether blanks count.
void FillRecord(JobRecord& record, const JobOptions& options, const ScratchCopies& copies);

// The folder of the scratch directory where sanitized programs report
// (ProgramSlot::sanitizerLog); each report is removed once read.
inline constexpr const char* kSanitizerReports = "sanitizer";

// Deletes the copies, their folders (the sanitizers' reports' too), then the
// directory; failures are ignored.
void RemoveScratch(const ScratchCopies& copies, const std::string& workingDirectory);

// Copies the file at from to to (overwriting), with from's permissions plus
// the owner's read and execute bits. Descriptors are close-on-exec, so no
// child ever holds the copy open for writing. False on any failure.
bool CopyProgram(const std::string& from, const std::string& to);

}  // namespace vesk
