// Reading an answer file as the comparison sees it: forward, in blocks, with
// the data ending at the end of the file or at the first byte 26. Shared by
// the comparison and by the search for the first difference.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string>

namespace vesk {

inline constexpr unsigned char kEndOfData = 26;  // Ctrl-Z

// Bytes read per file and step. Small enough that a block is still in the
// CPU cache when it is scanned and compared right after the read, large
// enough that system calls cost nothing next to the copying.
inline constexpr std::size_t kBlockSize = 256 * 1024;

// A blank is any byte from 0 to 32 except 26. Byte 26 never reaches a test
// for blanks, since the data ends before it; it is not one either way.
constexpr bool IsBlank(unsigned char c) { return c <= 32 && c != kEndOfData; }

// 1 for the bytes that are not blank, for loops that count or compact
// without a branch per byte.
inline constexpr std::array<unsigned char, 256> kNotBlank = [] {
  std::array<unsigned char, 256> kept{};
  for (int c = 0; c < 256; ++c) kept[c] = (c > 32) ? 1 : 0;
  return kept;
}();

// One answer file, open for reading. Owns the descriptor, so every return
// path closes it.
class AnswerFile {
 public:
  explicit AnswerFile(const std::string& path);
  ~AnswerFile();
  AnswerFile(const AnswerFile&) = delete;
  AnswerFile& operator=(const AnswerFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // True once the data has run out: end of file or byte 26 seen.
  bool Ended() const { return ended_; }

  // Reads the next piece of data into buffer, filling all of capacity unless
  // the data ends first, so that two files read side by side stay aligned.
  // Returns the number of data bytes (byte 26 and what follows it are cut
  // off), or -1 on a read error.
  std::ptrdiff_t ReadBlock(unsigned char* buffer, std::size_t capacity);

 private:
  void Close();

  int fd_;
  bool ended_ = false;
};

// The data of one answer a byte at a time, over a block buffer the caller
// owns (kBlockSize bytes). For the paths that look at every byte anyway: the
// token comparison and the search for the first difference.
class AnswerCursor {
 public:
  static constexpr int kEnd = -1;  // the data has ended
  // The file could not be read, or the cancel flag was set when the next
  // block was due.
  static constexpr int kFailed = -2;

  // A non-null cancel flag is polled before each block is read.
  AnswerCursor(AnswerFile& file, unsigned char* buffer, const std::atomic<bool>* cancel = nullptr)
      : file_(file), buffer_(buffer), next_(buffer), end_(buffer), cancel_(cancel) {}

  // The next data byte (0 to 255) without taking it, or kEnd, or kFailed.
  // Once it has given kEnd or kFailed it keeps giving it.
  int Peek() { return next_ < end_ ? *next_ : Refill(); }

  // Takes the byte the last Peek gave; only valid after a byte was given.
  void Take() { ++next_; }

  // The bytes of the current block not yet taken, for loops that scan a run
  // of them at once; Peek refills when there are none. Taking some of them
  // with TakeMany is as taking each in turn.
  const unsigned char* Pending() const { return next_; }
  std::size_t PendingSize() const { return static_cast<std::size_t>(end_ - next_); }
  void TakeMany(std::size_t count) { next_ += count; }

 private:
  int Refill();

  AnswerFile& file_;
  unsigned char* buffer_;
  const unsigned char* next_;
  const unsigned char* end_;
  const std::atomic<bool>* cancel_;
  int stop_ = 0;  // kEnd or kFailed once one was met, else 0
};

}  // namespace vesk
