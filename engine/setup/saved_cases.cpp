#include "engine/setup/saved_cases.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/base/file_ops.h"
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

// Into the case's own fresh folder, which also holds the temporaries.
bool CopyInto(const std::string& from, const std::string& folder, const char* name) {
  std::string text;
  return ReadWholeFile(from, text) && WriteWholeFile(folder + "/" + name, text, folder);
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
  }
  files.outcome = std::string(OutcomeMessage(record.outcome));
  if (record.failingTrial.seed) files.seed = std::to_string(*record.failingTrial.seed);
  files.generator = options.generator;
  files.program1 = options.program1;
  files.program2 = options.program2;
  files.checker = CheckerOf(options);
  return files;
}

std::string SaveCase(const std::string& dir, const CaseToSave& files, std::string& error) {
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    error = dir + ": " + std::strerror(errno);
    return {};
  }
  // The next number after the highest; another job that takes it first
  // makes mkdir fail with EEXIST, and the next one is tried.
  const auto folders = CaseFolders(dir);
  std::int64_t number = folders.empty() ? 1 : folders.back().first + 1;
  std::string folder;
  for (;; ++number) {
    folder = dir + "/" + std::to_string(number);
    if (::mkdir(folder.c_str(), 0777) == 0) break;
    if (errno != EEXIST) {
      error = folder + ": " + std::strerror(errno);
      return {};
    }
  }
  std::string about = "outcome: " + files.outcome + "\n";
  const std::pair<const char*, const std::string*> names[] = {{"generator", &files.generator},
                                                              {"program 1", &files.program1},
                                                              {"program 2", &files.program2},
                                                              {"checker", &files.checker}};
  for (const auto& [who, name] : names) {
    if (!name->empty()) about += std::string(who) + ": " + *name + "\n";
  }
  const std::pair<const std::string*, const char*> copies[] = {{&files.input, kCaseInput},
                                                               {&files.original, kCaseOriginal},
                                                               {&files.answers[0], kCaseAnswer1},
                                                               {&files.answers[1], kCaseAnswer2}};
  bool saved = WriteWholeFile(folder + "/" + kCaseAbout, about, folder);
  for (const auto& [from, name] : copies) {
    if (saved && !from->empty()) saved = CopyInto(*from, folder, name);
  }
  if (saved && !files.seed.empty())
    saved = WriteWholeFile(folder + "/" + kCaseSeed, files.seed + "\n", folder);
  if (!saved) {
    error = folder + ": the case could not be written";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return {};
  }
  return folder;
}

std::string SaveFailingCase(const std::string& dir, const JobRecord& record,
                            const JobOptions& options, const std::string& workingDirectory) {
  if (record.trialBoundReached || !IsFailingOutcome(record.outcome)) return {};
  const CaseToSave files = CaseOfJob(record, options, workingDirectory);
  if (files.input.empty()) return {};
  std::string error;
  const std::string folder = SaveCase(ResolvePath(workingDirectory, dir), files, error);
  return folder.empty() ? "case not saved: " + error : "case saved: " + folder;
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
