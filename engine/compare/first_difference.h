// Where two answers first differ, said plainly. Worked out only after a
// comparison has found them different: Locate reads both files again from
// the start, a byte at a time, so agreeing answers never pay for it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/compare/compare_outputs.h"

namespace vesk {

// A place in one answer.
struct AnswerPoint {
  std::int64_t line = 1;    // 1-based, counted by LF bytes before the place
  std::int64_t column = 1;  // 1-based, in bytes from the start of the line
  std::int64_t token = 0;   // 1-based token the place is in; 0 in exact mode
  std::int64_t offset = 0;  // bytes of the answer before the place
};

struct FirstDifference {
  enum class Kind {
    kNone,        // the answers agree
    kUnreadable,  // a file could not be opened or read
    kDiffer,      // both answers have data at the place, and it differs
    kEnds,        // one answer's data ends where the other's goes on
  };
  Kind kind = Kind::kNone;
  CompareMode mode = CompareMode::kExact;
  // Where the difference is in each answer. kExact: the first differing
  // byte, the same place in both. kIgnoreSpaces: the first differing
  // non-blank byte, which blanks may put at different places. kNumbers: the
  // start of the first pair of tokens that disagree. For kEnds, the shorter
  // answer's place is where its data ends.
  AnswerPoint at[2];
  // What each answer has there, ready to print: in double quotes, with
  // control bytes, '"', '\' and bytes from 127 up escaped (\r, \n, \t, \x1f),
  // and "..." outside the quotes where it was cut short. kExact: up to 40
  // bytes around the place (the line's bytes before it, then what follows).
  // Token modes: the token the place is in, up to 40 bytes of it. For kEnds
  // the shorter answer's piece is empty.
  std::string piece[2];
  // kEnds: which answer ends first (0 or 1), and how much data it has:
  // tokens in the token modes, bytes in exact mode.
  int shorter = 0;
  std::int64_t length = 0;
};

// Compares the answers as CompareOutputs does with these options and says
// where they first differ.
FirstDifference Locate(const std::string& first, const std::string& second,
                       const CompareOptions& options);

// One line for people, naming the answers by the names given, such as
//   first difference: line 3, column 5: program 1 has "12", program 2 has "13"
//   first difference: token 7, line 2, column 1 (file 2: token 7, line 3, column 4): ...
//   first difference: program 2 ends after 9 tokens; program 1 goes on with
//     token 10 at line 4, column 1: "xyz"
//   first difference: file 2 ends at line 3, column 1, after 25 bytes; file 1 has "xyz"
// For kNone it says that the answers agree, for kUnreadable that they could
// not be read.
std::string DescribeFirstDifference(const FirstDifference& difference, const std::string& firstName,
                                    const std::string& secondName);

}  // namespace vesk
