// Stray descendants: a grandchild that left its child's process group is
// ended with the child, and no other child of the tool is taken for one.
#include "engine/process/stray_descendants.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/process/child_process.h"
#include "tests/support/started_child.h"
#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::Fixture;
using test::Start;
using test::TempDir;
using test::WaitForExit;

// A grandchild that makes a session of its own escapes the group kill; the
// handle ends it all the same once the child is done with, also while
// another child of the tool runs (as another lane's does).
class EscapingDescendantTest : public ::testing::TestWithParam<bool> {};

TEST_P(EscapingDescendantTest, IsEndedWithItsChild) {
  const bool anotherChildRuns = GetParam();
  TempDir dir;
  test::WriteFile(dir / "input.txt", "1\n");
  ChildHandle other;
  if (anotherChildRuns) other = Start(Fixture("sleep"), dir.path());
  int grandchild = 0;
  {
    ChildHandle child = Start(Fixture("escaping_grandchild_copy"), dir.path());
    ASSERT_TRUE(child.Started());
    WaitForExit(child);
    grandchild = std::stoi(test::ReadFile(dir / "grandchild.pid"));
    EXPECT_EQ(::kill(grandchild, 0), 0) << "the grandchild outlived its parent";
  }
  EXPECT_TRUE(test::WaitUntilGone(grandchild, 10'000));
  if (anotherChildRuns) {
    EXPECT_FALSE(other.HasExited()) << "the other child was taken for a stray";
    other.KillAndReap();
  }
  EXPECT_TRUE(test::NoChildProcesses());
}

INSTANTIATE_TEST_SUITE_P(StartChild, EscapingDescendantTest, ::testing::Bool(),
                         [](const auto& info) {
                           return std::string(info.param ? "WhileAnotherChildRuns" : "Alone");
                         });

}  // namespace
}  // namespace vesk
