// The child the watchdog watches: the tick wakes the worker once the child
// has exited or is over its limit, and only then.
#include "engine/process/watched_child.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>

#include "engine/process/child_process.h"
#include "tests/support/started_child.h"
#include "tests/support/test_support.h"
#include "tests/support/timed_job.h"

namespace vesk {
namespace {

using test::Fixture;
using test::Start;
using test::TempDir;
using test::WaitForExit;

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

TEST(WatchdogTick, WakesTheWorkerOnlyOnceTheChildHasExited) {
  TempDir dir;
  WatchedChild watched;
  EXPECT_FALSE(watched.Tick(1000)) << "an unarmed watchdog stays at rest";

  ChildHandle child = Start(Fixture("sleep"), dir.path());
  ASSERT_TRUE(child.Started());
  watched.Arm(child);
  // A sleeping child uses no CPU time: the tick keeps waiting.
  EXPECT_TRUE(watched.Tick(1000));
  EXPECT_FALSE(Readable(watched.WakeFd()));

  watched.EndIfRunning();
  WaitForExit(child);
  EXPECT_FALSE(watched.Tick(1000)) << "an exited child disarms the watchdog";
  EXPECT_TRUE(Readable(watched.WakeFd()));
  EXPECT_FALSE(watched.Tick(1000)) << "and it stays disarmed";

  // Arming again clears the remembered wake.
  watched.Arm(child);
  EXPECT_FALSE(Readable(watched.WakeFd()));
  watched.Forget();
  EXPECT_FALSE(watched.Tick(1000));
}

TEST(WatchdogTick, WakesTheWorkerOnceTheChildIsOverItsLimit) {
  TempDir dir;
  WatchedChild watched;
  ChildHandle child = Start(Fixture("spin"), dir.path());
  ASSERT_TRUE(child.Started());
  watched.Arm(child);
  // With a limit of 0 ms any CPU time at all is too much; wait until the
  // child has been charged a millisecond (it spins, so that comes soon; the
  // bound only guards against a child that never runs).
  const auto giveUp = std::chrono::steady_clock::now() + test::kHangGuard;
  while (child.CpuMillis() < 1) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the child was never charged";
  }
  EXPECT_FALSE(watched.Tick(0));
  EXPECT_TRUE(Readable(watched.WakeFd()));
  EXPECT_FALSE(child.HasExited()) << "the worker, not the tick, ends the child";
  watched.Forget();
}

}  // namespace
}  // namespace vesk
