/*
 * Sets up and removes the scratch directory that holds private copies of a job's programs.
 * PrepareScratch checks that the programs exist, picks a directory name, creates it and fills it
 * through CopyProgram, leaving the relative paths in ScratchCopies. FillRecord then carries those
 * paths into the job record, and RemoveScratch uses them to delete the copies.
 */
#include "engine/job_files.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "engine/file_ops.h"
#include "engine/job_record.h"
#include "engine/random_source.h"
#include "engine/unique_fd.h"

namespace vesk {

std::string_view SetupErrorMessage(SetupError error) {
  switch (error) {
    case SetupError::kFileNotExists: return kFileNotExistsMessage;
    case SetupError::kCannotCreateScratch: return kCannotCreateScratchMessage;
    case SetupError::kNone: break;
  }
  return {};
}

bool CopyProgram(const std::string& from, const std::string& to) {
  // Non-blocking, so that a program file swapped for a fifo after the check
  // fails here instead of waiting for a writer for ever; for a regular file
  // the flag changes nothing.
  UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (!source || ::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Keeps the source's permission bits but makes the copy readable and executable by its owner:
  // 0644 becomes 0744.
  const mode_t mode = (st.st_mode & 07777) | S_IRUSR | S_IXUSR;
  UniqueFd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!target) return false;
  for (;;) {
    // With a null offset the source's own file position advances, so each call goes on where the
    // last one ended, and 0 means the end of the file. One call may send less than asked for,
    // hence the loop.
    const ssize_t sent = ::sendfile(target.get(), source.get(), nullptr, 1 << 30);
    if (sent == 0) break;
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
  }
  // An existing copy keeps its old mode through O_CREAT, so set it anyway.
  if (::fchmod(target.get(), mode) != 0) return false;
  // Closed by hand because close can report a write error that the destructor could not return.
  return ::close(target.release()) == 0;
}

SetupError PrepareScratch(const JobSettings& settings, const std::string& workingDirectory,
                          ScratchCopies& copies, RandomSource& random) {
  // These checks come before anything is created, so a missing program leaves no directory behind.
  for (const std::string* program : {&settings.Generator, &settings.Prog1, &settings.Prog2}) {
    if (!IsRegularFile(ResolvePath(workingDirectory, *program))) return SetupError::kFileNotExists;
  }
  if (!settings.Checker.empty() && !IsRegularFile(ResolvePath(workingDirectory, settings.Checker)))
    return SetupError::kFileNotExists;
  copies.Dir = ScratchName(kScratchDirBound, [&](const std::string& name) {
    return IsDirectory(ResolvePath(workingDirectory, name));
  }, random);
  copies.GenExe = copies.Dir + "/Gen.exe";
  copies.Prog1Exe = copies.Dir + "/1.exe";
  copies.Prog2Exe = copies.Dir + "/2.exe";

  const auto at = [&](const std::string& name) { return ResolvePath(workingDirectory, name); };
  // mkdir also fails when the name already exists, which covers a directory made since the name
  // was picked.
  if (::mkdir(at(copies.Dir).c_str(), 0777) != 0)
    return SetupError::kCannotCreateScratch;
  if (!CopyProgram(at(settings.Generator), at(copies.GenExe)) ||
      !CopyProgram(at(settings.Prog1), at(copies.Prog1Exe)) ||
      !CopyProgram(at(settings.Prog2), at(copies.Prog2Exe)))
    return SetupError::kCannotCreateScratch;
  // Without a checker CheckerExe is not set here, and RemoveScratch skips it when empty.
  if (!settings.Checker.empty()) {
    copies.CheckerExe = copies.Dir + "/Checker.exe";
    if (!CopyProgram(at(settings.Checker), at(copies.CheckerExe)))
      return SetupError::kCannotCreateScratch;
  }
  return SetupError::kNone;
}

void FillRecord(JobRecord& record, const JobSettings& settings, const ScratchCopies& copies) {
  record.GenExe = copies.GenExe;
  record.Prog1Exe = copies.Prog1Exe;
  record.Prog2Exe = copies.Prog2Exe;
  record.CheckerExe = copies.CheckerExe;
  record.InputName = settings.InputName;
  record.OutputName = settings.OutputName;
  record.IgnoreSpaces = settings.IgnoreSpaces;
  record.TimeLimitSecs = settings.TimeLimitSecs;
}

// Results are ignored, so copies that were never made do no harm. The files go first because rmdir
// removes only an empty directory.
void RemoveScratch(const ScratchCopies& copies, const std::string& workingDirectory) {
  for (const std::string* copy : {&copies.GenExe, &copies.Prog1Exe, &copies.Prog2Exe})
    std::remove(ResolvePath(workingDirectory, *copy).c_str());
  if (!copies.CheckerExe.empty())
    std::remove(ResolvePath(workingDirectory, copies.CheckerExe).c_str());
  ::rmdir(ResolvePath(workingDirectory, copies.Dir).c_str());
}

}  // namespace vesk
