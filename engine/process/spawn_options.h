// What a child is started with: its command line, folder, environment,
// standard streams and the limits it is placed under.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// A descriptor value for SpawnOptions meaning "open /dev/null there".
inline constexpr int kNullDevice = -2;

// How to start a child.
struct SpawnOptions {
  // argv[0] is the program's path; a relative path resolves against
  // workingDirectory. Must not be empty.
  std::vector<std::string> argv;
  // Where the child runs; empty means the tool's own current directory.
  std::string workingDirectory;
  // The child's environment: "NAME=value" strings ending in a null pointer
  // (ChildEnvironment::Block), which the caller keeps until StartChild
  // returns; nullptr for the tool's own.
  char* const* environment = nullptr;
  // The tool's descriptors that become the child's standard input, output
  // and error (or kNullDevice). No other descriptor is inherited.
  int input = 0;
  int output = 1;
  int error = 2;
  // What the child is placed under before it runs a single instruction of
  // its own: the cgroups it joins, one a hierarchy (their process lists, as
  // the tool's descriptors opened for writing; -1 for none), which count its
  // CPU time and memory with everything it starts and may limit its memory,
  // and an address-space bound in bytes (0 for none). With neither, the
  // child starts as it always has.
  int joinCgroupFds[2] = {-1, -1};
  std::uint64_t addressSpaceBytes = 0;
  // The CPU-time limit the tool enforces, in ms (0: none). The child also
  // takes it as its own RLIMIT_CPU, in the whole seconds that cover it and
  // one second above (the hard limit a second further), so that a program
  // the tool can no longer watch (the tool was killed) still ends; the
  // tool's watchdog ends it well before.
  std::int32_t cpuLimitMillis = 0;
  // A guard's descriptor (GroupGuard::Fd), or -1: the child tells the guard
  // its group, its own pid, before its exec, so that no moment passes in
  // which it runs and the guard does not know it.
  int guardFd = -1;
  // The largest file the child may write, in bytes (0: no bound), as its
  // RLIMIT_FSIZE, soft and hard alike, so that it holds for whatever the
  // child starts too. A write that would go past it is cut at the bound; the
  // next fails: the child gets SIGXFSZ, or EFBIG when it ignores that
  // signal. It holds for every regular file the child writes, its standard
  // streams included when they are files; pipes and terminals are not
  // bounded.
  std::uint64_t fileSizeBytes = 0;
};

}  // namespace vesk
