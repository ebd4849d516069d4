// Running one child program: start it, watch it, end it, reap it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/unique_fd.h"
#include "engine/process/spawn_options.h"

namespace vesk {

// How a reaped child ended.
struct ChildExit {
  bool exited = false;     // ended by exit(); exitStatus holds its status
  int exitStatus = 0;
  int signal = 0;          // the signal that ended it, when !exited
  // CPU time of the child and of the children it waited for, as the system
  // accounts it at reaping, in whole milliseconds. A lane's group, where
  // there is one, puts in the time of everything the child started instead
  // (LaneGroup::Account).
  std::int64_t cpuMillis = 0;
  // The child's own peak resident memory, in KiB: the largest resident set
  // the system accounts to it (or to a child it waited for) at reaping, when
  // that is larger than the tool's own peak; 0 otherwise. (Until its exec a
  // child shares the tool's memory, and the system keeps the larger of that
  // and the program's own, so a figure at or below the tool's own peak may be
  // the tool's.) A lane's group, where there is one, puts in the group's
  // peak instead: the program's and everything it started, together.
  std::int64_t maxRssKiB = 0;
};

// One started child. Owns the pid and a pid file descriptor; KillAndReap (and
// the destructor) ends whatever is left of the child's process group, reaps
// the child and ends every descendant that escaped the group, so neither a
// zombie nor a straggler outlives the handle. Move-only.
//
// A child that the system refused to start (not runnable, bad format, no such
// file) is a handle with Started() false; it counts as a child that crashed
// at once: it has exited and used no CPU time.
class ChildHandle {
 public:
  ChildHandle() = default;
  ChildHandle(ChildHandle&& other) noexcept;
  ChildHandle& operator=(ChildHandle&& other) noexcept;
  ChildHandle(const ChildHandle&) = delete;
  ChildHandle& operator=(const ChildHandle&) = delete;
  ~ChildHandle();

  bool Started() const { return pid_ > 0 || exit_.has_value(); }
  // errno of a failed start, 0 otherwise.
  int StartError() const { return startError_; }
  pid_t Pid() const { return pid_; }
  // Readable once the child has exited; -1 when not running (or when the
  // kernel has no pid descriptors, in which case only ticks notice an exit).
  int ExitFd() const { return pidfd_.get(); }

  // True once the child has exited. Does not reap it. Any thread.
  bool HasExited() const;
  // CPU time used so far by all threads of the child, in whole milliseconds.
  std::int64_t CpuMillis() const;
  // SIGKILL to the child's process group, so that nothing it started keeps
  // running. Safe to call at any time before the handle is reaped.
  void EndGroup() const;

  // Ends the child's process group, reaps the child, then ends and reaps any
  // descendant that left the group. Returns how the child ended (a child
  // killed here reads as ended by SIGKILL). Safe to call more than once; the
  // first result is kept. Nothing for a child that never started.
  const std::optional<ChildExit>& KillAndReap();
  const std::optional<ChildExit>& Exit() const { return exit_; }

 private:
  friend ChildHandle StartChild(const SpawnOptions& options);

  pid_t pid_ = -1;
  UniqueFd pidfd_;
  int startError_ = 0;
  std::optional<ChildExit> exit_;
};

// Starts a child as options say (in the tool's environment unless options
// name another), as the leader of a new process group, with default signal
// dispositions and an empty signal mask. Only descriptors 0 to 2 are
// inherited. The child is killed
// when the thread that started it ends (and so when the tool ends, however):
// a handle must be reaped on the thread that made it. A child that cannot
// join its cgroup or take its bounds is not started (its StartError says
// why).
ChildHandle StartChild(const SpawnOptions& options);

}  // namespace vesk
