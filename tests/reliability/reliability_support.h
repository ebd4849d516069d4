// Small helpers of the reliability tests: fifos that gate fixture children,
// files that even root cannot delete, and the files a halted job may leave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/unique_fd.h"
#include "engine/trial/outcome.h"

namespace vesk::test {

class TimedJob;

// Makes a fifo; false on failure.
bool MakeFifo(const std::string& path);
// Opens a fifo for writing. Returns once a fixture child has opened it for
// reading, so the child is known to be running; closing the descriptor lets
// the child go on.
UniqueFd OpenGate(const std::string& path);
// Reads the pid that a grandchild_* fixture writes to ready.fifo once its
// grandchild exists.
int ReadGrandchildPid(const std::string& readyFifo);

// The immutable attribute: a file that carries it cannot be deleted or
// renamed, not even by root (it needs CAP_LINUX_IMMUTABLE and a file system
// that keeps the attribute, such as ext4).
bool SetImmutable(const std::string& path, bool immutable);
// Whether the directory's file system lets this process set the attribute.
bool ImmutableSupported(const std::string& directory);

// Makes every later unlink() and unlinkat() of the calling thread, and of
// the threads and processes it starts from now on, fail with EPERM (a
// seccomp filter; no privilege needed). Irreversible for that thread, so it
// is meant for a thread that exists for one job only, such as a host's loop:
// the worker the host starts then cannot delete anything. False when the
// system refuses the filter.
bool RefuseDeletionsFromThisThreadOn();

// Clears the immutable attribute of the files it was given when it goes, so
// that the test's temporary directory can be removed whatever happened.
class ImmutableFiles {
 public:
  ImmutableFiles() = default;
  ~ImmutableFiles();
  ImmutableFiles(const ImmutableFiles&) = delete;
  ImmutableFiles& operator=(const ImmutableFiles&) = delete;
  bool Add(const std::string& path);
  void ClearAll();

 private:
  std::vector<std::string> paths_;
};

// What is on disk in a job's working directory after it ended: the files of
// the job, once the test's own files are left out.
struct Leftovers {
  bool input = false;                 // input.txt
  bool output = false;                // output.txt
  std::vector<std::string> answers;   // renamed answers (seven-digit names)
  std::vector<std::string> others;    // anything else
};
Leftovers LeftoversIn(const std::string& directory, const std::vector<std::string>& testFiles);

// Checks the leftovers against what a job may leave behind given the last
// status its host was shown (a halt cancels every later step, and between two
// statuses the worker does only the work of the step it announced) and its
// outcome: a renamed answer stays only when it could not be deleted. Each
// renamed answer must hold one of the answers the programs give for the
// input. Returns what is wrong, or an empty string.
std::string CheckLeftovers(const Leftovers& left, const std::string& lastStatus,
                           Outcome outcome, const std::string& directory,
                           const std::vector<std::string>& possibleAnswers);

}  // namespace vesk::test
