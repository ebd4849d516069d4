// Starting a child under its limits from its first instruction, bound to
// die with the tool: posix_spawn has no step for joining a cgroup, setting a
// resource limit or a parent-death signal between the fork and the exec, so
// this does its own.
#pragma once

#include <sys/types.h>

#include "engine/process/spawn_options.h"

namespace vesk {

// Starts argv (null-terminated; argv[0] the path, resolved from
// options.workingDirectory) as StartChild does: its own process group,
// default signal dispositions, an empty mask, the standard streams that
// options name and no other descriptor, the environment options.environment
// names (the tool's own for nullptr); before the exec it joins the cgroups
// of options.joinCgroupFds and takes options.addressSpaceBytes as its
// RLIMIT_AS, and options.cpuLimitMillis (when not 0), rounded up to whole
// seconds, as its RLIMIT_CPU, one second above (hard: two), and
// options.fileSizeBytes (when not 0) as its RLIMIT_FSIZE. It gets SIGKILL
// when the thread that started it ends, the tool's end included
// (PR_SET_PDEATHSIG); a child whose tool ended before that was set exits at
// once. Returns the pid, or -1 with error set to the errno of the step that
// failed (the half-made child is reaped). The child is made by vfork: it
// shares the tool's memory until its exec, so this costs no copy of the
// tool's pages.
pid_t SpawnLimited(const SpawnOptions& options, char* const* argv, int& error);

}  // namespace vesk
