// Runs the real vesk binary as a user would: in a working directory of the
// test's choosing, with its output captured.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "engine/base/unique_fd.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace vesk::test {

// What vesk left behind: its exit status (128 + the signal if a signal ended
// it) and everything it wrote on standard output and standard error.
struct VeskResult {
  int status = -1;
  std::string out;
  std::string err;
};

// A stream vesk is started without, as `vesk run <&-` starts it.
inline constexpr int kClosedStream = -2;

// Where vesk's standard input, output and error come from: a descriptor of
// the test's, kClosedStream, or -1 for the defaults (/dev/null for input,
// files that Wait() reads back for output and error).
struct VeskStreams {
  int input = -1;
  int output = -1;
  int error = -1;
};

// One vesk process, started with the default dispositions and an empty mask
// for the signals a terminal sends, as a shell would start it.
class VeskProcess {
 public:
  // wrapper: a command (found on PATH) that runs vesk as its last
  // arguments, e.g. {"prlimit", "--as=100000000"}; empty: vesk itself.
  VeskProcess(const std::vector<std::string>& args, const std::string& workingDirectory,
              VeskStreams streams = {}, const std::vector<std::string>& wrapper = {});
  // Kills and reaps vesk if it is still running.
  ~VeskProcess();
  VeskProcess(const VeskProcess&) = delete;
  VeskProcess& operator=(const VeskProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Readable once vesk has exited.
  int ExitFd() const { return pidfd_.get(); }
  void Signal(int signal) const;
  // Waits up to kPatienceMs for vesk to exit; false if it did not.
  bool WaitForExit() const;
  // Reaps vesk (waiting as long as it takes) and collects its output.
  VeskResult Wait();

 private:
  TempDir captures_;
  pid_t pid_ = -1;
  UniqueFd pidfd_;
};

// The arguments of `vesk run` with three fixture programs and any further
// options.
std::vector<std::string> FixtureRun(const std::string& gen, const std::string& prog1,
                                    const std::string& prog2, std::vector<std::string> more = {});

// Runs vesk to its end.
VeskResult RunVesk(const std::vector<std::string>& args, const std::string& workingDirectory);

// For the life of the object, the python3 that PATH finds first is the tests'
// own quick one (Fixture("fast_python")), whatever the machine's is: a
// wrapper earlier on PATH may take a large part of a second to start, which
// a job then notes on standard error.
class QuickPythonOnPath {
 public:
  QuickPythonOnPath();

 private:
  TempDir dir_;
  ScopedEnv path_;
};

// Seven-digit directories in path: scratch directories left behind.
std::vector<std::string> ScratchDirsIn(const std::string& path);

}  // namespace vesk::test
