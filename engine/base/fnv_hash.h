// A 64-bit FNV-1a hash, fed in pieces: a cheap, stable digest for telling
// files and settings apart (a job's programs in its report, the compile
// cache's keys and entries), not for secrets or for anyone who would forge
// a match.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

class Fnv1a {
 public:
  Fnv1a& Add(std::string_view bytes) {
    for (const unsigned char byte : bytes) Mix(byte);
    return *this;
  }
  // A value no byte has (256), put between pieces to tell them apart
  // without their lengths: "ab", a separator, "c" does not hash as "a", a
  // separator, "bc".
  Fnv1a& AddSeparator() {
    Mix(0x100);
    return *this;
  }
  // A piece of its own, told apart from the next one: "ab" then "c" does
  // not hash as "a" then "bc".
  Fnv1a& AddPiece(std::string_view bytes) {
    return Add(std::to_string(bytes.size())).Add(":").Add(bytes);
  }

  std::uint64_t Value() const { return hash_; }
  // 16 lower-case hex digits.
  std::string Hex() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15, shift = 0; i >= 0; --i, shift += 4) text[i] = kDigits[(hash_ >> shift) & 15];
    return text;
  }

 private:
  void Mix(std::uint64_t value) {
    hash_ ^= value;
    hash_ *= 1099511628211ull;
  }

  std::uint64_t hash_ = 14695981039346656037ull;
};

}  // namespace vesk
