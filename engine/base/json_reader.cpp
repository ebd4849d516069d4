/*
 * Parses JSON by recursive descent over one string view. Document reads a single value; Value
 * picks the reader by its first character, and Object and Array call Value again for what they
 * hold. They all advance the shared position at_ and return false on failure, which ends the whole
 * parse. Numbers are checked for shape but kept as text, and converted only when AsInt, AsUint or
 * AsDouble asks, so that large integers lose no digits.
 */
#include "engine/base/json_reader.h"

#include <charconv>

namespace vesk {
namespace {

// The outermost value has depth 0, so a value inside 64 arrays is read and one inside 65 is
// refused. The limit bounds the recursion, and with it the stack.
constexpr int kMaxDepth = 64;

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<JsonValue> Document(std::string& error) {
    JsonValue value;
    SkipBlanks();
    if (Value(value, 0)) {
      SkipBlanks();
      if (at_ == text_.size()) return value;
      Fail("text after the value");
    }
    // at_ counts bytes from 0 and is where reading stopped, which may be just past the byte at
    // fault.
    error = error_ + " at byte " + std::to_string(at_);
    return std::nullopt;
  }

 private:
  // The first message stays, since it is the closest to the cause: a bad hex digit in the second
  // half of a surrogate pair is reported as such, not as a lone surrogate.
  bool Fail(const char* what) {
    if (error_.empty()) error_ = what;
    return false;
  }
  void SkipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool Take(char c) {
    if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
    return false;
  }
  bool Word(std::string_view word) {
    // substr clips at the end of the text, so a cut-off "tru" simply compares unequal. Only the
    // prefix is checked: the "x" of "truex" is left for the caller to refuse.
    if (text_.substr(at_, word.size()) != word) return Fail("an unknown word");
    at_ += word.size();
    return true;
  }

  bool Value(JsonValue& value, int depth) {
    if (depth > kMaxDepth) return Fail("nesting too deep");
    if (at_ >= text_.size()) return Fail("the text ends early");
    switch (text_[at_]) {
      case '{': return Object(value, depth);
      case '[': return Array(value, depth);
      case '"': value.kind = JsonValue::Kind::kString; return String(value.text);
      case 't':
        value.kind = JsonValue::Kind::kBool;
        value.boolean = true;
        return Word("true");
      case 'f': value.kind = JsonValue::Kind::kBool; return Word("false");
      case 'n': value.kind = JsonValue::Kind::kNull; return Word("null");
      default: return Number(value);
    }
  }

  bool Object(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::kObject;
    ++at_;
    SkipBlanks();
    if (Take('}')) return true;
    for (;;) {
      SkipBlanks();
      std::string key;
      // Also refuses a trailing comma: after the comma in {"a":1,} a quote must follow.
      if (at_ >= text_.size() || text_[at_] != '"') return Fail("a member name is missing");
      if (!String(key)) return false;
      SkipBlanks();
      if (!Take(':')) return Fail("a colon is missing");
      SkipBlanks();
      JsonValue member;
      if (!Value(member, depth + 1)) return false;
      value.members.push_back({std::move(key), std::move(member)});
      SkipBlanks();
      if (Take('}')) return true;
      if (!Take(',')) return Fail("a comma or a closing brace is missing");
    }
  }

  bool Array(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::kArray;
    ++at_;
    SkipBlanks();
    if (Take(']')) return true;
    for (;;) {
      SkipBlanks();
      JsonValue item;
      if (!Value(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
      SkipBlanks();
      if (Take(']')) return true;
      if (!Take(',')) return Fail("a comma or a closing bracket is missing");
    }
  }

  bool Hex4(std::uint32_t& code) {
    if (at_ + 4 > text_.size()) return Fail("a \\u escape ends early");
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      // Each digit shifts the earlier ones up four bits: 00e9 gives 0xE, then 0xE9.
      code <<= 4;
      if (c >= '0' && c <= '9')
        code |= c - '0';
      else if (c >= 'a' && c <= 'f')
        code |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        code |= c - 'A' + 10;
      else
        return Fail("a \\u escape is not hexadecimal");
    }
    return true;
  }

  // Six payload bits go into each byte after the first: 0xE9 becomes 0xC0 | 3 = 0xC3, then 0x80 |
  // 0x29 = 0xA9.
  static void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool String(std::string& out) {
    ++at_;  // the opening quote
    for (;;) {
      if (at_ >= text_.size()) return Fail("a string does not end");
      const char c = text_[at_++];
      if (c == '"') return true;
      // Without the cast, bytes of 0x80 and up would be negative where char is signed, and UTF-8
      // text would be refused here.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return Fail("a string does not end");
      switch (text_[at_++]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t code = 0;
          if (!Hex4(code)) return false;
          if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!Take('\\') || !Take('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF)
              return Fail("a lone surrogate");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return Fail("a lone surrogate");
          }
          AppendUtf8(out, code);
          break;
        }
        default: return Fail("an unknown escape");
      }
    }
  }

  bool Number(JsonValue& value) {
    const std::size_t start = at_;
    const auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > from;
    };
    Take('-');
    // A leading zero ends the whole part, so in 012 the 12 is left over and refused by the caller.
    if (Take('0')) {
    } else if (!digits()) {
      return Fail("not a value");
    }
    if (Take('.') && !digits()) return Fail("a number ends in its fraction");
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      if (!digits()) return Fail("a number ends in its exponent");
    }
    value.kind = JsonValue::Kind::kNumber;
    value.text = std::string(text_.substr(start, at_ - start));
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
};

// The whole text must be used up: 1.5 stops at the point and gives nothing. A value out of Int's
// range gives nothing either, nor does -1 read as unsigned, since from_chars takes no minus sign
// there.
template <typename Int>
std::optional<Int> WholeNumber(const JsonValue& value) {
  if (value.kind != JsonValue::Kind::kNumber) return std::nullopt;
  Int number = 0;
  const char* end = value.text.data() + value.text.size();
  const auto [stop, error] = std::from_chars(value.text.data(), end, number);
  if (error != std::errc() || stop != end) return std::nullopt;
  return number;
}

}  // namespace

const JsonValue* JsonValue::Find(std::string_view key) const {
  const JsonValue* found = nullptr;
  if (kind != Kind::kObject) return nullptr;
  for (const auto& [name, value] : members) {
    // No break here, so that a later member of the same name wins. The pointer leads into members
    // and is good only while they stay unchanged.
    if (name == key) found = &value;
  }
  return found;
}

std::optional<std::int64_t> JsonValue::AsInt() const { return WholeNumber<std::int64_t>(*this); }

std::optional<std::uint64_t> JsonValue::AsUint() const { return WholeNumber<std::uint64_t>(*this); }

std::optional<double> JsonValue::AsDouble() const {
  if (kind != Kind::kNumber) return std::nullopt;
  double number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // A number too large for a double, such as 1e999, gives nothing rather than infinity.
  if (error != std::errc() || stop != end) return std::nullopt;
  return number;
}

std::optional<JsonValue> ParseJson(std::string_view text, std::string& error) {
  return Parser(text).Document(error);
}

}  // namespace vesk
