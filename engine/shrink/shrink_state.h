// What a job is asked to do with a failing input and its kept cases, and how
// the shrinking goes, for whatever shows it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace vesk {

// Settings written by job setup before the workers start. A candidate
// counts only when the job's validator, if it has one, accepts it
// (JobRecord::programs).
struct ShrinkSettings {
  // After a difference, or program 2 over its limit, without output or with a
  // runtime error, search
  // for a smaller input that fails the same way (shrink_stage.h).
  bool enabled = false;
  std::int32_t timeSecs = 30;  // the search ends after this long
};

// The search as it goes: written by the worker that shrinks, read from any
// thread (a progress display); every field on its own, so a reader may see
// one update before another.
struct ShrinkProgress {
  std::atomic<bool> active{false};  // the search is running
  std::atomic<bool> done{false};    // a search ran (and wrote InputName.orig)
  std::atomic<std::int64_t> bytesBefore{0};
  std::atomic<std::int64_t> tokensBefore{0};
  std::atomic<std::int64_t> bytesNow{0};
  std::atomic<std::int64_t> tokensNow{0};
  std::atomic<std::int64_t> candidates{0};  // candidates judged so far
  // Why the search ended without a result when the tool itself failed (out
  // of memory for a huge input, say): the failing input was left as it was.
  // Written by the worker that shrinks, read once the workers are joined.
  std::string failure;
  // What the user should know of how the search went (ShrinkResult::note);
  // written and read as failure is.
  std::string note;
  // The search was still finding smaller inputs when its time
  // (ShrinkSettings::timeSecs) ran out; written and read as failure is.
  bool stoppedAtLimit = false;
};

}  // namespace vesk
