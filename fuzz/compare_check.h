// One fuzz case for CompareOutputs: the input split into two answers and a
// mode, judged by the engine and by a byte-at-a-time model of the reading
// rules. Shared by the libFuzzer target and the corpus replay in the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/compare/compare_outputs.h"

namespace vesk::fuzz {

// How an input becomes a case:
//   byte 0    the mode. Bit 0: compare with blanks ignored. Bit 1: blow the
//             answers up past the engine's 256 KiB read block. Bits 2-3: how
//             (see BlowUp in compare_check.cpp). Bits 4-7: a small number
//             that shifts the blow-up around the block boundary.
//   the rest  the first answer, a separator, the second answer. "|~|" (and
//             no separator at all, when the second answer is empty) compares
//             exactly or blank-blind, as bit 0 says. "|#D|", D a digit 0 to
//             8, compares numbers (bit 0 unused): D % 3 picks the tolerance
//             (absolute or relative, absolute, relative), D / 3 the EPS (0,
//             1e-6, 0.5). The first separator of either kind counts.
struct Case {
  std::string first;
  std::string second;
  bool ignoreSpaces = false;
  bool numbers = false;
  NumberTolerance tolerance = NumberTolerance::kAbsoluteOrRelative;  // with numbers
  double epsilon = 0;                                                // with numbers
};

inline constexpr char kSeparator[] = "|~|";

Case SplitInput(const std::uint8_t* data, std::size_t size);

// The reading rules taken literally, one byte at a time: 1 when the answers
// agree, 0 when they do not.
int ModelCompare(const std::string& first, const std::string& second, bool ignoreSpaces);

// The number mode's rules taken literally: the data split into tokens at
// blanks, and each pair judged on its own, the numbers as decimals written
// out in full and, within a tolerance, as strtod reads them. 1 when the
// answers agree, 0 when they do not.
int ModelCompareNumbers(const std::string& first, const std::string& second,
                        NumberTolerance tolerance, double epsilon);

// Writes the case's answers to two files (in a directory made once per
// process) and checks CompareOutputs against the model, both ways round.
// Returns what went wrong, or an empty string.
std::string CheckInput(const std::uint8_t* data, std::size_t size);

}  // namespace vesk::fuzz
