// Judging two answer files against each other.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace vesk {

// What a comparison of two answers found.
enum class CompareResult {
  kSame = 1,
  kDifferent = 0,
  kUnreadable = -1,  // a file could not be opened or read
  kCancelled = -2,
};

enum class CompareMode {
  kExact,         // byte for byte
  kIgnoreSpaces,  // only the non-blank bytes, in order
  kNumbers,       // token by token, numbers within a tolerance
};

// How two numbers that are not equal may still agree in kNumbers, with a the
// first file's number (program 1's, the reference answer) and b the second's.
enum class NumberTolerance {
  kAbsoluteOrRelative,  // |a - b| <= epsilon, or |a - b| <= epsilon * max(|a|, |b|)
  kAbsolute,            // |a - b| <= epsilon
  kRelative,            // |a - b| <= epsilon * |a|: relative to the reference
};

struct CompareOptions {
  CompareMode mode = CompareMode::kExact;
  double epsilon = 0.0;  // kNumbers only: the tolerance, never negative
  NumberTolerance tolerance = NumberTolerance::kAbsoluteOrRelative;  // kNumbers only
};

// Compares the files at two paths and returns kSame, kDifferent, kUnreadable
// (a file could not be opened or read) or kCancelled.
// Reading rules, for both files and every mode:
//  - the data ends at the end of the file or at the first byte 26 (Ctrl-Z),
//    which is never part of the data;
//  - a blank is any byte from 0 to 32 except 26;
//  - bytes compare by unsigned value, with no translation of line ends.
// kExact compares the data byte for byte. kIgnoreSpaces compares only the
// non-blank bytes, in order; blanks anywhere are invisible, so "1 2" and
// "12" agree. kNumbers compares tokens, the maximal runs of non-blank bytes,
// one by one, by the rules of NumberTokensAgree (number_tokens.h): two
// decimal numbers (optional sign, digits, optional fraction and exponent)
// agree when their values are equal as written, and with an epsilon above 0
// also within the tolerance; two NaNs agree; any other pair of tokens must be
// equal byte for byte. A token longer than 4096 bytes is never read as a
// number.
// Files are read forward once in blocks: memory use does not grow with their
// size. Both files are closed on return, whatever the result. A directory
// counts as unreadable. Swapping the two paths never changes the answer, but
// with kRelative, which measures against the first file's numbers.
// A non-null cancel flag is polled between blocks; once it is set the
// comparison gives up and returns kCancelled.
CompareResult CompareOutputs(const std::string& first, const std::string& second,
                            const CompareOptions& options,
                            const std::atomic<bool>* cancel = nullptr);

// The same with kExact, or kIgnoreSpaces when ignoreSpaces is set.
CompareResult CompareOutputs(const std::string& first, const std::string& second, bool ignoreSpaces,
                            const std::atomic<bool>* cancel = nullptr);

}  // namespace vesk
