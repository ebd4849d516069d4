// The limits every child of a job runs under, as one value made once a job
// and read where each is enforced: at the start (the system's bounds), by the
// watchdog, by the lane's groups and when a child is judged.
#pragma once

#include <chrono>
#include <cstdint>

#include "engine/process/spawn_options.h"

namespace vesk {

// How long a conversation with an interactor may go with neither side using
// CPU time before it counts as stalled, unless a job says otherwise.
inline constexpr std::chrono::milliseconds kDefaultIdleLimit{2000};

struct Limits {
  // CPU time each child may use, in ms (with everything it starts, where
  // its lane's group counts that).
  std::int32_t cpuMillis = 1000;
  // Resident memory of each child, with what it starts where the system
  // allows (see lane_groups.h), in MiB; 0 for none.
  std::int64_t memoryMiB = 0;
  // Real time each child may run, in seconds; 0 for no limit. The watchdog
  // ends a child that runs on; one that ends past it is judged so too.
  std::int32_t wallSecs = 0;
  // How long a conversation may go with neither side using CPU time before
  // it counts as stalled.
  std::chrono::milliseconds idle = kDefaultIdleLimit;
  // The most bytes the generator and the two programs may write into a
  // file, each, in MiB; 0 for no limit. It is their RLIMIT_FSIZE (one byte
  // above, so that a file of just the limit passes); the checker, the
  // validator and the interactor are not bounded.
  std::int64_t outputMiB = 0;

  // The output limit in bytes; 0 for none.
  std::int64_t OutputBytes() const { return outputMiB * (std::int64_t{1} << 20); }
};

// Sets the system's bounds of a child in options: its CPU time, and, for a
// child that writes the trial's files (boundsFiles), the size of any file it
// writes.
inline void BoundChild(const Limits& limits, bool boundsFiles, SpawnOptions& options) {
  options.cpuLimitMillis = limits.cpuMillis;
  if (boundsFiles && limits.outputMiB > 0)
    options.fileSizeBytes = static_cast<std::uint64_t>(limits.OutputBytes()) + 1;
}

}  // namespace vesk
