#include "engine/compare/first_difference.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/compare/answer_file.h"
#include "engine/compare/number_tokens.h"

namespace vesk {
namespace {

// The most bytes of an answer a piece shows.
constexpr std::size_t kPieceBytes = 40;
// Exact mode: the most bytes of the line before the place a piece shows.
constexpr std::size_t kBytesBefore = 12;

// The bytes in double quotes, escaped so that every byte can be seen and
// none can break the line, with "..." outside the quotes where cut.
std::string Quoted(std::string_view bytes, bool cutBefore, bool cutAfter) {
  std::string text = cutBefore ? "...\"" : "\"";
  for (const unsigned char c : bytes) {
    switch (c) {
      case '\r': text += "\\r"; break;
      case '\n': text += "\\n"; break;
      case '\t': text += "\\t"; break;
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      default:
        if (c < 32 || c >= 127) {
          char code[8];
          std::snprintf(code, sizeof code, "\\x%02x", c);
          text += code;
        } else {
          text += static_cast<char>(c);
        }
    }
  }
  text += '"';
  if (cutAfter) text += "...";
  return text;
}

// An answer read a byte at a time, keeping count of where it is: the line
// and column, the tokens begun, the head of the current token and the last
// bytes of the current line.
class TrackedCursor {
 public:
  TrackedCursor(AnswerFile& file, unsigned char* buffer) : cursor_(file, buffer) {}

  int Peek() { return cursor_.Peek(); }

  void Take() {
    const auto c = static_cast<unsigned char>(cursor_.Peek());
    cursor_.Take();
    ++offset_;
    if (c == '\n') {
      ++line_;
      column_ = 1;
      tailSize_ = 0;
    } else {
      ++column_;
      tail_[tailNext_++ % kTail] = c;
      tailSize_ = std::min(tailSize_ + 1, kTail);
    }
    if (IsBlank(c)) {
      inToken_ = false;
    } else {
      if (!inToken_) {
        inToken_ = true;
        ++tokens_;
        tokenHead_.clear();
        tokenCut_ = false;
      }
      if (tokenHead_.size() < kPieceBytes) {
        tokenHead_ += static_cast<char>(c);
      } else {
        tokenCut_ = true;
      }
    }
  }

  std::int64_t Offset() const { return offset_; }
  std::int64_t Tokens() const { return tokens_; }

  // The place of the next byte. In the token modes its token is the one in
  // progress when the byte goes on with it, or else the next one.
  AnswerPoint Place(bool tokenMode) {
    AnswerPoint point{line_, column_, 0, offset_};
    if (tokenMode) {
      const int c = Peek();
      const bool continues = inToken_ && c >= 0 && !IsBlank(static_cast<unsigned char>(c));
      point.token = continues ? tokens_ : tokens_ + 1;
    }
    return point;
  }

  // Exact mode: up to kBytesBefore bytes of the line before the place and
  // what follows it, kPieceBytes in all. Takes the bytes it shows.
  std::string BytesAround(bool withBefore) {
    const std::size_t before = withBefore ? std::min(tailSize_, kBytesBefore) : 0;
    const bool cutBefore = withBefore && tailSize_ > before;
    std::string bytes;
    for (std::size_t i = 0; i < before; ++i) {
      bytes += static_cast<char>(tail_[(tailNext_ - before + i) % kTail]);
    }
    int c;
    while (bytes.size() < kPieceBytes && (c = Peek()) >= 0) {
      bytes += static_cast<char>(c);
      Take();
    }
    return Quoted(bytes, cutBefore, Peek() >= 0);
  }

  // Token modes: the token the next byte is in, from its start. Takes the
  // bytes it shows.
  std::string TokenAround() {
    const int next = Peek();
    const bool continues = inToken_ && next >= 0 && !IsBlank(static_cast<unsigned char>(next));
    std::string bytes = continues ? tokenHead_ : std::string();
    bool cut = continues && tokenCut_;
    int c;
    while ((c = Peek()) >= 0 && !IsBlank(static_cast<unsigned char>(c))) {
      if (bytes.size() == kPieceBytes) {
        cut = true;
        break;
      }
      bytes += static_cast<char>(c);
      Take();
    }
    return Quoted(bytes, false, cut);
  }

 private:
  static constexpr std::size_t kTail = 16;

  AnswerCursor cursor_;
  std::int64_t offset_ = 0;
  std::int64_t line_ = 1;
  std::int64_t column_ = 1;
  unsigned char tail_[kTail] = {};
  std::size_t tailNext_ = 0;
  std::size_t tailSize_ = 0;
  std::int64_t tokens_ = 0;
  bool inToken_ = false;
  std::string tokenHead_;
  bool tokenCut_ = false;
};

FirstDifference Unreadable(CompareMode mode) {
  FirstDifference difference;
  difference.kind = FirstDifference::Kind::kUnreadable;
  difference.mode = mode;
  return difference;
}

FirstDifference LocateExactly(TrackedCursor* cursors) {
  FirstDifference difference;
  for (;;) {
    const int a = cursors[0].Peek();
    const int b = cursors[1].Peek();
    if (a == AnswerCursor::kFailed || b == AnswerCursor::kFailed) {
      return Unreadable(CompareMode::kExact);
    }
    if (a == AnswerCursor::kEnd && b == AnswerCursor::kEnd) return difference;
    if (a != b) {
      for (int i = 0; i < 2; ++i) difference.at[i] = cursors[i].Place(false);
      if (a == AnswerCursor::kEnd || b == AnswerCursor::kEnd) {
        difference.kind = FirstDifference::Kind::kEnds;
        difference.shorter = a == AnswerCursor::kEnd ? 0 : 1;
        difference.length = cursors[0].Offset();
        difference.piece[1 - difference.shorter] =
            cursors[1 - difference.shorter].BytesAround(false);
      } else {
        difference.kind = FirstDifference::Kind::kDiffer;
        for (int i = 0; i < 2; ++i) difference.piece[i] = cursors[i].BytesAround(true);
      }
      return difference;
    }
    cursors[0].Take();
    cursors[1].Take();
  }
}

// The end of one answer's data against more data in the other, in a token
// mode: the shorter one's tokens, and the token the longer goes on with.
FirstDifference EndsFirst(TrackedCursor* cursors, int shorter, CompareMode mode) {
  FirstDifference difference;
  difference.kind = FirstDifference::Kind::kEnds;
  difference.mode = mode;
  difference.shorter = shorter;
  difference.length = cursors[shorter].Tokens();
  for (int i = 0; i < 2; ++i) difference.at[i] = cursors[i].Place(true);
  difference.at[shorter].token = cursors[shorter].Tokens();
  difference.piece[1 - shorter] = cursors[1 - shorter].TokenAround();
  return difference;
}

// Skips the blanks before the next token of each answer (a and b: what
// SkipBlanks gave); the result when either answer has no token left or
// cannot be read, nothing when both have one.
std::optional<FirstDifference> SkipToNextTokens(TrackedCursor* cursors, CompareMode mode,
                                                const FirstDifference& same, int& a, int& b) {
  a = SkipBlanks(cursors[0]);
  b = SkipBlanks(cursors[1]);
  if (a == AnswerCursor::kFailed || b == AnswerCursor::kFailed) return Unreadable(mode);
  if (a == AnswerCursor::kEnd && b == AnswerCursor::kEnd) return same;
  if (a == AnswerCursor::kEnd || b == AnswerCursor::kEnd)
    return EndsFirst(cursors, a == AnswerCursor::kEnd ? 0 : 1, mode);
  return std::nullopt;
}

FirstDifference LocateIgnoringBlanks(TrackedCursor* cursors) {
  constexpr CompareMode kMode = CompareMode::kIgnoreSpaces;
  FirstDifference difference;
  difference.mode = kMode;
  for (;;) {
    int a, b;
    if (auto end = SkipToNextTokens(cursors, kMode, difference, a, b)) return *end;
    if (a != b) {
      difference.kind = FirstDifference::Kind::kDiffer;
      for (int i = 0; i < 2; ++i) {
        difference.at[i] = cursors[i].Place(true);
        difference.piece[i] = cursors[i].TokenAround();
      }
      return difference;
    }
    cursors[0].Take();
    cursors[1].Take();
  }
}

std::string HeadPiece(const TokenHead& head) {
  const std::size_t shown = std::min(head.size, kPieceBytes);
  return Quoted(head.View().substr(0, shown), false, head.longer || head.size > shown);
}

FirstDifference LocateNumbers(TrackedCursor* cursors, const CompareOptions& options) {
  constexpr CompareMode kMode = CompareMode::kNumbers;
  FirstDifference difference;
  difference.mode = kMode;
  const auto heads = std::make_unique<TokenHead[]>(2);
  for (;;) {
    int a, b;
    if (auto end = SkipToNextTokens(cursors, kMode, difference, a, b)) return *end;
    const AnswerPoint starts[2] = {cursors[0].Place(true), cursors[1].Place(true)};
    switch (CompareTokenPair(cursors[0], cursors[1], options, heads[0], heads[1])) {
      case TokenVerdict::kAgree: continue;
      case TokenVerdict::kFailed: return Unreadable(kMode);
      case TokenVerdict::kDiffer: break;
    }
    difference.kind = FirstDifference::Kind::kDiffer;
    for (int i = 0; i < 2; ++i) {
      difference.at[i] = starts[i];
      difference.piece[i] = HeadPiece(heads[i]);
    }
    return difference;
  }
}

std::string PlaceText(const AnswerPoint& point, bool tokenMode) {
  std::string text;
  if (tokenMode) text = "token " + std::to_string(point.token) + ", ";
  return text + "line " + std::to_string(point.line) + ", column " + std::to_string(point.column);
}

}  // namespace

FirstDifference Locate(const std::string& first, const std::string& second,
                       const CompareOptions& options) {
  AnswerFile firstFile(first);
  AnswerFile secondFile(second);
  if (!firstFile.IsOpen() || !secondFile.IsOpen()) return Unreadable(options.mode);
  const auto buffers = std::make_unique_for_overwrite<unsigned char[]>(2 * kBlockSize);
  TrackedCursor cursors[2] = {TrackedCursor(firstFile, buffers.get()),
                              TrackedCursor(secondFile, buffers.get() + kBlockSize)};
  switch (options.mode) {
    case CompareMode::kIgnoreSpaces: return LocateIgnoringBlanks(cursors);
    case CompareMode::kNumbers: return LocateNumbers(cursors, options);
    case CompareMode::kExact: break;
  }
  return LocateExactly(cursors);
}

std::string DescribeFirstDifference(const FirstDifference& difference, const std::string& firstName,
                                    const std::string& secondName) {
  const std::string* names[2] = {&firstName, &secondName};
  const bool tokenMode = difference.mode != CompareMode::kExact;
  switch (difference.kind) {
    case FirstDifference::Kind::kNone: return "no difference: the answers agree";
    case FirstDifference::Kind::kUnreadable:
      return "first difference: unknown, the answers cannot be read";
    case FirstDifference::Kind::kDiffer: {
      const AnswerPoint& one = difference.at[0];
      const AnswerPoint& two = difference.at[1];
      std::string text = "first difference: " + PlaceText(one, tokenMode);
      if (one.line != two.line || one.column != two.column || one.token != two.token) {
        text += " (" + secondName + ": " + PlaceText(two, tokenMode) + ")";
      }
      return text + ": " + firstName + " has " + difference.piece[0] + ", " + secondName + " has " +
             difference.piece[1];
    }
    case FirstDifference::Kind::kEnds: break;
  }
  const int shorter = difference.shorter;
  const int longer = 1 - shorter;
  const AnswerPoint& place = difference.at[longer];
  if (tokenMode) {
    return "first difference: " + *names[shorter] + " ends after " +
           std::to_string(difference.length) + (difference.length == 1 ? " token; " : " tokens; ") +
           *names[longer] + " goes on with token " + std::to_string(place.token) + " at line " +
           std::to_string(place.line) + ", column " + std::to_string(place.column) + ": " +
           difference.piece[longer];
  }
  return "first difference: " + *names[shorter] + " ends at line " + std::to_string(place.line) +
         ", column " + std::to_string(place.column) + ", after " +
         std::to_string(difference.length) + (difference.length == 1 ? " byte; " : " bytes; ") +
         *names[longer] + " has " + difference.piece[longer];
}

}  // namespace vesk
