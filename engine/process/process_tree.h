// What the processes a child started are doing, as /proc shows them: the
// CPU time of its descendants, for a child that no cgroup counts with
// everything it starts, and whether any of them is runnable.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace vesk {

// One child's tree at one look.
struct TreeUse {
  // The CPU time, in nanoseconds, of the child's live descendants (each
  // with the children it waited for) and of the children the child itself
  // waited for; never the child's own, which its CPU clock gives finer.
  // Counted by the system in clock ticks (10 ms, mostly). -1 when the child
  // could not be found (it ended, or /proc cannot be read).
  std::int64_t descendantsNanos = -1;
  // The child or one of its live descendants is running or waiting for a
  // processor.
  bool runnable = false;
};

// The trees of the given children (a pid <= 0 gives TreeUse's defaults), in
// their order, from one pass over /proc. A descendant that left the tree (a
// child whose parent ended is handed to the tool, its subreaper) is not
// counted. The pass reads the stat file of every process on the system, so
// its cost grows with their number (about a millisecond for a few hundred):
// a caller that watches a child every tick reads it only now and then. Any
// thread.
std::vector<TreeUse> ReadTreeUse(const std::vector<pid_t>& children);

}  // namespace vesk
