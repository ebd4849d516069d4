// A fixture program started as a child in a folder, and a wait for its exit
// through its descriptor.
#pragma once

#include <poll.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/process/child_process.h"
#include "engine/process/spawn_options.h"

namespace vesk::test {

inline ChildHandle Start(const std::string& path, const std::string& dir) {
  SpawnOptions options;
  options.argv = {path};
  options.workingDirectory = dir;
  return StartChild(options);
}

// Waits for the child's exit through its descriptor.
inline void WaitForExit(const ChildHandle& child) {
  pollfd p{child.ExitFd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 60'000), 1);
}

}  // namespace vesk::test
