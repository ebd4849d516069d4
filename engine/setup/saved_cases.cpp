#include "engine/setup/saved_cases.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/base/file_ops.h"
#include "engine/base/random_source.h"
#include "engine/base/whole_files.h"
#include "engine/job/job_record.h"
#include "engine/setup/job_files.h"
#include "engine/trial/outcome.h"

namespace vesk {
namespace {

// The number a case folder's name is; -1 for any other name.
std::int64_t CaseNumber(const char* name) {
  std::int64_t number = 0;
  const char* end = name + std::strlen(name);
  const auto [stop, error] = std::from_chars(name, end, number);
  if (name == end || error != std::errc() || stop != end || name[0] == '0' || number < 1) return -1;
  return number;
}

// The case folders of dir by number, in order.
std::vector<std::pair<std::int64_t, std::string>> CaseFolders(const std::string& dir) {
  std::vector<std::pair<std::int64_t, std::string>> folders;
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return folders;
  while (const dirent* entry = ::readdir(listing)) {
    const std::int64_t number = CaseNumber(entry->d_name);
    if (number > 0) folders.emplace_back(number, dir + "/" + entry->d_name);
  }
  ::closedir(listing);
  std::sort(folders.begin(), folders.end());
  return folders;
}

// A folder being filled, removed with what it holds unless kept.
class FolderBeingFilled {
 public:
  explicit FolderBeingFilled(std::string path) : path_(std::move(path)) {}
  ~FolderBeingFilled() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FolderBeingFilled(const FolderBeingFilled&) = delete;
  FolderBeingFilled& operator=(const FolderBeingFilled&) = delete;
  const std::string& Path() const { return path_; }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

// Moves the folder from to the name to, unless to exists (even empty):
// false with errno EEXIST or ENOTEMPTY then.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // A file system without RENAME_NOREPLACE: rename refuses a folder that
  // holds anything, as every saved case does, with EEXIST or ENOTEMPTY.
  if (errno != EINVAL && errno != ENOSYS) return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

CaseToSave CaseOfJob(const JobRecord& record, const JobOptions& options,
                     const std::string& workingDirectory) {
  CaseToSave files;
  const auto at = [&](const std::string& name) { return ResolvePath(workingDirectory, name); };
  if (IsRegularFile(at(options.inputName))) files.input = at(options.inputName);
  if (record.shrinking.done && IsRegularFile(at(options.inputName + ".orig")))
    files.original = at(options.inputName + ".orig");
  for (int program = 0; program < 2; ++program) {
    if (!record.keptAnswers[program].empty())
      files.answers[program] = at(record.keptAnswers[program]);
    if (!record.keptTranscripts[program].empty())
      files.transcripts[program] = at(record.keptTranscripts[program]);
  }
  files.outcome = std::string(OutcomeMessage(record.outcome));
  if (record.failingTrial.seed) files.seed = std::to_string(*record.failingTrial.seed);
  files.generator = options.generator;
  files.program1 = options.program1;
  files.program2 = options.program2;
  files.checker = CheckerOf(options);
  files.interactor = options.interactor;
  return files;
}

std::string SaveCase(const std::string& dir, const CaseToSave& files, std::string& error) {
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    error = dir + ": " + std::strerror(errno);
    return {};
  }
  // The case is filled in a folder of its own inside dir, whose name is no
  // number (so that replay never takes it for a case), and only then moved
  // to its number: a case folder is whole or not there, whatever befalls
  // the tool while it copies.
  // Its name holds this process's id as well as a random part: shards on
  // many machines may save into one shared folder, and their random sources
  // may have been seeded alike (from clocks that read the same). mkdir,
  // which fails on a name that exists on any filesystem, settles the rest.
  const std::string prefix = dir + "/.saving-" + std::to_string(::getpid()) + "-";
  std::string fresh;
  for (;;) {
    fresh = prefix + ScratchName(kScratchDirBound, [&](const std::string& name) {
              return IsDirectory(prefix + name);
            });
    if (::mkdir(fresh.c_str(), 0777) == 0) break;
    if (errno != EEXIST) {
      error = fresh + ": " + std::strerror(errno);
      return {};
    }
  }
  FolderBeingFilled filling(fresh);
  std::string about = "outcome: " + files.outcome + "\n";
  const std::pair<const char*, const std::string*> names[] = {{"generator", &files.generator},
                                                              {"program 1", &files.program1},
                                                              {"program 2", &files.program2},
                                                              {"checker", &files.checker},
                                                              {"interactor", &files.interactor}};
  for (const auto& [who, name] : names) {
    if (!name->empty()) about += std::string(who) + ": " + *name + "\n";
  }
  const std::pair<const std::string*, const char*> copies[] = {
      {&files.input, kCaseInput},
      {&files.original, kCaseOriginal},
      {&files.answers[0], kCaseAnswer1},
      {&files.answers[1], kCaseAnswer2},
      {&files.transcripts[0], kCaseTranscript1},
      {&files.transcripts[1], kCaseTranscript2}};
  bool saved = WriteWholeFile(fresh + "/" + kCaseAbout, about, fresh);
  // Streamed: an input or an answer may be larger than the tool's memory.
  for (const auto& [from, name] : copies) {
    if (saved && !from->empty()) saved = CopyWholeFile(*from, fresh + "/" + name, fresh);
  }
  if (saved && !files.seed.empty())
    saved = WriteWholeFile(fresh + "/" + kCaseSeed, files.seed + "\n", fresh);
  if (!saved) {
    error = dir + ": the case could not be written";
    return {};
  }
  // The next number after the highest; another job that takes it first
  // makes the move fail, and the next one is tried.
  const auto folders = CaseFolders(dir);
  for (std::int64_t number = folders.empty() ? 1 : folders.back().first + 1;; ++number) {
    const std::string folder = dir + "/" + std::to_string(number);
    if (RenameNoReplace(fresh, folder)) {
      filling.Keep();
      return folder;
    }
    if (errno != EEXIST && errno != ENOTEMPTY) {
      error = folder + ": " + std::strerror(errno);
      return {};
    }
  }
}

std::string SaveFailingCase(const std::string& dir, const JobRecord& record,
                            const JobOptions& options, const std::string& workingDirectory) {
  if (record.trialBoundReached || !IsFailingOutcome(record.outcome)) return {};
  // A generator that wrote no input leaves no case: what the input file
  // holds is not this trial's. Nor does one over the output limit: its
  // input was cut short at the limit, which may be large.
  if (record.outcome == Outcome::kGenNoOutput || record.outcome == Outcome::kGenOutputLimit)
    return {};
  const CaseToSave files = CaseOfJob(record, options, workingDirectory);
  if (files.input.empty()) return {};
  std::string error;
  try {
    const std::string folder = SaveCase(ResolvePath(workingDirectory, dir), files, error);
    return folder.empty() ? "case not saved: " + error : std::string(kCaseSavedNote) + folder;
  } catch (const std::exception& e) {
    // The tool failed (out of memory, say): no folder of the case is left.
    return "case not saved: " + std::string(e.what());
  }
}

std::vector<std::string> SavedCaseInputs(const std::string& dir) {
  std::vector<std::string> inputs;
  for (const auto& [number, folder] : CaseFolders(dir)) {
    const std::string input = folder + "/" + kCaseInput;
    if (IsRegularFile(input)) inputs.push_back(input);
  }
  return inputs;
}

}  // namespace vesk
