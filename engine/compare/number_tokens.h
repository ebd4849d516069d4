// Tokens as the number mode reads them: maximal runs of non-blank bytes, and
// numbers among them that agree within a tolerance.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "engine/compare/answer_file.h"
#include "engine/compare/compare_outputs.h"

namespace vesk {

// Tokens longer than this are never read as numbers: they are compared byte
// for byte, as they stream past, so that no token needs more memory than
// this. No number a program prints in earnest comes near it.
inline constexpr std::size_t kMaxNumberLength = 4096;

// Reads token as a decimal number: an optional sign, digits with an optional
// fraction (at least one digit in all), an optional exponent ("e" or "E",
// optional sign, digits). Nothing else: no "inf", "nan" or hexadecimal, no
// blanks. A number too large for double (such as 1e999) does not read
// either. One too close to zero (such as 1e-999) reads as zero.
bool ReadsAsNumber(std::string_view token, double* value);

// Whether two doubles agree within epsilon as tolerance says, a being the
// reference (the first file's number).
bool NumbersAgree(double a, double b, NumberTolerance tolerance, double epsilon);

// Whether two tokens agree in the number mode, first being the first file's:
//  - equal bytes agree;
//  - two NaNs agree, whatever their sign and case ("nan", "-nan", "NaN",
//    "+NAN"); a NaN agrees with nothing else;
//  - two decimal numbers (as ReadsAsNumber's grammar, of any length and
//    exponent) agree when their values are equal exactly, as written: "1",
//    "1.0", "+1" and "0.1e1" agree, and so do "0" and "-0.0e99", but
//    "100000000000000000001" and "100000000000000000002" do not. With
//    epsilon 0 that is all;
//  - with epsilon above 0, two decimal numbers that both read as doubles
//    (ReadsAsNumber: too close to zero is zero, too large is not a double)
//    agree when NumbersAgree says so. The doubles are the nearest to the
//    numbers, so this is as exact as about 16 significant digits;
//  - anything else does not agree: other words ("inf" and "1e999" among
//    them) only as equal bytes.
bool NumberTokensAgree(std::string_view first, std::string_view second,
                       const CompareOptions& options);

// What comparing the next pair of tokens found.
// kFailed: a cursor failed (a read error, or the comparison was cancelled).
enum class TokenVerdict { kAgree, kDiffer, kFailed };

// The head of one token: its first bytes, up to kMaxNumberLength, and
// whether the token goes on past them.
struct TokenHead {
  unsigned char bytes[kMaxNumberLength];
  std::size_t size = 0;
  bool longer = false;

  std::string_view View() const { return {reinterpret_cast<const char*>(bytes), size}; }
};

// Takes bytes of a token from cursor into head until a blank, the end of the
// data or the head is full. Returns false when the cursor failed.
template <class Cursor>
bool ReadTokenHead(Cursor& cursor, TokenHead& head) {
  head.size = 0;
  int c;
  while ((c = cursor.Peek()) >= 0 && !IsBlank(static_cast<unsigned char>(c)) &&
         head.size < kMaxNumberLength) {
    head.bytes[head.size++] = static_cast<unsigned char>(c);
    cursor.Take();
  }
  head.longer = c >= 0 && !IsBlank(static_cast<unsigned char>(c));
  return c != AnswerCursor::kFailed;
}

// Skips blanks; returns the first byte after them, kEnd or kFailed.
template <class Cursor>
int SkipBlanks(Cursor& cursor) {
  int c;
  while ((c = cursor.Peek()) >= 0 && IsBlank(static_cast<unsigned char>(c))) cursor.Take();
  return c;
}

// Compares the tokens that start at both cursors (each at a non-blank byte).
// Their heads are left in firstHead and secondHead. A long token is compared
// byte for byte to its end, or to the first byte that differs; either way the
// cursors stop inside or after the two tokens.
// The numbers in them are judged by NumberTokensAgree with options.
template <class Cursor>
TokenVerdict CompareTokenPair(Cursor& first, Cursor& second, const CompareOptions& options,
                              TokenHead& firstHead, TokenHead& secondHead) {
  // Both heads are read before either is judged, so that a failure counts
  // the same whichever file meets it.
  const bool firstOk = ReadTokenHead(first, firstHead);
  const bool secondOk = ReadTokenHead(second, secondHead);
  if (!firstOk || !secondOk) return TokenVerdict::kFailed;
  if (!firstHead.longer && !secondHead.longer) {
    return NumberTokensAgree(firstHead.View(), secondHead.View(), options) ? TokenVerdict::kAgree
                                                                           : TokenVerdict::kDiffer;
  }
  if (firstHead.longer != secondHead.longer ||
      std::memcmp(firstHead.bytes, secondHead.bytes, kMaxNumberLength) != 0) {
    return TokenVerdict::kDiffer;
  }
  for (;;) {
    const int a = first.Peek();
    const int b = second.Peek();
    if (a == AnswerCursor::kFailed || b == AnswerCursor::kFailed) return TokenVerdict::kFailed;
    const bool firstOver = a < 0 || IsBlank(static_cast<unsigned char>(a));
    const bool secondOver = b < 0 || IsBlank(static_cast<unsigned char>(b));
    if (firstOver || secondOver) {
      return firstOver && secondOver ? TokenVerdict::kAgree : TokenVerdict::kDiffer;
    }
    if (a != b) return TokenVerdict::kDiffer;
    first.Take();
    second.Take();
  }
}

}  // namespace vesk
