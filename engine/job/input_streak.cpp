#include "engine/job/input_streak.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/unique_fd.h"

namespace vesk {
namespace {

constexpr std::uint64_t RotateLeft(std::uint64_t x, int bits) {
  return (x << bits) | (x >> (64 - bits));
}

// The last mix of a hash, so that every bit of the state reaches every bit
// of the result.
constexpr std::uint64_t Finish(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return x;
}

// Two independent 64-bit hashes of a byte stream, a word at a time: cheap
// beside a trial (a few GB a second), so a trial pays little for it even on
// a large input.
class TwoHashes {
 public:
  void Add(const unsigned char* data, std::size_t size) {
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + at, 8);
      Mix(word);
    }
    // Only the file's last block ends between words; its size tells a
    // short last word from one ending in zero bytes.
    if (at < size) {
      std::uint64_t word = 0;
      std::memcpy(&word, data + at, size - at);
      Mix(word);
    }
  }
  FileDigest Digest(std::int64_t size) const {
    const auto length = static_cast<std::uint64_t>(size);
    return {size, Finish(high_ ^ length), Finish(low_ + RotateLeft(length, 29))};
  }

 private:
  void Mix(std::uint64_t word) {
    high_ ^= word * 0x87C37B91114253D5ull;
    high_ = RotateLeft(high_, 31) * 0x4CF5AD432745937Full;
    low_ += word * 0x9E3779B97F4A7C15ull;
    low_ = RotateLeft(low_, 27) * 0xC2B2AE3D27D4EB4Full + 0x52DCE729ull;
  }

  std::uint64_t high_ = 0x243F6A8885A308D3ull;
  std::uint64_t low_ = 0x13198A2E03707344ull;
};

}  // namespace

std::optional<FileDigest> DigestOfFile(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  TwoHashes hashes;
  std::int64_t size = 0;
  unsigned char block[1 << 16];
  for (;;) {
    // Blocks are filled whole but for the last, so words never straddle two.
    std::size_t got = 0;
    while (got < sizeof block) {
      const ssize_t n = ::read(fd.get(), block + got, sizeof block - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    hashes.Add(block, got);
    size += static_cast<std::int64_t>(got);
    if (got < sizeof block) return hashes.Digest(size);
  }
}

bool InputStreak::SameAgain(const std::string& path) {
  const std::optional<FileDigest> digest = DigestOfFile(path);
  const std::lock_guard lock(mutex_);
  if (digest && last_ && *digest == *last_) {
    ++trials_;
  } else {
    last_ = digest;
    trials_ = digest ? 1 : 0;
  }
  return trials_ == kRepeatedInputTrials;
}

}  // namespace vesk
