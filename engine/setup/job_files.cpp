#include "engine/setup/job_files.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/base/random_source.h"
#include "engine/base/unique_fd.h"
#include "engine/job/job_record.h"
#include "engine/setup/program_command.h"
#include "engine/setup/saved_cases.h"
#include "engine/setup/source_kinds.h"

namespace vesk {

std::string_view SetupErrorMessage(SetupError error) {
  switch (error) {
    case SetupError::kFileNotExists: return kFileNotExistsMessage;
    case SetupError::kCannotCreateScratch: return kCannotCreateScratchMessage;
    case SetupError::kNameClash: return kNameClashMessage;
    case SetupError::kUnusableFile: return kUnusableFileMessage;
    case SetupError::kNone: break;
  }
  return {};
}

std::string CannotCreateScratchMessage(const std::string& path,
                                       const std::string& workingDirectory, int error) {
  return std::string(kCannotCreateScratchMessage) + " (" +
         AbsolutePath(ResolvePath(workingDirectory, path)) + "): " + std::strerror(error);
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

// One of the job's files as named by the user, with what tells whether two
// names reach the same file.
struct NamedFile {
  const char* role = nullptr;  // as it reads after "is also"
  std::string name;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string normalPath;  // absolute, without links, "." or ".." where known
};

NamedFile Examine(const char* role, const std::string& name, const std::string& path) {
  NamedFile file;
  file.role = role;
  file.name = name;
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

// A file the job writes: the input and output files, and, when the job
// makes them, the kept answers and transcripts and the generator's input kept
// by a shrink. Each is written or renamed over by the tool, so none may be
// another of the job's files.
struct WrittenFile {
  NamedFile file;
  const char* what;  // as it reads after "The"
};

// The programs of a job, as they are named: each only read, one program
// may fill several roles.
std::vector<NamedFile> ProgramFiles(const JobOptions& options,
                                    const std::string& workingDirectory) {
  const auto examine = [&](const char* role, const std::string& name) {
    return Examine(role, name, ResolvePath(workingDirectory, name));
  };
  const JobPrograms named = NamedPrograms(options, workingDirectory);
  std::vector<NamedFile> programs;
  for (const ProgramRoleNames& role : kProgramRoles) {
    const std::string& name = named[role.role].named;
    if (!name.empty() || EveryJobHas(role.role)) programs.push_back(examine(role.who, name));
  }
  return programs;
}

// The folder of dir that path is inside, as the first name below dir on the
// way to it ("3" for dir/3/input), both normal paths; empty when path is not
// below dir or is a file of dir itself.
std::string FolderBelow(const std::filesystem::path& dir, const std::filesystem::path& path) {
  const auto [dirEnd, at] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
  // A normal path of a folder may end in an empty name, for its "/".
  if (dirEnd != dir.end() && !(std::next(dirEnd) == dir.end() && dirEnd->empty())) return {};
  if (at == path.end() || std::next(at) == path.end()) return {};
  return at->string();
}

// The first clash among the files the job writes, or of one of them with a
// program: the trial loop writes both files and renames the output aside, a
// difference renames the answers and the transcripts over the kept names and
// the failing input is brought home under the input name, and a shrink
// writes INPUT.orig, so any of them would overwrite or move the other file.
// The input and output files come first, so that a clash of the user's own
// names is told as such. One program may fill several roles; the programs
// are only read. Last, a file the job writes may not be inside a case of the
// folder of saved cases or of cases to replay: it would overwrite a case's
// file.
SetupResult CheckNameClashes(const JobOptions& options, const std::string& workingDirectory) {
  const std::vector<NamedFile> programs = ProgramFiles(options, workingDirectory);
  std::vector<WrittenFile> written;
  const auto add = [&](const char* what, const char* role, const std::string& name) {
    written.push_back({Examine(role, name, ResolvePath(workingDirectory, name)), what});
  };
  add("output file", "the output file", options.outputName);
  add("input file", "the input file", options.inputName);
  if (options.keepAnswers) {
    add("kept answer of program 1", "the kept answer of program 1",
        KeptAnswerName(options.outputName, 1));
    add("kept answer of program 2", "the kept answer of program 2",
        KeptAnswerName(options.outputName, 2));
    // The conversations' transcripts, recorded with an interactor.
    if (!options.interactor.empty()) {
      add("kept transcript of program 1", "the kept transcript of program 1",
          KeptTranscriptName(options.outputName, 1));
      add("kept transcript of program 2", "the kept transcript of program 2",
          KeptTranscriptName(options.outputName, 2));
    }
  }
  if (options.shrink)
    add("original input", "the original input", options.inputName + ".orig");

  const auto clash = [](const WrittenFile& file, const NamedFile& other) {
    return SetupResult{SetupError::kNameClash, "Error:The " + std::string(file.what) + " " +
                                                   file.file.name + " is also " + other.role +
                                                   " (" + other.name + ")"};
  };
  const auto againstPrograms = [&](const WrittenFile& file) -> SetupResult {
    for (const NamedFile& program : programs) {
      if (SameFile(file.file, program)) return clash(file, program);
    }
    return {};
  };
  // The user's own names first: the output file against the input file and
  // the programs, then the input file against the programs.
  if (SameFile(written[0].file, written[1].file)) return clash(written[0], written[1].file);
  for (std::size_t index = 0; index < written.size(); ++index) {
    // Of two written files that clash, the one named earlier is told first,
    // so that a derived name is told as what the user's file would become.
    for (std::size_t earlier = 0; index >= 2 && earlier < index; ++earlier) {
      if (SameFile(written[earlier].file, written[index].file))
        return clash(written[earlier], written[index].file);
    }
    if (SetupResult found = againstPrograms(written[index]); found.error != SetupError::kNone)
      return found;
  }
  for (const auto& [role, folder] :
       {std::pair{"the folder of saved cases", &options.saveCasesDir},
        std::pair{"the folder of cases to replay", &options.replayDir}}) {
    if (folder->empty()) continue;
    const std::string cases =
        Examine(role, *folder, ResolvePath(workingDirectory, *folder)).normalPath;
    for (const WrittenFile& file : written) {
      if (const std::string below = FolderBelow(cases, file.file.normalPath);
          !below.empty() && IsCaseFolderName(below))
        return {SetupError::kNameClash, "Error:The " + std::string(file.what) + " " +
                                            file.file.name + " is inside case folder " + below +
                                            " of " + role + " (" + *folder + ")"};
    }
  }
  return {};
}

// Why one of the programs cannot be copied, in words that name it ("program
// 2 (adir) is a folder"); empty for a regular file (links to one included).
std::string ProgramProblem(const char* who, const std::string& name, const std::string& path) {
  const std::string named = std::string(who) + " (" + name + ")";
  struct stat st;
  if (name.empty() || ::lstat(path.c_str(), &st) != 0) {
    if (name.empty() || errno == ENOENT || errno == ENOTDIR)
      return std::string(kFileNotExistsMessage) + ": " + named;
    return "Error:" + named + " cannot be looked at: " + std::strerror(errno);
  }
  if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return "Error:" + named + " is a link to nothing";
    return "Error:" + named + " cannot be looked at: " + std::strerror(errno);
  }
  if (S_ISDIR(st.st_mode)) return "Error:" + named + " is a folder";
  if (!S_ISREG(st.st_mode)) return "Error:" + named + " is not a regular file";
  return {};
}

// Why the input or output file cannot be the trial's own, when something
// other than a regular file stands under its name. A link is refused, not
// followed: the programs would write through it into the file it leads to,
// and the trial would then remove or rename the link itself. A folder, a
// fifo or a device would give the programs no input, or be removed (as root,
// /dev/null itself) to clear the way for an answer.
std::string TrialFileProblem(const char* what, const std::string& name, const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {};
  const std::string named = "Error:The " + std::string(what) + " " + name;
  if (S_ISLNK(st.st_mode)) return named + " is a symbolic link";
  if (S_ISDIR(st.st_mode)) return named + " is a folder";
  if (!S_ISREG(st.st_mode)) return named + " is not a regular file";
  return {};
}

// The first name the job writes beside the input or output files (the kept
// answers and transcripts with -d, the original input with shrinking) under
// which it could not put its file in place: a folder stands there, or the
// name is longer than a file system takes. Such a file was once dropped
// without a word when the job came to keep it.
std::string DerivedNameProblem(const JobOptions& options, const std::string& workingDirectory) {
  std::vector<std::pair<std::string, std::string>> names;  // what, name
  if (options.keepAnswers) {
    for (int program = 1; program <= 2; ++program) {
      const std::string who = "program " + std::to_string(program);
      names.emplace_back("kept answer of " + who, KeptAnswerName(options.outputName, program));
      if (!options.interactor.empty())
        names.emplace_back("kept transcript of " + who,
                           KeptTranscriptName(options.outputName, program));
    }
  }
  if (options.shrink) names.emplace_back("original input", options.inputName + ".orig");
  for (const auto& [what, name] : names) {
    const std::string named = "Error:The " + what + " " + name;
    const std::size_t slash = name.rfind('/');
    const std::size_t length = name.size() - (slash == std::string::npos ? 0 : slash + 1);
    if (length > NAME_MAX || ResolvePath(workingDirectory, name).size() >= PATH_MAX)
      return named + " is too long a name: choose a shorter output or input name";
    struct stat st;
    if (::lstat(ResolvePath(workingDirectory, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return named + " is a folder";
  }
  return {};
}

// The folder of a role's copy inside the scratch directory when the role is
// a script (dir + "/" + folder), so that scripts of one name in two roles
// do not meet; empty for any other program, whose copy is in dir itself.
std::string ScriptCopyFolder(const std::string& dir, const std::string& name,
                             const char* folder) {
  const Language& language = LanguageOfProgram(name);
  const bool script = language.kind == ProgramKind::kPython ||
                      (language.kind == ProgramKind::kLanguage && language.compile.empty() &&
                       !language.run.empty());
  if (!script) return {};
  return dir + "/" + folder;
}

}  // namespace

std::string ValidatorProblem(const std::string& validator, const std::string& workingDirectory) {
  if (validator.empty() || IsRegularFile(ResolvePath(workingDirectory, validator))) return {};
  return "Error:The validator " + validator + " does not exist";
}

JobPrograms NamedPrograms(const JobOptions& options, const std::string& workingDirectory) {
  JobPrograms programs;
  const std::pair<Role, const std::string*> names[] = {
      {Role::kGenerator, &options.generator},   {Role::kProgram1, &options.program1},
      {Role::kProgram2, &options.program2},     {Role::kChecker, &CheckerOf(options)},
      {Role::kInteractor, &options.interactor}, {Role::kValidator, &options.validator}};
  for (const auto& [role, name] : names) {
    ProgramCommand command = SplitProgramCommand(*name, workingDirectory);
    programs[role].kind = KindOfProgram(command.program);
    programs[role].named = std::move(command.program);
    programs[role].arguments = std::move(command.arguments);
  }
  return programs;
}

SetupResult PrepareScratch(const JobOptions& options, const std::string& workingDirectory,
                           ScratchCopies& copies, RandomSource& random) {
  copies.programs = NamedPrograms(options, workingDirectory);
  for (const ProgramRoleNames& role : kProgramRoles) {
    // The validator was looked at before, in words of its own
    // (ValidatorProblem).
    if (role.role == Role::kValidator) continue;
    const std::string& name = copies.programs[role.role].named;
    // No checker or interactor chosen.
    if (name.empty() && !EveryJobHas(role.role)) continue;
    if (std::string problem = ProgramProblem(role.who, name, ResolvePath(workingDirectory, name));
        !problem.empty())
      return {SetupError::kFileNotExists, std::move(problem)};
  }
  if (SetupResult clash = CheckNameClashes(options, workingDirectory);
      clash.error != SetupError::kNone)
    return clash;
  for (const auto& [what, name] : {std::pair{"input file", &options.inputName},
                                   std::pair{"output file", &options.outputName}}) {
    if (std::string problem = TrialFileProblem(what, *name, ResolvePath(workingDirectory, *name));
        !problem.empty())
      return {SetupError::kUnusableFile, std::move(problem)};
  }
  if (std::string problem = DerivedNameProblem(options, workingDirectory); !problem.empty())
    return {SetupError::kUnusableFile, std::move(problem)};
  copies.dir = ScratchName(kScratchDirBound, [&](const std::string& name) {
    return IsDirectory(ResolvePath(workingDirectory, name));
  }, random);
  const auto at = [&](const std::string& name) { return ResolvePath(workingDirectory, name); };
  const auto cannotCreate = [&](const std::string& path) {
    return SetupResult{SetupError::kCannotCreateScratch,
                       CannotCreateScratchMessage(path, workingDirectory, errno)};
  };
  if (::mkdir(at(copies.dir).c_str(), 0777) != 0) {
    // Nothing was made: the name is not the job's to remove.
    const SetupResult failed = cannotCreate(copies.dir);
    copies.dir.clear();
    return failed;
  }
  for (const ProgramRoleNames& role : kProgramRoles) {
    ProgramSlot& slot = copies.programs[role.role];
    if (slot.named.empty()) continue;  // no such role in this job
    std::string& copy = slot.copy;
    copy = ScriptCopyFolder(copies.dir, slot.named, role.scriptFolder);
    if (!copy.empty()) {
      // A script keeps its own file name, so that what its interpreter says
      // of it (a traceback) names the user's file.
      if (::mkdir(at(copy).c_str(), 0777) != 0) return cannotCreate(copy);
      copy += "/" + std::filesystem::path(slot.named).filename().string();
    } else {
      copy = copies.dir + "/" + role.copyName;
    }
    if (!CopyProgram(at(slot.named), at(copy))) return cannotCreate(copy);
  }
  return {};
}

std::string OwnFileProblem(const char* what, const std::string& name, const JobOptions& options,
                           const std::string& workingDirectory) {
  const std::string path = ResolvePath(workingDirectory, name);
  if (std::string problem = TrialFileProblem(what, name, path); !problem.empty()) return problem;
  const NamedFile file = Examine(what, name, path);
  const std::string named = "Error:The " + std::string(what) + " " + name;
  // Every name the job may write, whether or not this one does: a file of
  // one of those names is the job's (left by an earlier run with -d, say),
  // and a later run would take it.
  std::vector<NamedFile> files = ProgramFiles(options, workingDirectory);
  const auto add = [&](const char* role, const std::string& written) {
    files.push_back(Examine(role, written, ResolvePath(workingDirectory, written)));
  };
  add("the input file", options.inputName);
  add("the output file", options.outputName);
  add("the kept answer of program 1", KeptAnswerName(options.outputName, 1));
  add("the kept answer of program 2", KeptAnswerName(options.outputName, 2));
  add("the kept transcript of program 1", KeptTranscriptName(options.outputName, 1));
  add("the kept transcript of program 2", KeptTranscriptName(options.outputName, 2));
  add("the original input", options.inputName + ".orig");
  for (const NamedFile& other : files) {
    if (SameFile(file, other)) return named + " is also " + other.role + " (" + other.name + ")";
  }
  // A saved case's files, now or to come, are anywhere below its folder.
  for (const auto& [role, folder] :
       {std::pair{"the folder of saved cases", &options.saveCasesDir},
        std::pair{"the folder of cases to replay", &options.replayDir}}) {
    if (folder->empty()) continue;
    const std::filesystem::path cases =
        Examine(role, *folder, ResolvePath(workingDirectory, *folder)).normalPath;
    const std::filesystem::path at(file.normalPath);
    const auto [casesEnd, atEnd] = std::mismatch(cases.begin(), cases.end(), at.begin(), at.end());
    if (casesEnd == cases.end() || (std::next(casesEnd) == cases.end() && casesEnd->empty()))
      return named + " is inside " + role + " (" + *folder + ")";
  }
  return {};
}

void FillRecord(JobRecord& record, const JobOptions& options, const ScratchCopies& copies) {
  record.programs = copies.programs;
  record.scratchDir = copies.dir;
  record.inputName = options.inputName;
  record.outputName = options.outputName;
  if (options.check == AnswerCheck::kIgnoreBlanks)
    record.comparison = {CompareMode::kIgnoreSpaces, 0.0};
  record.limits = LimitsOf(options);
}

void RemoveScratch(const ScratchCopies& copies, const std::string& workingDirectory) {
  for (const Role role : copies.programs.Present()) {
    const std::string& copy = copies.programs[role].copy;
    std::remove(ResolvePath(workingDirectory, copy).c_str());
    // A script's copy has a folder of its own.
    const std::string folder = std::filesystem::path(copy).parent_path().string();
    if (folder != copies.dir) ::rmdir(ResolvePath(workingDirectory, folder).c_str());
  }
  ::rmdir(ResolvePath(workingDirectory, copies.dir + "/" + kSanitizerReports).c_str());
  ::rmdir(ResolvePath(workingDirectory, copies.dir).c_str());
}

}  // namespace vesk
