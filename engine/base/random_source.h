// The program's one source of random numbers, and the rule for scratch names.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>

namespace vesk {

// Uniform integer draws. An interface so that tests can script the draws.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A value drawn uniformly from [0, bound); bound must be positive.
  virtual std::uint32_t Draw(std::uint32_t bound) = 0;
};

// A seeded pseudo-random generator; safe to draw from several threads.
class ClockSeededRandom final : public RandomSource {
 public:
  ClockSeededRandom();  // seeded from the clock
  void Seed(std::uint64_t seed);
  void SeedFromClock();
  std::uint32_t Draw(std::uint32_t bound) override;

 private:
  std::mutex mutex_;
  std::mt19937_64 engine_;
};

// The program's own source. Whoever starts the program seeds it once from the
// clock (it is also seeded at first use, so a forgotten seed is never fatal).
ClockSeededRandom& ProgramRandom();

// Length of every scratch name: seven decimal digits, zero-padded.
inline constexpr std::size_t kScratchNameLength = 7;
// Bounds of the two kinds of draw: scratch directories and renamed answers.
inline constexpr std::uint32_t kScratchDirBound = 10'000'000;
inline constexpr std::uint32_t kAnswerNameBound = 1'000'000;

// Draws r in [0, bound), writes it as seven digits with leading zeros, and
// draws again, never alters the name, while isTaken says the name is in use.
// bound must not exceed ten million, so every name is exactly seven digits.
std::string ScratchName(std::uint32_t bound,
                        const std::function<bool(const std::string&)>& isTaken,
                        RandomSource& random = ProgramRandom());

}  // namespace vesk
