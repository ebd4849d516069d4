// Posted calls: run in order on the owner's round, the descriptor readable
// while they wait, dropped once the owner has closed.
#include "engine/base/posted_calls.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

bool Waiting(const PostedCalls& calls) {
  pollfd p{calls.Fd(), POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

TEST(PostedCalls, RunInOrderAndACallPostedMeanwhileWaitsForTheNextRound) {
  PostedCalls calls;
  std::string ran;
  EXPECT_FALSE(Waiting(calls));
  calls.Post([&] { ran += 'a'; });
  calls.Post([&] {
    ran += 'b';
    calls.Post([&] { ran += 'd'; });
  });
  calls.Post([&] { ran += 'c'; });
  EXPECT_TRUE(Waiting(calls));
  calls.RunPending();
  EXPECT_EQ(ran, "abc");
  EXPECT_TRUE(Waiting(calls)) << "the call posted during the round is seen";
  calls.RunPending();
  EXPECT_EQ(ran, "abcd");
  EXPECT_FALSE(Waiting(calls));
}

TEST(PostedCalls, DroppedCallsNeverRun) {
  PostedCalls calls;
  bool ran = false;
  calls.Post([&] { ran = true; });
  calls.Drop();
  EXPECT_FALSE(Waiting(calls));
  calls.RunPending();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vesk
