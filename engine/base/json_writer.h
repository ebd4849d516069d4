// JSON text for files other programs read: one object written member by
// member, strings escaped so that any bytes a user's names hold come out as
// valid JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// s as a JSON string, quotes included. Control characters, quotes and
// backslashes are escaped; bytes that are not valid UTF-8 become U+FFFD, so
// that the text stays valid whatever a file name holds.
std::string JsonString(std::string_view s);

// Builds one JSON object (or a nested one) member by member, in the order
// added, with two spaces of indent a level.
class JsonObjectWriter {
 public:
  explicit JsonObjectWriter(int depth = 0) : depth_(depth) {}

  JsonObjectWriter& Add(std::string_view key, std::string_view value);
  JsonObjectWriter& Add(std::string_view key, const char* value) {
    return Add(key, std::string_view(value));
  }
  JsonObjectWriter& Add(std::string_view key, bool value);
  JsonObjectWriter& Add(std::string_view key, std::int64_t value);
  JsonObjectWriter& Add(std::string_view key, std::uint64_t value);
  JsonObjectWriter& Add(std::string_view key, std::int32_t value) {
    return Add(key, static_cast<std::int64_t>(value));
  }
  // A finite number; a NaN or an infinity is written as null.
  JsonObjectWriter& Add(std::string_view key, double value);
  // null when empty.
  JsonObjectWriter& Add(std::string_view key, const std::optional<std::uint64_t>& value);
  JsonObjectWriter& AddNull(std::string_view key);
  // A member whose value is JSON text already (an object from a writer one
  // level deeper, or an array from JsonArray).
  JsonObjectWriter& AddRaw(std::string_view key, std::string_view json);

  // The object's text, without a final newline.
  std::string Text() const;

 private:
  void Key(std::string_view key);

  int depth_;
  std::string members_;
};

// A JSON array of strings, on one line.
std::string JsonStringArray(const std::vector<std::string>& items);

}  // namespace vesk
