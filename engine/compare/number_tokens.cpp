#include "engine/compare/number_tokens.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace vesk {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The index just past the digits that start at `at`.
std::size_t SkipDigits(std::string_view text, std::size_t at) {
  while (at < text.size() && IsDigit(text[at])) ++at;
  return at;
}

// For a decimal number from_chars found out of the range of double: whether
// it is too close to zero rather than too large. Its decimal exponent, as in
// scientific notation, is far below zero then and far above it otherwise.
bool TooSmall(std::string_view number) {
  std::size_t at = (number[0] == '+' || number[0] == '-') ? 1 : 0;
  while (at < number.size() && number[at] == '0') ++at;
  long long scale = 0;  // the decimal exponent of the first nonzero digit
  if (at < number.size() && IsDigit(number[at])) {
    const std::size_t wholeStart = at;
    at = SkipDigits(number, at);
    scale = static_cast<long long>(at - wholeStart) - 1;
  } else {
    if (at < number.size() && number[at] == '.') ++at;
    const std::size_t zerosStart = at;
    while (at < number.size() && number[at] == '0') ++at;
    scale = -static_cast<long long>(at - zerosStart) - 1;
  }
  const std::size_t e = number.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::size_t digit = e + 1;
    const bool negative = number[digit] == '-';
    if (number[digit] == '+' || number[digit] == '-') ++digit;
    long long exponent = 0;
    // Capped: an exponent past a billion says all there is to say.
    for (; digit < number.size() && exponent < 1000000000; ++digit) {
      exponent = exponent * 10 + (number[digit] - '0');
    }
    scale += negative ? -exponent : exponent;
  }
  return scale < 0;
}

// A token that passed the grammar of a decimal number, in its parts.
struct DecimalParts {
  bool negative = false;
  std::string_view whole;     // the digits before the point (or all of them)
  std::string_view fraction;  // the digits after the point
  bool exponentNegative = false;
  std::string_view exponent;  // the exponent's digits; empty without one
};

// Splits token into its parts when it is a decimal number by the grammar
// ReadsAsNumber names.
bool SplitDecimal(std::string_view token, DecimalParts* parts) {
  std::size_t at = 0;
  if (at < token.size() && (token[at] == '+' || token[at] == '-')) {
    parts->negative = token[at] == '-';
    ++at;
  }
  const std::size_t wholeStart = at;
  at = SkipDigits(token, at);
  parts->whole = token.substr(wholeStart, at - wholeStart);
  if (at < token.size() && token[at] == '.') {
    const std::size_t fractionStart = ++at;
    at = SkipDigits(token, at);
    parts->fraction = token.substr(fractionStart, at - fractionStart);
  }
  if (parts->whole.empty() && parts->fraction.empty()) return false;
  if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
    ++at;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) {
      parts->exponentNegative = token[at] == '-';
      ++at;
    }
    const std::size_t exponentStart = at;
    at = SkipDigits(token, at);
    if (at == exponentStart) return false;
    parts->exponent = token.substr(exponentStart, at - exponentStart);
  }
  return at == token.size();
}

// The digits of a decimal number, the whole part's and then the fraction's,
// as one run with the point taken out, and where its significant ones are.
class Significand {
 public:
  explicit Significand(const DecimalParts& parts) : whole_(parts.whole), fraction_(parts.fraction) {
    const std::size_t size = whole_.size() + fraction_.size();
    first_ = 0;
    while (first_ < size && At(first_) == '0') ++first_;
    last_ = size;
    while (last_ > first_ && At(last_ - 1) == '0') --last_;
  }

  char At(std::size_t index) const {
    return index < whole_.size() ? whole_[index] : fraction_[index - whole_.size()];
  }
  bool IsZero() const { return first_ == last_; }
  std::size_t First() const { return first_; }
  // How many significant digits: from the first nonzero one to the last.
  std::size_t Count() const { return last_ - first_; }
  // The number is 0.DDD... (the significant digits) times ten to the power
  // of Shift() plus the written exponent; Shift() is at most the token's
  // length away from zero.
  long long Shift() const {
    return static_cast<long long>(whole_.size()) - static_cast<long long>(first_);
  }

 private:
  std::string_view whole_;
  std::string_view fraction_;
  std::size_t first_ = 0;
  std::size_t last_ = 0;
};

// Whether the written exponent of x less that of y is exactly difference,
// however many digits the exponents have. The digits are taken from the most
// significant down, the difference so far multiplied by ten each time:
// once it is 2 or more away from zero it only grows (10v - 18 >= v), so it
// can be given up on long before it would overflow.
bool ExponentsDifferBy(const DecimalParts& x, const DecimalParts& y, long long difference) {
  constexpr long long kHopeless = 1LL << 40;  // far beyond any Shift() difference
  const std::string_view a = x.exponent;
  const std::string_view b = y.exponent;
  const std::size_t length = std::max(a.size(), b.size());
  const int signA = x.exponentNegative ? -1 : 1;
  const int signB = y.exponentNegative ? -1 : 1;
  long long value = 0;
  for (std::size_t place = length; place > 0; --place) {
    // The digit of each at this place, counted from the right (1: units).
    const int digitA = place <= a.size() ? a[a.size() - place] - '0' : 0;
    const int digitB = place <= b.size() ? b[b.size() - place] - '0' : 0;
    value = value * 10 + signA * digitA - signB * digitB;
    if (value > kHopeless || value < -kHopeless) return false;
  }
  return value == difference;
}

// Whether two decimal numbers have the same value, exactly: the same sign
// (but for zero), the same significant digits and the same power of ten.
bool SameValue(const DecimalParts& x, const DecimalParts& y) {
  const Significand a(x);
  const Significand b(y);
  if (a.IsZero() || b.IsZero()) return a.IsZero() && b.IsZero();
  if (x.negative != y.negative || a.Count() != b.Count()) return false;
  for (std::size_t i = 0; i < a.Count(); ++i) {
    if (a.At(a.First() + i) != b.At(b.First() + i)) return false;
  }
  // Shift(x) + exponent(x) == Shift(y) + exponent(y).
  return ExponentsDifferBy(x, y, b.Shift() - a.Shift());
}

// Optional sign, then "nan" in any case.
bool IsNan(std::string_view token) {
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
  if (token.size() != 3) return false;
  const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return lower(token[0]) == 'n' && lower(token[1]) == 'a' && lower(token[2]) == 'n';
}

// The double nearest to a token that passed the grammar; false when it is
// too large for one.
bool ToDouble(std::string_view token, double* value) {
  // from_chars refuses a leading "+" (and, but for the grammar checked
  // before, would take "inf", "nan" and a prefix of the token).
  const std::size_t from = token[0] == '+' ? 1 : 0;
  const char* end = token.data() + token.size();
  const auto [stop, error] =
      std::from_chars(token.data() + from, end, *value, std::chars_format::general);
  if (stop != end) return false;
  if (error == std::errc::result_out_of_range && TooSmall(token)) {
    // Closer to zero than any double: zero it is, as near as double can say.
    *value = token[0] == '-' ? -0.0 : 0.0;
    return true;
  }
  return error == std::errc();
}

}  // namespace

bool ReadsAsNumber(std::string_view token, double* value) {
  DecimalParts parts;
  return SplitDecimal(token, &parts) && ToDouble(token, value);
}

bool NumbersAgree(double a, double b, NumberTolerance tolerance, double epsilon) {
  const double difference = std::fabs(a - b);
  switch (tolerance) {
    case NumberTolerance::kAbsolute: return difference <= epsilon;
    case NumberTolerance::kRelative: return difference <= epsilon * std::fabs(a);
    case NumberTolerance::kAbsoluteOrRelative: break;
  }
  return difference <= epsilon || difference <= epsilon * std::max(std::fabs(a), std::fabs(b));
}

bool NumberTokensAgree(std::string_view first, std::string_view second,
                       const CompareOptions& options) {
  if (first == second) return true;
  const bool firstNan = IsNan(first);
  const bool secondNan = IsNan(second);
  if (firstNan || secondNan) return firstNan && secondNan;
  DecimalParts x, y;
  if (!SplitDecimal(first, &x) || !SplitDecimal(second, &y)) return false;
  if (SameValue(x, y)) return true;
  // Values that differ, however little, differ with no tolerance; doubles
  // would have rounded them together past their 16th digit.
  if (!(options.epsilon > 0)) return false;
  double a, b;
  return ToDouble(first, &a) && ToDouble(second, &b) &&
         NumbersAgree(a, b, options.tolerance, options.epsilon);
}

}  // namespace vesk
