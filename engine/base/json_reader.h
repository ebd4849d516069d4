// Reads JSON text (RFC 8259) into values, for the files the tool writes and
// reads back: strict, with no comments and no trailing commas, so that a
// truncated or damaged file is refused rather than half read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct JsonMember;

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  // A number as written (read with AsInt/AsUint/AsDouble), or a string's
  // decoded UTF-8 text.
  std::string text;
  std::vector<JsonValue> items;     // an array's
  std::vector<JsonMember> members;  // an object's, in order

  // The member named key of an object (the last, if repeated); null when
  // this is no object or has no such member.
  const JsonValue* Find(std::string_view key) const;
  // A whole number that fits, or nothing (also for 1.5, 1e3 or a string).
  std::optional<std::int64_t> AsInt() const;
  std::optional<std::uint64_t> AsUint() const;
  std::optional<double> AsDouble() const;
  bool IsString() const { return kind == Kind::kString; }
};

// A member of an object. Not a std::pair: a pair may not be made of a type
// still being defined, which GCC lets pass and clang refuses.
struct JsonMember {
  std::string name;
  JsonValue value;
};

// The one value text holds (blanks around it allowed), or nothing with
// error saying where it went wrong. Nesting deeper than 64 is refused.
std::optional<JsonValue> ParseJson(std::string_view text, std::string& error);

}  // namespace vesk
