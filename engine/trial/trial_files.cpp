#include "engine/trial/trial_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine/base/random_source.h"

namespace vesk {
namespace {

// Below this much free space on the file system of a program's answer, an
// answer that differs or is missing may have been cut short by the disk
// rather than by the program: a buffered write that failed leaves at most a
// few blocks unused.
constexpr unsigned long long kFullDiskMargin = 64 * 1024;

}  // namespace

std::string TrialFiles::FreshNameBeside(const std::string& destination) const {
  const std::size_t slash = destination.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
  return folder + ScratchName(kAnswerNameBound, [&](const std::string& name) {
           struct stat st;
           return ::lstat(At(folder + name).c_str(), &st) == 0;
         });
}

std::pair<std::string, UniqueFd> TrialFiles::CaptureFile() const {
  std::string name = ScratchName(
      kAnswerNameBound, [&](const std::string& taken) { return IsRegularFile(At(taken)); });
  UniqueFd fd(::open(At(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  return {std::move(name), std::move(fd)};
}

void TrialFiles::DiscardTrialFiles(bool output) {
  const std::string* const names[] = {&setup_.inputName, output ? &setup_.outputName : nullptr,
                                      &result_.answer1};
  for (const std::string* name : names) {
    if (name != nullptr && !name->empty()) std::remove(At(*name).c_str());
  }
}

bool TrialFiles::FileFault(Role part, const std::string& what, int error) {
  result_.fileFault = what + ": " + std::strerror(error);
  DiscardTrialFiles();
  return result_.MarkFailed(part, Failure::kToolFault);
}

bool TrialFiles::FolderIsThere(Role part, const char* who) {
  struct stat st;
  // A removed folder that is still a process's current directory can be
  // looked at, but has no links left.
  if (::stat(At(".").c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_nlink > 0) return true;
  result_.fileFault = "the folder the job runs in" +
                      (setup_.directory.empty() ? std::string() : " (" + setup_.directory + ")") +
                      " was removed while " + who + " ran";
  return result_.MarkFailed(part, Failure::kToolFault);
}

bool TrialFiles::DiskHasRoom(Role part, const std::string& name, const char* consequence) {
  const std::size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  struct statvfs fs;
  if (::statvfs(At(folder).c_str(), &fs) != 0) return true;
  // Root may write into the blocks kept back for it; others may not.
  const unsigned long long blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
  if (blocks * fs.f_frsize >= kFullDiskMargin) return true;
  result_.fileFault = "the disk holding " + name + " is full (" +
                      std::to_string(blocks * fs.f_frsize / 1024) + " KiB free): " + consequence;
  return result_.MarkFailed(part, Failure::kToolFault);
}

}  // namespace vesk
