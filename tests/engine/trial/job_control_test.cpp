// The controls every wait of a job goes through: a hold parks the workers
// and a release lets them go on, a stop ends every wait for good, the end
// is claimed once, and a follower goes with its leader.
#include "engine/trial/job_control.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::kPatience;

// The zero timeout makes this a snapshot that never waits. With one descriptor polled, a return of
// 1 means it is ready and 0 means it is not.
bool StopFdReadable(const JobControl& control) {
  pollfd p{control.StopFd(), POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

TEST(JobControl, HoldParksAWorkerAndReleaseLetsItGoOn) {
  JobControl control;
  control.Hold();
  // -1 marks a call that has not returned yet, so a worker still at the gate can be told from one
  // let through (1) or turned away (0).
  std::atomic<int> passed{-1};
  std::thread worker([&] { passed = control.PassGate() ? 1 : 0; });
  // Without this wait, passed could still be -1 just because the thread had not reached the gate,
  // and the next check would prove nothing.
  EXPECT_TRUE(control.WaitUntilParked(kPatience, 1));
  EXPECT_EQ(passed, -1) << "through a closed gate";
  control.Release();
  worker.join();
  EXPECT_EQ(passed, 1);
  EXPECT_TRUE(control.PassGate()) << "an open gate";
}

TEST(JobControl, AStopEndsEveryWaitForGood) {
  JobControl control;
  control.Hold();
  std::atomic<int> gate{-1}, wait{-1};
  std::thread atGate([&] { gate = control.PassGate() ? 1 : 0; });
  // This condition never comes true, so only the stop can end the wait; if it did not, the join
  // below would hang.
  std::thread waiting([&] { wait = control.WaitUntil([] { return false; }) ? 1 : 0; });
  ASSERT_TRUE(control.WaitUntilParked(kPatience, 1));
  EXPECT_FALSE(StopFdReadable(control));
  control.Stop();
  atGate.join();
  waiting.join();
  EXPECT_EQ(gate, 0);
  EXPECT_EQ(wait, 0);
  EXPECT_TRUE(control.Stopped());
  EXPECT_TRUE(StopFdReadable(control));
  EXPECT_TRUE(StopFdReadable(control)) << "readable for ever";
  control.Release();
  EXPECT_FALSE(control.PassGate());
  // The condition holds already, so the false result shows that a stop outranks it.
  EXPECT_FALSE(control.WaitUntil([] { return true; }));
  EXPECT_FALSE(control.PauseFor(kPatience)) << "returns at once once stopped";
}

TEST(JobControl, AWaitEndsWhenItsConditionIsMadeTrue) {
  JobControl control;
  bool done = false;  // under the control's lock
  std::atomic<int> wait{-1};
  std::thread waiting([&] { wait = control.WaitUntil([&] { return done; }) ? 1 : 0; });
  // This may run before or after the thread starts waiting; the result must be 1 either way.
  control.Notify([&] { done = true; });
  waiting.join();
  EXPECT_EQ(wait, 1);
}

TEST(JobControl, TheEndIsClaimedOnceAndThenNoStepStarts) {
  JobControl control;
  // Passing first shows that the refusal below comes from the claim.
  EXPECT_TRUE(control.PassGate());
  EXPECT_TRUE(control.ClaimEnd());
  EXPECT_FALSE(control.ClaimEnd());
  EXPECT_FALSE(control.PassGate());
  EXPECT_FALSE(control.Stopped()) << "a claim is no stop";
}

TEST(JobControl, AFollowerIsHeldReleasedAndStoppedWithItsLeader) {
  JobControl leader, follower;
  leader.Hold();
  leader.SetFollower(&follower);  // takes the hold already there
  std::atomic<int> passed{-1};
  // Hold was called on the leader alone, yet the worker must park at the follower's own gate.
  std::thread worker([&] { passed = follower.PassGate() ? 1 : 0; });
  ASSERT_TRUE(follower.WaitUntilParked(kPatience, 1));
  leader.Release();
  worker.join();
  EXPECT_EQ(passed, 1);
  leader.Stop();
  EXPECT_TRUE(follower.Stopped());

  // Each case from here on takes a fresh pair, because a stopped control stays stopped.
  JobControl halted, shrinking;
  halted.SetFollower(&shrinking);
  halted.StopFollower();
  EXPECT_TRUE(shrinking.Stopped());
  EXPECT_FALSE(halted.Stopped()) << "a halt of the follower alone";

  JobControl stopped, later;
  stopped.Stop();
  stopped.SetFollower(&later);
  EXPECT_TRUE(later.Stopped()) << "a follower set after the stop";

  JobControl left, former;
  left.SetFollower(&former);
  left.SetFollower(nullptr);
  left.Stop();
  EXPECT_FALSE(former.Stopped()) << "followed no more";
}

}  // namespace
}  // namespace vesk
