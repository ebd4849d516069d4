// An answer file as the comparison reads it: its data ends at the end of
// the file or at the first byte 26, and a folder is no answer.
#include "engine/compare/answer_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace vesk {
namespace {

// The data the cursor gives, and how it stopped.
std::string ReadAll(AnswerCursor& cursor, int& stop) {
  std::string data;
  // Peek does not move on, so without the Take the loop would see the same byte forever. The end
  // and a failure are both negative; the caller tells them apart by stop.
  for (int c = cursor.Peek(); c >= 0; c = cursor.Peek()) {
    data.push_back(static_cast<char>(c));
    cursor.Take();
  }
  stop = cursor.Peek();
  return data;
}

TEST(AnswerFile, TheDataEndsAtTheFirstByte26) {
  const test::TempDir dir;
  // The last row puts byte 26 five bytes into the second block, so the search for it must go on
  // past the first. The literals are split after \x1a because a hex escape would take in a
  // following a as another digit.
  const struct {
    std::string content, data;
  } rows[] = {
      {"", ""},
      {"1 2\n", "1 2\n"},
      {"1 2\n\x1a", "1 2\n"},
      {"1\x1a 2\x1a 3\n", "1"},
      {"\x1a" "anything", ""},
      {std::string(kBlockSize + 5, 'x') + "\x1a" "y", std::string(kBlockSize + 5, 'x')},
  };
  // The cursor reads into this buffer, which therefore has to outlive it; the rows share one, and
  // an earlier row's bytes must not show.
  std::vector<unsigned char> buffer(kBlockSize);
  for (const auto& row : rows) {
    test::WriteFile(dir / "answer", row.content);
    AnswerFile file(dir / "answer");
    ASSERT_TRUE(file.IsOpen());
    AnswerCursor cursor(file, buffer.data());
    int stop = 0;
    EXPECT_EQ(ReadAll(cursor, stop), row.data) << row.data.size() << " bytes";
    EXPECT_EQ(stop, AnswerCursor::kEnd);
    EXPECT_EQ(cursor.Peek(), AnswerCursor::kEnd) << "keeps giving the end";
    EXPECT_TRUE(file.Ended());
  }
}

TEST(AnswerFile, AFolderOrAMissingFileIsNotOpen) {
  const test::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
  EXPECT_FALSE(AnswerFile(dir / "folder").IsOpen());
  EXPECT_FALSE(AnswerFile(dir / "missing").IsOpen());
}

TEST(AnswerCursor, ACancelFailsTheNextBlock) {
  const test::TempDir dir;
  // One byte more than a block, so that a second read is needed.
  test::WriteFile(dir / "answer", std::string(kBlockSize + 1, 'x'));
  AnswerFile file(dir / "answer");
  std::vector<unsigned char> buffer(kBlockSize);
  std::atomic<bool> cancel{false};
  AnswerCursor cursor(file, buffer.data(), &cancel);
  ASSERT_EQ(cursor.Peek(), 'x');
  // Takes all that is left of the first block, so the next Peek must fetch another and meets the
  // cancel there.
  cursor.TakeMany(cursor.PendingSize());
  cancel = true;
  EXPECT_EQ(cursor.Peek(), AnswerCursor::kFailed);
  cancel = false;
  EXPECT_EQ(cursor.Peek(), AnswerCursor::kFailed) << "keeps giving the failure";
}

}  // namespace
}  // namespace vesk
