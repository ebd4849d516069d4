// Tokens as the number mode reads them: maximal runs of non-blank bytes, and
// numbers among them that agree within a tolerance.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "engine/compare/answer_file.h"

namespace vesk {

// Tokens longer than this are never read as numbers: they are compared byte
// for byte, as they stream past, so that no token needs more memory than
// this. No number a program prints in earnest comes near it.
inline constexpr std::size_t kMaxNumberLength = 4096;

// Reads token as a decimal number: an optional sign, digits with an optional
// fraction (at least one digit in all), an optional exponent ("e" or "E",
// optional sign, digits). Nothing else: no "inf", "nan" or hexadecimal, no
// blanks. A number too large for double (such as 1e999) does not read
// either: it is then compared byte for byte like any other word. One too
// close to zero (such as 1e-999) reads as zero.
bool ReadsAsNumber(std::string_view token, double* value);

// |a - b| <= epsilon, or |a - b| <= epsilon * max(|a|, |b|).
bool NumbersAgree(double a, double b, double epsilon);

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
template <class Cursor>
TokenVerdict CompareTokenPair(Cursor& first, Cursor& second, double epsilon, TokenHead& firstHead,
                              TokenHead& secondHead) {
  // Both heads are read before either is judged, so that a failure counts
  // the same whichever file meets it.
  const bool firstOk = ReadTokenHead(first, firstHead);
  const bool secondOk = ReadTokenHead(second, secondHead);
  if (!firstOk || !secondOk) return TokenVerdict::kFailed;
  if (!firstHead.longer && !secondHead.longer) {
    if (firstHead.View() == secondHead.View()) return TokenVerdict::kAgree;
    double a, b;
    return ReadsAsNumber(firstHead.View(), &a) && ReadsAsNumber(secondHead.View(), &b) &&
                   NumbersAgree(a, b, epsilon)
               ? TokenVerdict::kAgree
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
