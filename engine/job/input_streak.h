// A generator that writes the same input in every trial (one that ignores
// its seed, or has none) tests one case over and over: the job counts the
// trials in a row whose inputs were the same, so that it can say so.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The trials in a row with the same input after which the job says so, and
// what it says (JobRecord::repeatedInput), in both front ends.
inline constexpr std::int32_t kRepeatedInputTrials = 20;
inline constexpr std::string_view kRepeatedInputNote =
    "the generator wrote the same input in 20 trials in a row: seed it with --seed-arg or the "
    "clock";

// What a file held, as far as telling two of them apart goes: its size and
// a 128-bit hash of all its bytes. Two files of different contents share a
// digest with a chance of about 2^-128; the same contents always do.
struct FileDigest {
  std::int64_t size = 0;
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  bool operator==(const FileDigest&) const = default;
};

// The digest of the file at path, read a block at a time; nullopt when it
// cannot be read.
std::optional<FileDigest> DigestOfFile(const std::string& path);

// A job's count of trials in a row whose inputs were the same, in the
// order the lanes finish them (with several lanes, the same generator that
// ignores its seed writes the same input in each). Any thread may call.
class InputStreak {
 public:
  // After a trial whose generator wrote the input file at path: true when
  // it and the kRepeatedInputTrials - 1 trials' before it were the same,
  // once a streak (at its kRepeatedInputTrials-th trial). An input that
  // cannot be read ends the streak. The file is read outside the lock.
  bool SameAgain(const std::string& path);

 private:
  std::mutex mutex_;
  std::optional<FileDigest> last_;  // under mutex_
  std::int32_t trials_ = 0;         // in a row with last_'s input; under mutex_
};

}  // namespace vesk
