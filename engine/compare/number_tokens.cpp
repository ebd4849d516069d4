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

}  // namespace

bool ReadsAsNumber(std::string_view token, double* value) {
  // The grammar is checked here: from_chars alone would also take "inf",
  // "nan" and a prefix of the token, and it refuses a leading "+".
  std::size_t at = 0;
  if (at < token.size() && (token[at] == '+' || token[at] == '-')) ++at;
  const std::size_t wholeStart = at;
  at = SkipDigits(token, at);
  std::size_t digits = at - wholeStart;
  if (at < token.size() && token[at] == '.') {
    const std::size_t fractionStart = ++at;
    at = SkipDigits(token, at);
    digits += at - fractionStart;
  }
  if (digits == 0) return false;
  if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
    ++at;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) ++at;
    const std::size_t exponentStart = at;
    at = SkipDigits(token, at);
    if (at == exponentStart) return false;
  }
  if (at != token.size()) return false;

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

bool NumbersAgree(double a, double b, double epsilon) {
  const double difference = std::fabs(a - b);
  return difference <= epsilon || difference <= epsilon * std::max(std::fabs(a), std::fabs(b));
}

}  // namespace vesk
