// JSON text (RFC 8259) of the files the tool writes and reads back, held as
// nlohmann::ordered_json values. Read strictly, so that a truncated or
// damaged file is refused rather than half read; written in one layout, so
// that a report's bytes do not change with the library's.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// Members keep the order they were added or read in.
using Json = nlohmann::ordered_json;

// The one value text holds (blanks around it allowed), or nothing with
// error saying where it went wrong. Refused besides what RFC 8259 refuses:
// a byte order mark, nesting deeper than 64, a number past a double's range
// and, in strings, bytes that are not UTF-8. A name given twice in an
// object keeps its last value.
std::optional<Json> ParseJson(std::string_view text, std::string& error);

// A whole number that fits, or nothing (also for 1.5, 1e3, a string or no
// number at all; -0 is no unsigned number).
std::optional<std::int64_t> AsInt(const Json& value);
std::optional<std::uint64_t> AsUint(const Json& value);
// Any number, or nothing.
std::optional<double> AsDouble(const Json& value);

// s as a JSON string, quotes included. Control characters (and DEL),
// quotes and backslashes are escaped; each byte that is not part of valid
// UTF-8 becomes \ufffd, so that the text stays valid whatever a file name
// holds.
std::string JsonString(std::string_view s);

// value as text, without a final newline: an object's members one a line,
// in order, two spaces of indent a level ("{}" when it has none); an array
// on one line, its items apart by ", "; a double in the shortest form
// that reads back as the same double (std::to_chars: 2.5, 3, 1e-06), a NaN
// or an infinity as null.
std::string JsonText(const Json& value);

}  // namespace vesk
