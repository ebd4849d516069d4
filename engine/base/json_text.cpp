#include "engine/base/json_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vesk {
namespace {

constexpr int kMaxDepth = 64;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of the valid UTF-8 sequence at s[at], or 0 when there is none.
std::size_t Utf8Length(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::uint32_t low = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, low = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, low = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, low = 0x10000;
  else
    return 0;
  if (at + length > s.size()) return 0;
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if (code < low || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

void AppendJson(std::string& out, const Json& value, int depth) {
  switch (value.type()) {
    case Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      for (auto member = value.begin(); member != value.end(); ++member) {
        out += member == value.begin() ? "\n" : ",\n";
        out.append(2 * (depth + 1), ' ');
        out += JsonString(member.key());
        out += ": ";
        AppendJson(out, member.value(), depth + 1);
      }
      out += '\n';
      out.append(2 * depth, ' ');
      out += '}';
      return;
    }
    case Json::value_t::array:
      out += '[';
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out += ", ";
        AppendJson(out, value[i], depth);
      }
      out += ']';
      return;
    case Json::value_t::string: out += JsonString(value.get_ref<const std::string&>()); return;
    case Json::value_t::number_float: {
      // The library's own form differs (3.0, 0.0001 where this gives 3,
      // 1e-04): reports keep the form they always had.
      const double number = value.get<double>();
      char text[32];
      const auto [end, error] = std::to_chars(text, text + sizeof text, number);
      if (!std::isfinite(number) || error != std::errc())
        out += "null";
      else
        out.append(text, end);
      return;
    }
    default: out += value.dump();  // null, true, false, whole numbers
  }
}

}  // namespace

std::optional<Json> ParseJson(std::string_view text, std::string& error) {
  // The library skips a byte order mark; none of the tool's files has one.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    error = "a byte order mark at byte 0";
    return std::nullopt;
  }
  // The depth the library passes is how many arrays and objects hold the
  // value: 0 for the document itself.
  bool tooDeep = false;
  const auto depthLimit = [&](int depth, Json::parse_event_t event, Json&) {
    if (event != Json::parse_event_t::key && event != Json::parse_event_t::object_end &&
        event != Json::parse_event_t::array_end && depth > kMaxDepth)
      tooDeep = true;
    // Once too deep, nothing more is kept: the text is refused anyway.
    return !tooDeep;
  };
  try {
    Json value = Json::parse(text.begin(), text.end(), depthLimit);
    if (!tooDeep) return value;
    error = "nesting deeper than " + std::to_string(kMaxDepth);
  } catch (const Json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 5: ...":
    // the library's tag says nothing to a user.
    std::string_view what = e.what();
    if (const std::size_t tag = what.find("] "); what.starts_with("[json.") && tag != what.npos)
      what.remove_prefix(tag + 2);
    error = what;
  }
  return std::nullopt;
}

std::optional<std::int64_t> AsInt(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::uint64_t> AsUint(const Json& value) {
  // The library reads every whole number without a minus sign as unsigned,
  // so a signed one was written with a minus (-0 among them).
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  return std::nullopt;
}

std::optional<double> AsDouble(const Json& value) {
  if (value.is_number()) return value.get<double>();
  return std::nullopt;
}

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (std::size_t at = 0; at < s.size();) {
    // The library escapes a run of valid UTF-8; what is left is a byte
    // outside any (U+FFFD, one for each such byte) or DEL, which it keeps
    // as it is.
    std::size_t end = at;
    for (std::size_t length; end < s.size() && s[end] != '\x7f' && (length = Utf8Length(s, end));)
      end += length;
    if (end == at) {
      out += s[at] == '\x7f' ? "\\u007f" : "\\ufffd";
      ++at;
      continue;
    }
    const std::string quoted = Json(std::string(s.substr(at, end - at))).dump();
    out.append(quoted, 1, quoted.size() - 2);
    at = end;
  }
  return out + "\"";
}

std::string JsonText(const Json& value) {
  std::string out;
  AppendJson(out, value, 0);
  return out;
}

}  // namespace vesk
