// Running one child program: start it, watch it, end it, reap it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "engine/unique_fd.h"

namespace vesk {

// One started child. Owns the pid and a pid file descriptor; the destructor
// kills whatever is left of the child's process group and reaps the child, so
// no zombie and no straggler of the group outlives the handle. Move-only.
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

  bool Started() const { return pid_ > 0; }
  // errno of a failed start, 0 otherwise.
  int StartError() const { return startError_; }
  pid_t Pid() const { return pid_; }
  // Readable once the child has exited; -1 when not started (or when the
  // kernel has no pid descriptors, in which case only ticks notice an exit).
  int ExitFd() const { return pidfd_.get(); }

  // True once the child has exited. Does not reap it. Any thread.
  bool HasExited() const;
  // CPU time used so far by all threads of the child, in whole milliseconds.
  std::int64_t CpuMillis() const;
  // SIGKILL to the child's process group, so that nothing it started keeps
  // running. Safe to call at any time before the handle is destroyed.
  void EndGroup() const;

 private:
  friend ChildHandle RunHidden(const std::string& path, const std::string& workingDirectory);
  void Release();

  pid_t pid_ = -1;
  UniqueFd pidfd_;
  int startError_ = 0;
};

// Starts the program file at path with no arguments (argv = {path}), in
// workingDirectory (the process's own when empty), with the tool's
// environment, as the leader of a new process group, with default signal
// dispositions and an empty signal mask. Only standard input, output and
// error are inherited; every other descriptor is closed in the child.
// A relative path resolves against workingDirectory.
ChildHandle RunHidden(const std::string& path, const std::string& workingDirectory = {});

}  // namespace vesk
