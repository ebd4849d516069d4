/*
 * Builds JSON text in memory. JsonObjectWriter appends each member to one string, the key first
 * through Key and then the value, and Text only puts the braces around it, so it may be called at
 * any point. Keys and string values both go through JsonString, which copies valid UTF-8, escapes
 * what JSON requires and replaces bytes that are not UTF-8.
 */
#include "engine/base/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vesk {
namespace {

// The length of the valid UTF-8 sequence at s[at], or 0 when there is none.
std::size_t Utf8Length(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  // The smallest code that needs this many bytes; a lower one is an overlong form.
  std::uint32_t low = 0;
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, low = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, low = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, low = 0x10000;
  else
    return 0;
  if (at + length > s.size()) return 0;
  // Keeps the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for three and 0x07
  // for four.
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if (code < low || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

}  // namespace

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (std::size_t at = 0; at < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    const std::size_t length = Utf8Length(s, at);
    if (length == 0) {
      out += "\\ufffd";
      // Skips one byte only, so that a good character right after a bad byte is kept. A three-byte
      // character cut to two bytes thus gives two replacements.
      ++at;
      continue;
    }
    if (length > 1) {
      out.append(s.substr(at, length));
      at += length;
      continue;
    }
    ++at;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

void JsonObjectWriter::Key(std::string_view key) {
  // The comma goes before every member but the first, so none trails at the end.
  if (!members_.empty()) members_ += ",";
  members_ += "\n" + std::string(2 * (depth_ + 1), ' ') + JsonString(key) + ": ";
}

JsonObjectWriter& JsonObjectWriter::Add(std::string_view key, std::string_view value) {
  Key(key);
  members_ += JsonString(value);
  return *this;
}

JsonObjectWriter& JsonObjectWriter::Add(std::string_view key, bool value) {
  Key(key);
  members_ += value ? "true" : "false";
  return *this;
}

JsonObjectWriter& JsonObjectWriter::Add(std::string_view key, std::int64_t value) {
  Key(key);
  members_ += std::to_string(value);
  return *this;
}

JsonObjectWriter& JsonObjectWriter::Add(std::string_view key, std::uint64_t value) {
  Key(key);
  members_ += std::to_string(value);
  return *this;
}

JsonObjectWriter& JsonObjectWriter::Add(std::string_view key, double value) {
  if (!std::isfinite(value)) return AddNull(key);
  Key(key);
  // The shortest text that reads back as the same double.
  char text[32];
  // to_chars writes no terminator, so the text is taken up to end.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  std::string number(text, error == std::errc() ? end : text);
  // JSON has no "inf" and needs a digit before an exponent: to_chars gives
  // neither for a finite value, but "1e-06" style is fine as it is.
  members_ += number.empty() ? "0" : number;
  return *this;
}

JsonObjectWriter& JsonObjectWriter::Add(std::string_view key,
                                        const std::optional<std::uint64_t>& value) {
  return value ? Add(key, *value) : AddNull(key);
}

JsonObjectWriter& JsonObjectWriter::AddNull(std::string_view key) {
  Key(key);
  members_ += "null";
  return *this;
}

JsonObjectWriter& JsonObjectWriter::AddRaw(std::string_view key, std::string_view json) {
  Key(key);
  members_ += json;
  return *this;
}

std::string JsonObjectWriter::Text() const {
  if (members_.empty()) return "{}";
  // The closing brace is indented by depth_ levels and the members by one more: at depth 1, two
  // spaces and four.
  return "{" + members_ + "\n" + std::string(2 * depth_, ' ') + "}";
}

std::string JsonStringArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + JsonString(items[i]);
  return out + "]";
}

}  // namespace vesk
