#include "engine/setup/job_files.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/base/random_source.h"
#include "engine/base/unique_fd.h"
#include "engine/job/job_record.h"

namespace vesk {

std::string_view SetupErrorMessage(SetupError error) {
  switch (error) {
    case SetupError::kFileNotExists: return kFileNotExistsMessage;
    case SetupError::kCannotCreateScratch: return kCannotCreateScratchMessage;
    case SetupError::kNameClash: return kNameClashMessage;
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
  const mode_t mode = (st.st_mode & 07777) | S_IRUSR | S_IXUSR;
  UniqueFd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!target) return false;
  for (;;) {
    const ssize_t sent = ::sendfile(target.get(), source.get(), nullptr, 1 << 30);
    if (sent == 0) break;
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
  }
  // An existing copy keeps its old mode through O_CREAT, so set it anyway.
  if (::fchmod(target.get(), mode) != 0) return false;
  return ::close(target.release()) == 0;
}

namespace {

SetupResult Failed(SetupError error) {
  return {error, std::string(SetupErrorMessage(error))};
}

// One of the job's files as named by the user, with what tells whether two
// names reach the same file.
struct NamedFile {
  const char* role = nullptr;  // as it reads after "is also"
  const std::string* name = nullptr;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string normalPath;  // absolute, without links, "." or ".." where known
};

NamedFile Examine(const char* role, const std::string& name, const std::string& path) {
  NamedFile file;
  file.role = role;
  file.name = &name;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    file.exists = true;
    file.device = st.st_dev;
    file.inode = st.st_ino;
  }
  // weakly_canonical resolves what exists of the path and tidies the rest,
  // so "./out", "dir/../out" and a link to the folder all agree.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  const std::filesystem::path normal = std::filesystem::weakly_canonical(absolute, error);
  file.normalPath = error ? absolute.lexically_normal().string() : normal.string();
  return file;
}

// Files that both exist are the same when they are one inode (a link, a
// second spelling); otherwise only the same path reaches the same file.
bool SameFile(const NamedFile& a, const NamedFile& b) {
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return a.normalPath == b.normalPath;
}

// The first clash of the output file with the input file or a program, or of
// the input file with a program: the trial loop writes both files and renames
// the output aside, so either would overwrite or move the other file. One
// program may fill several roles; the programs are only read.
SetupResult CheckNameClashes(const JobOptions& options, const std::string& workingDirectory) {
  const auto examine = [&](const char* role, const std::string& name) {
    return Examine(role, name, ResolvePath(workingDirectory, name));
  };
  const NamedFile output = examine("the output file", options.outputName);
  const NamedFile input = examine("the input file", options.inputName);
  std::vector<NamedFile> programs = {examine("the generator", options.generator),
                                     examine("program 1", options.program1),
                                     examine("program 2", options.program2)};
  if (const std::string& checker = CheckerOf(options); !checker.empty())
    programs.push_back(examine("the checker", checker));
  if (!options.interactor.empty())
    programs.push_back(examine("the interactor", options.interactor));
  const auto clash = [](const char* what, const NamedFile& file, const NamedFile& other) {
    return SetupResult{SetupError::kNameClash, "Error:The " + std::string(what) + " " +
                                                   *file.name + " is also " + other.role + " (" +
                                                   *other.name + ")"};
  };
  if (SameFile(output, input)) return clash("output file", output, input);
  for (const NamedFile& program : programs) {
    if (SameFile(output, program)) return clash("output file", output, program);
  }
  for (const NamedFile& program : programs) {
    if (SameFile(input, program)) return clash("input file", input, program);
  }
  return {};
}

}  // namespace

SetupResult PrepareScratch(const JobOptions& options, const std::string& workingDirectory,
                           ScratchCopies& copies, RandomSource& random) {
  for (const std::string* program : {&options.generator, &options.program1, &options.program2}) {
    if (!IsRegularFile(ResolvePath(workingDirectory, *program)))
      return Failed(SetupError::kFileNotExists);
  }
  const std::string& checker = CheckerOf(options);
  if (!checker.empty() && !IsRegularFile(ResolvePath(workingDirectory, checker)))
    return Failed(SetupError::kFileNotExists);
  if (!options.interactor.empty() &&
      !IsRegularFile(ResolvePath(workingDirectory, options.interactor)))
    return Failed(SetupError::kFileNotExists);
  if (SetupResult clash = CheckNameClashes(options, workingDirectory);
      clash.error != SetupError::kNone)
    return clash;
  copies.dir = ScratchName(kScratchDirBound, [&](const std::string& name) {
    return IsDirectory(ResolvePath(workingDirectory, name));
  }, random);
  copies.genExe = copies.dir + "/Gen.exe";
  copies.prog1Exe = copies.dir + "/1.exe";
  copies.prog2Exe = copies.dir + "/2.exe";

  const auto at = [&](const std::string& name) { return ResolvePath(workingDirectory, name); };
  if (::mkdir(at(copies.dir).c_str(), 0777) != 0)
    return Failed(SetupError::kCannotCreateScratch);
  if (!CopyProgram(at(options.generator), at(copies.genExe)) ||
      !CopyProgram(at(options.program1), at(copies.prog1Exe)) ||
      !CopyProgram(at(options.program2), at(copies.prog2Exe)))
    return Failed(SetupError::kCannotCreateScratch);
  if (!checker.empty()) {
    copies.checkerExe = copies.dir + "/Checker.exe";
    if (!CopyProgram(at(checker), at(copies.checkerExe)))
      return Failed(SetupError::kCannotCreateScratch);
  }
  if (!options.interactor.empty()) {
    copies.interactorExe = copies.dir + "/Interactor.exe";
    if (!CopyProgram(at(options.interactor), at(copies.interactorExe)))
      return Failed(SetupError::kCannotCreateScratch);
  }
  return {};
}

void FillRecord(JobRecord& record, const JobOptions& options, const ScratchCopies& copies) {
  record.genExe = copies.genExe;
  record.prog1Exe = copies.prog1Exe;
  record.prog2Exe = copies.prog2Exe;
  record.checkerExe = copies.checkerExe;
  record.interactorExe = copies.interactorExe;
  record.inputName = options.inputName;
  record.outputName = options.outputName;
  record.ignoreSpaces = options.check == AnswerCheck::kIgnoreBlanks;
  record.timeLimitSecs = options.timeLimitSecs;
}

void RemoveScratch(const ScratchCopies& copies, const std::string& workingDirectory) {
  for (const std::string* copy : {&copies.genExe, &copies.prog1Exe, &copies.prog2Exe})
    std::remove(ResolvePath(workingDirectory, *copy).c_str());
  for (const std::string* copy : {&copies.checkerExe, &copies.interactorExe}) {
    if (!copy->empty()) std::remove(ResolvePath(workingDirectory, *copy).c_str());
  }
  ::rmdir(ResolvePath(workingDirectory, copies.dir).c_str());
}

}  // namespace vesk
