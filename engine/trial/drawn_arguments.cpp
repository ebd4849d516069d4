#include "engine/trial/drawn_arguments.h"

#include <charconv>
#include <optional>
#include <utility>

namespace vesk {
namespace {

// The bounds of "[A..B]", when word is one with A <= B.
std::optional<std::pair<std::int64_t, std::int64_t>> RangeOf(const std::string& word) {
  if (word.size() < 6 || word.front() != '[' || word.back() != ']') return std::nullopt;
  const auto dots = word.find("..");
  if (dots == std::string::npos) return std::nullopt;
  const char* const begin = word.data();
  std::int64_t low = 0, high = 0;
  const auto [lowEnd, lowError] = std::from_chars(begin + 1, begin + dots, low);
  const auto [highEnd, highError] =
      std::from_chars(begin + dots + 2, begin + word.size() - 1, high);
  if (lowError != std::errc() || lowEnd != begin + dots || highError != std::errc() ||
      highEnd != begin + word.size() - 1 || low > high)
    return std::nullopt;
  return std::pair{low, high};
}

// SplitMix64: a small generator whose every value follows from its start,
// the same on every machine (std's distributions are not).
std::uint64_t NextDraw(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// A number from low to high, all equally likely (draws past the last whole
// multiple of the range's size are drawn again).
std::int64_t DrawIn(std::uint64_t& state, std::int64_t low, std::int64_t high) {
  const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  std::uint64_t draw = NextDraw(state);
  if (span != UINT64_MAX) {
    const std::uint64_t size = span + 1;
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % size;
    while (draw >= limit) draw = NextDraw(state);
    draw %= size;
  }
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + draw);
}

}  // namespace

bool HasDrawnArguments(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "@" || RangeOf(word)) return true;
  }
  return false;
}

std::vector<std::string> DrawnArguments(const std::vector<std::string>& words,
                                        std::uint64_t seed) {
  std::vector<std::string> drawn;
  std::uint64_t state = seed;
  for (const std::string& word : words) {
    if (word == "@") {
      drawn.push_back(std::to_string(seed));
    } else if (const auto range = RangeOf(word)) {
      drawn.push_back(std::to_string(DrawIn(state, range->first, range->second)));
    } else {
      drawn.push_back(word);
    }
  }
  return drawn;
}

}  // namespace vesk
