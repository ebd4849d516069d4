// Shrinking a failing input: the search for a smaller input that still fails
// the same way. Pure text work; whoever calls it says, through a callback,
// whether a candidate fails.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vesk {

// What became of one candidate.
enum class CandidateVerdict {
  kFails,     // fails the same way as the original: it may replace it
  kRejected,  // passes, fails otherwise, or is not a valid input
  kNotTried,  // the search was stopped before it was judged
};

// Judges a batch of candidates (at most ShrinkOptions::parallel of them),
// one verdict each, in order. A stop makes the rest kNotTried.
using CandidateJudge =
    std::function<std::vector<CandidateVerdict>(const std::vector<std::string>& candidates)>;

// Sizes of the input as the search goes, for a progress display.
struct ShrinkSizes {
  std::size_t bytesBefore = 0;
  std::size_t tokensBefore = 0;
  std::size_t bytesNow = 0;
  std::size_t tokensNow = 0;
  std::int64_t candidates = 0;  // judged so far
};

struct ShrinkOptions {
  // Candidates judged at once (one batch); at least 1.
  std::size_t parallel = 1;
  // The search ends at this time, keeping the best found so far.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // Asked between batches: true ends the search, keeping the best so far.
  std::function<bool()> stop;
  // Called after each batch.
  std::function<void(const ShrinkSizes&)> progress;
  // A validator refuses every candidate that is not a valid input, so
  // candidates may also drop what no count in the input speaks for: whole
  // top-level units, and tokens of a top-level line nothing counts.
  bool validated = false;
};

struct ShrinkResult {
  std::string input;  // the smallest failing input found (the original, if none)
  ShrinkSizes sizes;
  bool complete = false;  // no step made it smaller: neither time nor a stop ended it
  // For the user, when the search had to keep to what is safe: empty, or
  // why the input could not shrink as far as it might.
  std::string note;
};

// The number of blank-separated tokens of text.
std::size_t CountTokens(const std::string& text);

// Searches for a smaller input that judge says fails as original does. The
// input is read as lines of blank-separated tokens; an integer that counts
// the tokens or lines (or groups of lines) that follow it is found from the
// input itself and is lowered with every item removed, so every candidate
// keeps the original's shape: its counts equal to what follows them, its
// uncounted lines and their tokens all there (unless options.validated).
// Then numbers are brought towards 0 and other tokens shortened; the values'
// bounds are the validator's to keep. Every candidate is strictly smaller or
// has smaller numbers.
ShrinkResult ShrinkInput(const std::string& original, const CandidateJudge& judge,
                         const ShrinkOptions& options = {});

}  // namespace vesk
