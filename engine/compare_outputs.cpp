#include "compare_outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

namespace vesk {
namespace {

constexpr unsigned char kEndOfData = 26;  // Ctrl-Z

// Bytes read per file and step. Small enough that a block is still in the
// CPU cache when it is scanned and compared right after the read, large
// enough that system calls cost nothing next to the copying.
constexpr std::size_t kBlockSize = 256 * 1024;

// 1 for the bytes that count in whitespace-blind mode. Byte 26 is marked 0
// too, although it never reaches the compaction: the data ends before it.
constexpr std::array<unsigned char, 256> kKeptWhenBlind = [] {
  std::array<unsigned char, 256> kept{};
  for (int c = 0; c < 256; ++c) kept[c] = (c > 32) ? 1 : 0;
  return kept;
}();

// One answer file, open for reading. Owns the descriptor, so every return
// path closes it.
class AnswerFile {
 public:
  explicit AnswerFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    // A directory opens fine and only fails at the first read; refusing it
    // here makes it unreadable however the other file looks.
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
      Close();
      return;
    }
    if (S_ISREG(info.st_mode)) {
      // Only a hint; nothing depends on whether it is taken.
      (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
  }
  ~AnswerFile() { Close(); }
  AnswerFile(const AnswerFile&) = delete;
  AnswerFile& operator=(const AnswerFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // True once the data has run out: end of file or byte 26 seen.
  bool Ended() const { return ended_; }

  // Reads the next piece of data into buffer, filling all of capacity unless
  // the data ends first, so that two files read side by side stay aligned.
  // Returns the number of data bytes (byte 26 and what follows it are cut
  // off), or -1 on a read error.
  std::ptrdiff_t ReadBlock(unsigned char* buffer, std::size_t capacity) {
    std::size_t filled = 0;
    while (!ended_ && filled < capacity) {
      const ssize_t got = ::read(fd_, buffer + filled, capacity - filled);
      if (got < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (got == 0) ended_ = true;
      filled += static_cast<std::size_t>(got);
    }
    if (const void* stop = std::memchr(buffer, kEndOfData, filled)) {
      filled = static_cast<std::size_t>(
          static_cast<const unsigned char*>(stop) - buffer);
      ended_ = true;
    }
    return static_cast<std::ptrdiff_t>(filled);
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_;
  bool ended_ = false;
};

bool Cancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

std::int32_t CompareExactly(AnswerFile& first, AnswerFile& second,
                            unsigned char* firstBuffer,
                            unsigned char* secondBuffer,
                            const std::atomic<bool>* cancel) {
  for (;;) {
    if (Cancelled(cancel)) return kCancelled;
    // Both blocks are read before either is judged, so a read error counts
    // the same whichever file holds it and whichever one comes first.
    const std::ptrdiff_t firstSize = first.ReadBlock(firstBuffer, kBlockSize);
    const std::ptrdiff_t secondSize =
        second.ReadBlock(secondBuffer, kBlockSize);
    if (firstSize < 0 || secondSize < 0) return kUnreadable;
    if (firstSize != secondSize ||
        std::memcmp(firstBuffer, secondBuffer,
                    static_cast<std::size_t>(firstSize)) != 0) {
      return kDifferent;
    }
    // With equal sizes, a short block means both files have ended; if only
    // one had, the next round would find the sizes unequal.
    if (first.Ended() && second.Ended()) return kSame;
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
    out += kKeptWhenBlind[c];
  }
  return out;
}

// The non-blank bytes of one file, a block at a time: [next, end) is what
// has been read and not yet compared.
class NonBlankStream {
 public:
  NonBlankStream(AnswerFile& file, unsigned char* buffer)
      : file_(file), buffer_(buffer), next_(buffer), end_(buffer) {}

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

std::int32_t CompareIgnoringBlanks(AnswerFile& firstFile,
                                   AnswerFile& secondFile,
                                   unsigned char* firstBuffer,
                                   unsigned char* secondBuffer,
                                   const std::atomic<bool>* cancel) {
  NonBlankStream first(firstFile, firstBuffer);
  NonBlankStream second(secondFile, secondBuffer);
  for (;;) {
    if (Cancelled(cancel)) return kCancelled;
    // Which side is refilled depends only on the data, never on the order
    // of the arguments, so swapping the files cannot change the answer.
    const bool firstOk = first.Refill();
    const bool secondOk = second.Refill();
    if (!firstOk || !secondOk) return kUnreadable;
    const std::size_t count = std::min(first.Pending(), second.Pending());
    if (std::memcmp(first.Next(), second.Next(), count) != 0) {
      return kDifferent;
    }
    first.Consume(count);
    second.Consume(count);
    // At least one side has nothing pending now. If it has also ended, the
    // other side must end too, with nothing left over.
    if (first.Exhausted() || second.Exhausted()) {
      if (first.Exhausted() && second.Exhausted()) return kSame;
      if (first.Pending() > 0 || second.Pending() > 0) return kDifferent;
      // The other side has nothing pending but has not ended; the rest of
      // it may still be blanks only, so keep reading it.
    }
  }
}

}  // namespace

std::int32_t CompareOutputs(const std::string& first, const std::string& second,
                            bool ignoreSpaces,
                            const std::atomic<bool>* cancel) {
  AnswerFile firstFile(first);
  if (!firstFile.IsOpen()) return kUnreadable;
  AnswerFile secondFile(second);
  if (!secondFile.IsOpen()) return kUnreadable;

  // One allocation per call, the same whatever the size of the files.
  const auto buffers = std::make_unique_for_overwrite<unsigned char[]>(
      2 * kBlockSize);
  unsigned char* const firstBuffer = buffers.get();
  unsigned char* const secondBuffer = buffers.get() + kBlockSize;
  return ignoreSpaces ? CompareIgnoringBlanks(firstFile, secondFile,
                                              firstBuffer, secondBuffer, cancel)
                      : CompareExactly(firstFile, secondFile, firstBuffer,
                                       secondBuffer, cancel);
}

}  // namespace vesk
