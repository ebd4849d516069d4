// The generator's arguments as one trial runs them: "[A..B]" is a whole
// number drawn from A to B (both included) and a lone "@" is the trial's
// seed, both from the trial's seed alone, so that a trial run again with
// its seed is given the same words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// Whether any of the words is drawn or the seed ("[A..B]" or "@"): a job
// whose generator has one needs a seed for every trial.
bool HasDrawnArguments(const std::vector<std::string>& words);

// The words with each "[A..B]" (A <= B, 64-bit signed decimals) replaced by
// a number drawn from seed, in their order, and each lone "@" by the seed
// in decimal; every other word as it is ("[5..1]", "[a..b]" too).
std::vector<std::string> DrawnArguments(const std::vector<std::string>& words,
                                        std::uint64_t seed);

}  // namespace vesk
