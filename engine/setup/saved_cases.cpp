#include "engine/setup/saved_cases.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/base/file_ops.h"
#include "engine/base/owner_record.h"
#include "engine/base/random_source.h"
#include "engine/base/unique_fd.h"
#include "engine/base/whole_files.h"
#include "engine/job/job_record.h"
#include "engine/setup/job_files.h"
#include "engine/setup/job_notes.h"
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

// Reads up to size bytes, as many as there are; -1 on an error.
ssize_t ReadFull(int fd, char* data, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// A folder being filled, removed with what it holds unless kept; its owner
// file goes after it either way.
class FolderBeingFilled {
 public:
  explicit FolderBeingFilled(std::string path)
      : path_(std::move(path)), owner_(path_ + kSavingOwnerSuffix) {}
  ~FolderBeingFilled() {
    if (!path_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    }
    std::remove(owner_.c_str());
  }
  FolderBeingFilled(const FolderBeingFilled&) = delete;
  FolderBeingFilled& operator=(const FolderBeingFilled&) = delete;
  void Keep() { path_.clear(); }

 private:
  std::string path_;
  const std::string owner_;
};

// Makes the owner file of the folder to be filled at fresh, naming this
// process, where no file of that name is: false with errno EEXIST when one
// is (a name another save has taken), or another errno when it cannot be
// written (nothing is left then).
bool ClaimSavingName(const std::string& fresh) {
  const std::string owner = fresh + kSavingOwnerSuffix;
  UniqueFd fd(::open(owner.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd) return false;
  const std::string record = OwnerRecord();
  // One write of a short line: a reader sees the whole record, or a part
  // that OwnerGone cannot take for a dead owner.
  errno = 0;
  const bool written =
      ::write(fd.get(), record.data(), record.size()) == static_cast<ssize_t>(record.size());
  const bool closed = ::close(fd.release()) == 0;
  if (written && closed) return true;
  const int error = errno != 0 && errno != EEXIST ? errno : EIO;
  std::remove(owner.c_str());
  errno = error;
  return false;
}

// Whether the two files hold the same bytes, read a block at a time; false
// when either cannot be read.
bool SameContents(const std::string& a, const std::string& b) {
  struct stat first, second;
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0 ||
      first.st_size != second.st_size)
    return false;
  const UniqueFd one(::open(a.c_str(), O_RDONLY | O_CLOEXEC));
  const UniqueFd two(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
  if (!one || !two) return false;
  constexpr std::size_t kBlock = 1 << 16;
  std::vector<char> left(kBlock), right(kBlock);
  for (;;) {
    const ssize_t got = ReadFull(one.get(), left.data(), kBlock);
    if (got < 0 || ReadFull(two.get(), right.data(), kBlock) != got) return false;
    if (got == 0) return true;
    if (std::memcmp(left.data(), right.data(), static_cast<std::size_t>(got)) != 0) return false;
  }
}

// The folder of dir holding a case whose input is the file at input, byte
// for byte; empty when there is none.
std::string CaseHolding(const std::string& dir, const std::string& input) {
  for (const auto& [number, folder] : CaseFolders(dir)) {
    if (SameContents(folder + "/" + kCaseInput, input)) return folder;
  }
  return {};
}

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
  files.generatorCommand = GeneratorCommandAsRun(record);
  files.generator = options.generator;
  files.program1 = options.program1;
  files.program2 = options.program2;
  files.checker = CheckerOf(options);
  files.interactor = options.interactor;
  return files;
}

bool IsCaseFolderName(std::string_view name) {
  return CaseNumber(std::string(name).c_str()) > 0 || name.rfind(kSavingPrefix, 0) == 0;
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
  // may have been seeded alike (from clocks that read the same). The owner
  // file, made exclusively, claims the name, and mkdir, which fails on a
  // name that exists on any filesystem, settles the rest.
  // A tool killed while it copies (a large input, say) removes nothing: the
  // owner file lets the next save or replay here tell the folder is dead.
  RemoveDeadSaves(dir);
  const std::string prefix = dir + "/" + kSavingPrefix + std::to_string(::getpid()) + "-";
  std::string fresh;
  for (;;) {
    fresh = prefix + ScratchName(kScratchDirBound, [&](const std::string& name) {
              return IsDirectory(prefix + name) ||
                     ::access((prefix + name + kSavingOwnerSuffix).c_str(), F_OK) == 0;
            });
    if (!ClaimSavingName(fresh)) {
      if (errno == EEXIST) continue;
      error = fresh + kSavingOwnerSuffix + ": " + std::strerror(errno);
      return {};
    }
    if (::mkdir(fresh.c_str(), 0777) == 0) break;
    const int made = errno;
    std::remove((fresh + kSavingOwnerSuffix).c_str());
    if (made != EEXIST) {
      error = fresh + ": " + std::strerror(made);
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
  if (saved && !files.generatorCommand.empty())
    saved = WriteWholeFile(fresh + "/" + kCaseCommand, files.generatorCommand + "\n", fresh);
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
    const std::string cases = ResolvePath(workingDirectory, dir);
    // Replaying the cases of this folder into it would save each one that
    // still fails again, at every run.
    if (const std::string held = CaseHolding(cases, files.input); !held.empty())
      return std::string(kCaseAlreadySavedNote) + held;
    const std::string folder = SaveCase(cases, files, error);
    return folder.empty() ? "case not saved: " + error : std::string(kCaseSavedNote) + folder;
  } catch (const std::exception& e) {
    // The tool failed (out of memory, say): no folder of the case is left.
    return "case not saved: " + std::string(e.what());
  }
}

void RemoveDeadSaves(const std::string& dir) {
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> dead;
  const std::string_view prefix = kSavingPrefix, suffix = kSavingOwnerSuffix;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix)
      continue;
    const std::string owner = dir + "/" + std::string(name);
    if (OwnerFileGone(owner)) dead.push_back(owner);
  }
  ::closedir(listing);
  for (const std::string& owner : dead) {
    // The folder first: should this tool be killed on the way, the owner
    // file still marks what is left as dead.
    const std::string folder = owner.substr(0, owner.size() - suffix.size());
    struct stat st;
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
    std::remove(owner.c_str());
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

std::optional<std::uint64_t> SavedCaseSeed(const std::string& folder) {
  const std::string path = folder + "/" + kCaseSeed;
  // A seed is a line of at most 19 digits: a larger file is none.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 64)
    return std::nullopt;
  std::string text;
  if (!ReadWholeFile(path, text)) return std::nullopt;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::uint64_t seed = 0;
  const char* end = text.data() + text.size();
  const auto [stop, failed] = std::from_chars(text.data(), end, seed);
  if (text.empty() || failed != std::errc() || stop != end ||
      seed > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  return seed;
}

std::vector<ReplayCase> CasesToReplay(const std::string& dir) {
  RemoveDeadSaves(dir);
  std::vector<ReplayCase> cases;
  for (const auto& [number, folder] : CaseFolders(dir)) {
    const std::string input = folder + "/" + kCaseInput;
    if (IsRegularFile(input))
      cases.push_back({input, std::to_string(number), SavedCaseSeed(folder)});
  }
  return cases;
}

}  // namespace vesk
