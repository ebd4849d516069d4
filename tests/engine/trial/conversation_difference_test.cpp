// Where two kept transcripts first differ, read from the files.
#include "engine/trial/conversation_difference.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::TempDir;

TEST(FirstConversationDifferenceTest, NamesTheFirstLineThatDiffersOrEnds) {
  TempDir dir;
  test::WriteFile(dir / "a", "interactor> 5\nprogram> ? 3\ninteractor> >\n");
  test::WriteFile(dir / "b", "interactor> 5\nprogram> ? 4\n");
  test::WriteFile(dir / "c", "interactor> 5\nprogram> ? 3\n");
  EXPECT_EQ(FirstConversationDifference(dir / "a", dir / "b"),
            "the conversations first differ at line 2: program 1's \"program> ? 3\", "
            "program 2's \"program> ? 4\"");
  EXPECT_EQ(FirstConversationDifference(dir / "a", dir / "c"),
            "the conversations first differ at line 3: program 1's \"interactor> >\", "
            "program 2's ended");
  EXPECT_EQ(FirstConversationDifference(dir / "a", dir / "a"), "");
  // A missing file gives the same empty text as equal files.
  EXPECT_EQ(FirstConversationDifference(dir / "a", dir / "missing"), "");
}

}  // namespace
}  // namespace vesk
