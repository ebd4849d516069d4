#include "engine/compare/compare_outputs.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "engine/compare/answer_file.h"
#include "engine/compare/number_tokens.h"

namespace vesk {
namespace {

bool Cancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

CompareResult CompareExactly(AnswerFile& first, AnswerFile& second, unsigned char* firstBuffer,
                            unsigned char* secondBuffer, const std::atomic<bool>* cancel) {
  for (;;) {
    if (Cancelled(cancel)) return CompareResult::kCancelled;
    // Both blocks are read before either is judged, so a read error counts
    // the same whichever file holds it and whichever one comes first.
    const std::ptrdiff_t firstSize = first.ReadBlock(firstBuffer, kBlockSize);
    const std::ptrdiff_t secondSize = second.ReadBlock(secondBuffer, kBlockSize);
    if (firstSize < 0 || secondSize < 0) return CompareResult::kUnreadable;
    if (firstSize != secondSize ||
        std::memcmp(firstBuffer, secondBuffer, static_cast<std::size_t>(firstSize)) != 0) {
      return CompareResult::kDifferent;
    }
    // With equal sizes, a short block means both files have ended; if only
    // one had, the next round would find the sizes unequal.
    if (first.Ended() && second.Ended()) return CompareResult::kSame;
  }
}

// Moves the non-blank bytes of [data, data + size) to its front, in order,
// and returns the end of what was kept. Every byte is stored whether it is
// kept or not and the output only advances over kept ones: no branch per
// byte, and in place is safe because the output never overtakes the input.
unsigned char* DropBlanks(unsigned char* data, std::size_t size) {
  unsigned char* out = data;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = data[i];
    *out = c;
    out += kNotBlank[c];
  }
  return out;
}

// The non-blank bytes of one file, a block at a time: [next, end) is what
// has been read and not yet compared.
class NonBlankStream {
 public:
  // Starts with [from, from + size), bytes of the file already read into the
  // buffer, as the next data.
  NonBlankStream(AnswerFile& file, unsigned char* buffer, unsigned char* from, std::size_t size)
      : file_(file), buffer_(buffer), next_(from), end_(DropBlanks(from, size)) {}

  std::size_t Pending() const { return static_cast<std::size_t>(end_ - next_); }
  const unsigned char* Next() const { return next_; }
  void Consume(std::size_t count) { next_ += count; }
  bool Exhausted() const { return next_ == end_ && file_.Ended(); }

  // Reads the next block once the pending bytes are used up; a block of only
  // blanks leaves nothing pending. Returns false on a read error.
  bool Refill() {
    if (next_ != end_ || file_.Ended()) return true;
    const std::ptrdiff_t size = file_.ReadBlock(buffer_, kBlockSize);
    if (size < 0) return false;
    next_ = buffer_;
    end_ = DropBlanks(buffer_, static_cast<std::size_t>(size));
    return true;
  }

 private:
  AnswerFile& file_;
  unsigned char* buffer_;
  const unsigned char* next_;
  const unsigned char* end_;
};

// Compares the non-blank bytes of two streams to the end.
CompareResult CompareNonBlank(NonBlankStream& first, NonBlankStream& second,
                             const std::atomic<bool>* cancel) {
  for (;;) {
    // Which side is refilled depends only on the data, never on the order
    // of the arguments, so swapping the files cannot change the answer.
    const bool firstOk = first.Refill();
    const bool secondOk = second.Refill();
    if (!firstOk || !secondOk) return CompareResult::kUnreadable;
    const std::size_t count = std::min(first.Pending(), second.Pending());
    if (std::memcmp(first.Next(), second.Next(), count) != 0) return CompareResult::kDifferent;
    first.Consume(count);
    second.Consume(count);
    // At least one side has nothing pending now. If it has also ended, the
    // other side must end too, with nothing left over.
    if (first.Exhausted() || second.Exhausted()) {
      if (first.Exhausted() && second.Exhausted()) return CompareResult::kSame;
      if (first.Pending() > 0 || second.Pending() > 0) return CompareResult::kDifferent;
      // The other side has nothing pending but has not ended; the rest of
      // it may still be blanks only, so keep reading it.
    }
    if (Cancelled(cancel)) return CompareResult::kCancelled;
  }
}

// Most answers that agree without their blanks are byte for byte the same,
// so the files are first read side by side and compared raw, as in exact
// mode. Only from the first byte where the blocks part do the blanks have to
// be dropped: up to there both files have had the same bytes, so the same
// non-blank ones, and the comparison of what is left of each block and of
// everything after it decides.
CompareResult CompareIgnoringBlanks(AnswerFile& firstFile, AnswerFile& secondFile,
                                   unsigned char* firstBuffer, unsigned char* secondBuffer,
                                   const std::atomic<bool>* cancel) {
  for (;;) {
    if (Cancelled(cancel)) return CompareResult::kCancelled;
    const std::ptrdiff_t firstSize = firstFile.ReadBlock(firstBuffer, kBlockSize);
    const std::ptrdiff_t secondSize = secondFile.ReadBlock(secondBuffer, kBlockSize);
    if (firstSize < 0 || secondSize < 0) return CompareResult::kUnreadable;
    const std::size_t common = static_cast<std::size_t>(std::min(firstSize, secondSize));
    if (firstSize == secondSize && std::memcmp(firstBuffer, secondBuffer, common) == 0) {
      if (firstFile.Ended() && secondFile.Ended()) return CompareResult::kSame;
      continue;
    }
    const std::size_t parted = static_cast<std::size_t>(
        std::mismatch(firstBuffer, firstBuffer + common, secondBuffer).first - firstBuffer);
    NonBlankStream first(firstFile, firstBuffer, firstBuffer + parted,
                         static_cast<std::size_t>(firstSize) - parted);
    NonBlankStream second(secondFile, secondBuffer, secondBuffer + parted,
                          static_cast<std::size_t>(secondSize) - parted);
    return CompareNonBlank(first, second, cancel);
  }
}

// Takes the blanks at the front of what a cursor has pending.
void TakePendingBlanks(AnswerCursor& cursor) {
  const unsigned char* at = cursor.Pending();
  const unsigned char* const end = at + cursor.PendingSize();
  while (at < end && IsBlank(*at)) ++at;
  cursor.TakeMany(static_cast<std::size_t>(at - cursor.Pending()));
}

// Consumes, from two cursors at the same point between tokens, the bytes
// that need no parsing: runs the same in both, up to a blank, and blanks
// where the two differ only in their blanks (one line ends with CR LF, the
// other with LF). The tokens passed are the same in both. Returns whether
// anything was consumed; both cursors stay between tokens.
bool TakeSameTokens(AnswerCursor& first, AnswerCursor& second) {
  bool took = false;
  for (;;) {
    const std::size_t span = std::min(first.PendingSize(), second.PendingSize());
    const unsigned char* a = first.Pending();
    const unsigned char* b = second.Pending();
    const std::size_t same = static_cast<std::size_t>(std::mismatch(a, a + span, b).first - a);
    if (same < span && IsBlank(a[same]) && IsBlank(b[same])) {
      // A blank on both sides: any token before it has ended in both.
      first.TakeMany(same);
      second.TakeMany(same);
      TakePendingBlanks(first);
      TakePendingBlanks(second);
      took = true;
      continue;
    }
    std::size_t upTo = same;
    while (upTo > 0 && !IsBlank(a[upTo - 1])) --upTo;
    first.TakeMany(upTo);
    second.TakeMany(upTo);
    return took || upTo > 0;
  }
}

// Most answers that agree as numbers are byte for byte the same, or nearly:
// runs of bytes the same in both are skipped as they stand, and only the
// tokens where the files part are read and compared as numbers.
CompareResult CompareNumbers(AnswerFile& firstFile, AnswerFile& secondFile,
                             unsigned char* firstBuffer, unsigned char* secondBuffer,
                             const CompareOptions& options, const std::atomic<bool>* cancel) {
  AnswerCursor first(firstFile, firstBuffer, cancel);
  AnswerCursor second(secondFile, secondBuffer, cancel);
  // The two token heads: kept off the stack, which a thread may have little of.
  const auto heads = std::make_unique<TokenHead[]>(2);
  for (;;) {
    // Peeked first, so that both blocks are filled when the run is sought.
    if (first.Peek() >= 0 && second.Peek() >= 0 && TakeSameTokens(first, second)) continue;
    const int a = SkipBlanks(first);
    const int b = SkipBlanks(second);
    if (a == AnswerCursor::kFailed || b == AnswerCursor::kFailed) break;
    if (a == AnswerCursor::kEnd || b == AnswerCursor::kEnd) {
      return a == b ? CompareResult::kSame : CompareResult::kDifferent;
    }
    const TokenVerdict verdict = CompareTokenPair(first, second, options, heads[0], heads[1]);
    if (verdict == TokenVerdict::kDiffer) return CompareResult::kDifferent;
    if (verdict == TokenVerdict::kFailed) break;
  }
  return Cancelled(cancel) ? CompareResult::kCancelled : CompareResult::kUnreadable;
}

}  // namespace

CompareResult CompareOutputs(const std::string& first, const std::string& second,
                            const CompareOptions& options, const std::atomic<bool>* cancel) {
  AnswerFile firstFile(first);
  if (!firstFile.IsOpen()) return CompareResult::kUnreadable;
  AnswerFile secondFile(second);
  if (!secondFile.IsOpen()) return CompareResult::kUnreadable;

  // One allocation per call, the same whatever the size of the files.
  const auto buffers = std::make_unique_for_overwrite<unsigned char[]>(2 * kBlockSize);
  unsigned char* const firstBuffer = buffers.get();
  unsigned char* const secondBuffer = buffers.get() + kBlockSize;
  switch (options.mode) {
    case CompareMode::kIgnoreSpaces:
      return CompareIgnoringBlanks(firstFile, secondFile, firstBuffer, secondBuffer, cancel);
    case CompareMode::kNumbers:
      return CompareNumbers(firstFile, secondFile, firstBuffer, secondBuffer, options, cancel);
    case CompareMode::kExact: break;
  }
  return CompareExactly(firstFile, secondFile, firstBuffer, secondBuffer, cancel);
}

CompareResult CompareOutputs(const std::string& first, const std::string& second, bool ignoreSpaces,
                            const std::atomic<bool>* cancel) {
  return CompareOutputs(
      first, second,
      CompareOptions{ignoreSpaces ? CompareMode::kIgnoreSpaces : CompareMode::kExact, 0.0}, cancel);
}

}  // namespace vesk
