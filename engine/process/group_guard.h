// A process of the tool's own that ends the process groups it is told of,
// should the tool die before it ends them itself.
//
// A child started by the tool dies with it (PR_SET_PDEATHSIG), but what the
// child started does not: a compiler driver killed that way leaves its
// cc1plus running. The guard holds one end of a socket pair; when the tool
// ends, kill -9 included, the tool's end closes, and the guard kills
// (SIGKILL) every group it still watches, then exits. It stays in the
// tool's process group, which the sweep of stray descendants leaves alone,
// and ignores the terminal's interrupts.
#pragma once

#include <sys/types.h>

#include "engine/base/unique_fd.h"

namespace vesk {

class GroupGuard {
 public:
  // Starts the guard. Where it cannot be started, the guard watches
  // nothing and the groups end as they did without it.
  GroupGuard();
  // Lets the guard go (it ends nothing then: every group it watched was
  // forgotten, or is ended by its owner) and reaps it.
  ~GroupGuard();
  GroupGuard(const GroupGuard&) = delete;
  GroupGuard& operator=(const GroupGuard&) = delete;

  // For SpawnOptions::guardFd: a child started with it is watched, as the
  // leader of its own group, from before its exec until Forget. -1 when the
  // guard could not be started.
  int Fd() const { return pid_ < 0 ? -1 : pipe_.get(); }
  // Before the group's leader is reaped, so that a number the system hands
  // out again is never taken for the group.
  void Forget(pid_t group);

 private:
  void Tell(int record);

  pid_t pid_ = -1;
  UniqueFd pipe_;  // the tool's end: close-on-exec, so no child holds it open
};

}  // namespace vesk
