/*
 * Draws pseudo-random numbers from a mutex-guarded engine and turns them into scratch names the
 * caller's check reports as free.
 */
#include "engine/base/random_source.h"

#include <chrono>

namespace vesk {

ClockSeededRandom::ClockSeededRandom() { SeedFromClock(); }

void ClockSeededRandom::Seed(std::uint64_t seed) {
  std::lock_guard lock(mutex_);
  engine_.seed(seed);
}

void ClockSeededRandom::SeedFromClock() {
  Seed(static_cast<std::uint64_t>(
      std::chrono::system_clock::now().time_since_epoch().count()));
}

std::uint32_t ClockSeededRandom::Draw(std::uint32_t bound) {
  // Both ends are inclusive, hence bound - 1; a bound of 0 would wrap to the full 32-bit range.
  std::uniform_int_distribution<std::uint32_t> uniform(0, bound - 1);
  std::lock_guard lock(mutex_);
  return uniform(engine_);
}

ClockSeededRandom& ProgramRandom() {
  static ClockSeededRandom random;
  return random;
}

std::string ScratchName(std::uint32_t bound,
                        const std::function<bool(const std::string&)>& isTaken,
                        RandomSource& random) {
  // Ends only when isTaken returns false, so some name below bound must be free.
  for (;;) {
    std::string name = std::to_string(random.Draw(bound));
    // A draw of 42 gets five zeros: 0000042.
    if (name.size() < kScratchNameLength)
      name.insert(0, kScratchNameLength - name.size(), '0');
    if (!isTaken(name)) return name;
  }
}

}  // namespace vesk
