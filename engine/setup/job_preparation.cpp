#include "engine/setup/job_pipeline.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/base/file_ops.h"
#include "engine/base/fnv_hash.h"
#include "engine/base/whole_files.h"
#include "engine/job/job_record.h"
#include "engine/job/lane_files.h"
#include "engine/process/watched_child.h"
#include "engine/setup/program_command.h"
#include "engine/setup/saved_cases.h"
#include "engine/setup/source_kinds.h"
#include "engine/setup/stale_jobs.h"
#include "engine/trial/outcome.h"

namespace vesk {
namespace {

bool Readable(int fd) {
  if (fd < 0) return false;
  pollfd ready = {fd, POLLIN, 0};
  return ::poll(&ready, 1, 0) > 0;
}

std::string WithoutFinalNewline(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// VESK_WAITING_NOTICE: the whole seconds, 1 to 3600, that a running child
// must have used no CPU time before it is shown as waiting. Anything else,
// or nothing, keeps the usual notice.
std::chrono::seconds WaitingNotice() {
  const char* value = std::getenv("VESK_WAITING_NOTICE");
  if (value == nullptr) return kWaitingNotice;
  const std::string_view text(value);
  int seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > 3600)
    return kWaitingNotice;
  return std::chrono::seconds(seconds);
}

JobReport AbortedBeforeTrials() {
  JobReport report;
  report.kind = JobReport::Kind::kEnded;
  report.exitStatus = kExitInterrupted;
  report.headline = std::string(OutcomeMessage(Outcome::kAborted));
  return report;
}

// A folder a job writes in, opened, and what the job writes there.
struct WrittenFolder {
  std::string shown;                // as the user would name it: absolute, tidied
  std::vector<const char*> writes;  // "input", "output"; none: the working directory
  bool working = false;             // the working directory itself
  UniqueFd fd;
  dev_t device = 0;
  ino_t inode = 0;
};

// The folder of the file name resolves to, as the kernel reaches it (the
// name up to its last slash, so that "link/.." goes where the link's
// target's parent is), and as the user would name it.
std::pair<std::string, std::string> FolderOf(const std::string& workingDirectory,
                                             const std::string& name) {
  const std::string path = ResolvePath(workingDirectory, name);
  const std::size_t slash = path.rfind('/');
  std::string reached = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string shown = std::filesystem::path(AbsolutePath(reached)).lexically_normal().string();
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return {std::move(reached), std::move(shown)};
}

// "the output file's folder", "the input and output files' folder".
std::string FolderRole(const WrittenFolder& folder) {
  std::string files;
  for (std::size_t index = 0; index < folder.writes.size(); ++index)
    files += (index == 0 ? "" : " and ") + std::string(folder.writes[index]);
  return "the " + files + (folder.writes.size() > 1 ? " files' folder" : " file's folder");
}

// Takes the locks of one job on every folder it writes in, or says why not.
// Each is taken without waiting: a second job is refused, not queued.
//
// The working directory holds the scratch directory, the lanes' folders, a
// shrink's and a replay's temporaries and, with several lanes, the kept
// answers and the failing input: such a job's input and output names are
// plain file names, so its trials' files are all in the lanes' folders.
// With one lane the input and output files may be anywhere, and what the
// trials write beside them
// (the answers renamed aside, what a program printed, the kept answers and
// transcripts beside the output, INPUT.orig beside the input) goes to their
// folders: two jobs writing one output file elsewhere would take each
// other's answers as their own, so those folders are locked too. A folder
// reached by two names is one folder (same device and inode), locked once:
// a second descriptor of one folder would be refused by the first. The
// folders are locked in the order of their inodes, so that two jobs starting
// together meet first at the same folder and only one of them is refused.
//
// The folder of saved cases is not locked: shards share it on purpose, and
// each case is made under a fresh name and renamed into place without
// replacing anything.
std::string LockFolders(const JobOptions& options, const std::string& workingDirectory,
                        std::vector<UniqueFd>& locks) {
  std::vector<WrittenFolder> folders;
  // As the user would name it: whole, without a final slash.
  std::string here = AbsolutePath(workingDirectory);
  while (here.size() > 1 && here.back() == '/') here.pop_back();
  const auto add = [&](std::string reached, std::string shown, const char* writes) -> std::string {
    UniqueFd fd(::open(reached.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0) {
      const std::string error = std::strerror(errno);
      if (writes == nullptr)
        return "Error:The working directory (" + shown + ") cannot be opened: " + error;
      return "Error:The " + std::string(writes) + " file's folder (" + shown +
             ") cannot be opened: " + error;
    }
    for (WrittenFolder& folder : folders) {
      if (folder.device == st.st_dev && folder.inode == st.st_ino) {
        if (writes != nullptr && !folder.working) folder.writes.push_back(writes);
        return {};
      }
    }
    WrittenFolder& folder = folders.emplace_back();
    folder.shown = std::move(shown);
    if (writes != nullptr) folder.writes.push_back(writes);
    folder.working = writes == nullptr;
    folder.fd = std::move(fd);
    folder.device = st.st_dev;
    folder.inode = st.st_ino;
    return {};
  };
  if (std::string error = add(here, here, nullptr); !error.empty()) return error;
  for (const auto& [writes, name] :
       {std::pair{"input", &options.inputName}, std::pair{"output", &options.outputName}}) {
    auto [reached, shown] = FolderOf(workingDirectory, *name);
    if (std::string error = add(std::move(reached), std::move(shown), writes); !error.empty())
      return error;
  }
  std::sort(folders.begin(), folders.end(), [](const WrittenFolder& a, const WrittenFolder& b) {
    return std::pair(a.device, a.inode) < std::pair(b.device, b.inode);
  });
  for (const WrittenFolder& folder : folders) {
    int locked;
    while ((locked = ::flock(folder.fd.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
    if (locked == 0) continue;
    const bool taken = errno == EWOULDBLOCK;
    const std::string error = std::strerror(errno);
    if (folder.working && taken)
      return "Error:Another job is running in this folder (" + folder.shown + ")";
    if (folder.working)
      return "Error:The working directory (" + folder.shown + ") cannot be locked: " + error;
    if (taken)
      return "Error:Another job is writing in " + FolderRole(folder) + " (" + folder.shown + ")";
    std::string role = FolderRole(folder);
    role[0] = 'T';
    return "Error:" + role + " (" + folder.shown + ") cannot be locked: " + error;
  }
  locks.clear();
  for (WrittenFolder& folder : folders) locks.push_back(std::move(folder.fd));
  return {};
}

// The digest of the programs a job runs, role by role: each copy's content
// (a compiled program's source, with the flags in the report's options) and,
// for a program given arguments, those as they are, each a piece of its own
// (a program without any adds nothing, so that the digest of a job of
// programs alone is what it always was).
std::string ProgramsDigest(const ScratchCopies& copies, const std::string& workingDirectory) {
  Fnv1a hash;
  for (const ProgramRoleNames& role : kProgramRoles) {
    const ProgramSlot& slot = copies.programs[role.role];
    std::string content;
    if (!slot.copy.empty() && !ReadWholeFile(ResolvePath(workingDirectory, slot.copy), content))
      content = "unreadable";
    hash.AddPiece(content);
    if (slot.arguments.empty()) continue;
    hash.AddPiece("arguments " + std::to_string(slot.arguments.size()));
    for (const std::string& argument : slot.arguments) hash.AddPiece(argument);
  }
  return hash.Hex();
}

}  // namespace

PreparedJob::PreparedJob(JobOptions options, std::string workingDirectory)
    : options_(std::move(options)), workingDirectory_(std::move(workingDirectory)) {}

PreparedJob::~PreparedJob() { RemoveFiles(); }

void PreparedJob::RemoveFiles() {
  if (filesRemoved_) return;
  filesRemoved_ = true;
  for (const std::string& dir : laneDirs_) {
    std::error_code ignored;
    std::filesystem::remove_all(ResolvePath(workingDirectory_, dir), ignored);
  }
  if (copies_.dir.empty()) return;
  for (std::int32_t index = 0; index < lanes_; ++index)
    std::remove(ResolvePath(workingDirectory_, StdoutCaptureName(copies_.dir, index)).c_str());
  ForgetScratchOwner(copies_.dir, workingDirectory_);
  RemoveScratch(copies_, workingDirectory_);
}

void PreparedJob::FillRecord(JobRecord& record) const {
  trialsStart_ = std::chrono::steady_clock::now();
  vesk::FillRecord(record, options_, copies_);
  FillCommands(record, sources_);
  record.keepAnswers = options_.keepAnswers;
  record.stdio = options_.stdio;
  record.runtimeErrors = RuntimeErrorsJudged(options_);
  if (options_.check == AnswerCheck::kNumbers)
    record.comparison = {CompareMode::kNumbers, options_.numbersEpsilon, options_.numbersTolerance};
  record.maxTrials = options_.maxTrials;
  record.waitingNotice = WaitingNotice();
  record.seedArg = options_.seedArg;
  // Drawn when the job starts, if not given.
  if (options_.seedArg) record.seed = options_.seed;
  // A shard starts at its index past the first seed and steps over the
  // other shards' seeds.
  if (options_.seedArg && options_.seed && options_.shardCount > 0) {
    record.seed = TrialSeed(*options_.seed + static_cast<std::uint64_t>(options_.shardIndex), 1);
    record.seedStep = static_cast<std::uint64_t>(options_.shardCount);
  }
  record.shrink = shrink_;
  record.replayCases = replayCases_;
  // What the programs print passes through the scratch directory, so that
  // one that printed its answer instead of writing the file can be told so.
  if (!options_.stdio) record.captureDir = copies_.dir;
  record.lanes = lanes_;
  record.laneDirs = laneDirs_;
}

Preparation PrepareJob(const JobOptions& options, const std::string& workingDirectory, int stopFd,
                       const SetupProgress& progress) {
  Preparation result;
  const auto tell = [&](const std::string& doing) {
    if (progress) progress(doing);
  };
  const auto refuse = [&](std::string message) {
    result.job.reset();  // removes whatever was made
    result.refusal = RefusedJob(std::move(message));
    return std::move(result);
  };
  // Stopped by the front end: nothing made is left.
  const auto aborted = [&] {
    result.job.reset();
    result.refusal = AbortedBeforeTrials();
    return std::move(result);
  };
  try {
    if (const std::vector<std::string> problems = ProblemsWith(options); !problems.empty()) {
      std::string message;
      for (const std::string& problem : problems) message += (message.empty() ? "" : "\n") + problem;
      return refuse(message);
    }
    auto job = std::make_unique<PreparedJob>(options, workingDirectory);
    // Before anything is looked at or made: what another job in these
    // folders is doing to its files is none of this one's business.
    if (std::string error = LockFolders(options, workingDirectory, job->folderLocks_);
        !error.empty())
      return refuse(std::move(error));
    job->lanes_ = LanesWanted(options);
    job->shrink_.enabled = options.shrink;
    job->shrink_.timeSecs = options.shrinkSecs;
    // A broken file of languages is the user's to mend first.
    if (const std::string& problem = ActiveLanguagesProblem(); !problem.empty())
      return refuse(problem);
    // A validator named judges every input, whether the job shrinks or not.
    // Its field is a command: the program is its first word.
    const std::string validator = SplitProgramCommand(options.validator, workingDirectory).program;
    if (std::string error = ValidatorProblem(validator, workingDirectory); !error.empty())
      return refuse(std::move(error));
    // A validator the system would refuse to start would fail the first
    // trial, and reject every candidate of the shrinking: the job is refused
    // instead.
    if (!validator.empty() && KindOfProgram(validator) == ProgramKind::kExecutable &&
        ::access(ResolvePath(workingDirectory, validator).c_str(), X_OK) != 0)
      return refuse("Error:" + validator + " cannot be started: " + std::strerror(errno));
    result.job = std::move(job);
    PreparedJob& prepared = *result.job;

    // What jobs of a tool that was killed left here goes before this job
    // makes its own.
    RemoveDeadJobsScratch(workingDirectory);
    tell("Copying the programs...");
    const SetupResult setup = PrepareScratch(options, workingDirectory, prepared.copies_);
    if (!prepared.copies_.dir.empty()) prepared.filesRemoved_ = false;
    if (setup.error != SetupError::kNone) return refuse(setup.message);
    prepared.programsDigest_ = ProgramsDigest(prepared.copies_, workingDirectory);
    // The scratch directory names its owner, so that the next job here can
    // remove it should this tool be killed before it does.
    if (!RecordScratchOwner(prepared.copies_.dir, workingDirectory))
      return refuse(CannotCreateScratchMessage(prepared.copies_.dir + "/" + kScratchOwner,
                                               workingDirectory, errno));

    // A stop during the copies starts no compiler.
    if (Readable(stopFd)) return aborted();
    SourceOptions sourceOptions;
    sourceOptions.cxxFlags = SplitFlags(options.cxxFlags);
    sourceOptions.cFlags = SplitFlags(options.cFlags);
    sourceOptions.sanitize = options.sanitize;
    sourceOptions.memoryLimitMiB = options.memoryLimitMiB;
    sourceOptions.python = options.python;
    sourceOptions.stopFd = stopFd;
    sourceOptions.progress = progress;
    prepared.sources_ = PrepareSources(options, prepared.copies_, workingDirectory, sourceOptions);
    // Every run of a script pays its interpreter's start out of the limit.
    if (prepared.sources_.status == SourcesResult::Status::kOk &&
        !prepared.sources_.python.empty()) {
      tell("Measuring how long " + options.python + " takes to start...");
      if (std::optional<InterpreterCost> cost = CostlyStart(
              options.python, prepared.sources_.python, workingDirectory, options.timeLimitSecs,
              stopFd))
        prepared.costlyInterpreter_ = std::move(cost);
    }
    // So does a language's own runner (java, node), the first that costs
    // much told.
    if (prepared.sources_.status == SourcesResult::Status::kOk && !prepared.costlyInterpreter_) {
      for (const Role role : prepared.sources_.programs.Present()) {
        const ProgramSlot& slot = prepared.sources_.programs[role];
        if (slot.kind != ProgramKind::kLanguage || slot.interpreter.empty()) continue;
        const Language& language = LanguageOfProgram(slot.named);
        if (language.startProbe.empty()) continue;
        tell("Measuring how long " + language.Runner() + " takes to start...");
        std::optional<InterpreterCost> cost =
            CostlyStart(language.Runner(), slot.interpreter.front(), workingDirectory,
                        options.timeLimitSecs, stopFd, language.startProbe);
        if (cost) {
          cost->chosen = false;
          prepared.costlyInterpreter_ = std::move(cost);
        }
        break;
      }
    }
    // An interrupt that came as the last compiler ended still counts.
    if (prepared.sources_.status == SourcesResult::Status::kStopped || Readable(stopFd))
      return aborted();
    if (prepared.sources_.status == SourcesResult::Status::kFailed)
      return refuse(WithoutFinalNewline(prepared.sources_.message));

    if (!MakeLaneDirs(prepared.copies_.dir, prepared.lanes_, workingDirectory, prepared.laneDirs_))
      return refuse(CannotCreateScratchMessage(
          prepared.laneDirs_.empty() ? prepared.copies_.dir : prepared.laneDirs_.back(),
          workingDirectory, errno));
    if (!options.replayDir.empty()) {
      tell("Reading the saved cases...");
      prepared.replayCases_ = CasesToReplay(ResolvePath(workingDirectory, options.replayDir));
    }
    // A stop that came after the compilers is still a stop: the front end
    // asked for no job.
    if (Readable(stopFd)) return aborted();
    return result;
  } catch (const std::exception& e) {
    // Out of memory or descriptors: the job is refused like any other.
    return refuse("Error:" + std::string(e.what()));
  }
}

}  // namespace vesk
