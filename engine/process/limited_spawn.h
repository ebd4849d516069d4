// Starting a child that must be under a memory limit from its first
// instruction: posix_spawn has no step for joining a cgroup or setting a
// resource limit between the fork and the exec, so this does its own.
#pragma once

#include <sys/types.h>

#include "engine/process/spawn_options.h"

namespace vesk {

// Starts argv (null-terminated; argv[0] the path, resolved from
// options.workingDirectory) as StartChild does: its own process group,
// default signal dispositions, an empty mask, the standard streams that
// options name and no other descriptor; before the exec it joins the cgroups of
// options.joinCgroupFds and takes options.addressSpaceBytes as its
// RLIMIT_AS. Returns the pid, or -1 with error set to the errno of the step
// that failed (the half-made child is reaped). The child is made by vfork:
// it shares the tool's memory until its exec, so this costs no copy of the
// tool's pages.
pid_t SpawnLimited(const SpawnOptions& options, char* const* argv, int& error);

}  // namespace vesk
