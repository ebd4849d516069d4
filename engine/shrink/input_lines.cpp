#include "engine/shrink/input_lines.h"

#include <charconv>

namespace vesk {
namespace {

Line ParseLine(const std::string& text, bool ended) {
  Line line;
  line.ended = ended;
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  line.lead = text.substr(0, at);
  bool separatorSeen = false;
  while (at < text.size()) {
    std::size_t end = at;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    line.tokens.push_back(text.substr(at, end - at));
    std::size_t next = end;
    while (next < text.size() && IsBlank(text[next])) ++next;
    if (next == text.size()) {
      line.trail = text.substr(end);
    } else if (!separatorSeen) {
      line.separator = text.substr(end, next - end);
      separatorSeen = true;
    }
    at = next;
  }
  return line;
}

}  // namespace

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<Line> ParseLines(const std::string& text) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      lines.push_back(ParseLine(text.substr(at), false));
      break;
    }
    lines.push_back(ParseLine(text.substr(at, end - at), true));
    at = end + 1;
  }
  return lines;
}

void Render(const Line& line, std::string& out) {
  out += line.lead;
  for (std::size_t i = 0; i < line.tokens.size(); ++i) {
    if (i > 0) out += line.separator;
    out += line.tokens[i];
  }
  out += line.trail;
  if (line.ended) out += '\n';
}

std::optional<std::int64_t> IntegerValue(const std::string& token) {
  std::int64_t value = 0;
  const char* end = token.data() + token.size();
  const auto [stop, error] = std::from_chars(token.data(), end, value);
  if (token.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

bool LooksNumeric(const std::string& token) {
  return token.find_first_not_of("0123456789+-.eE") == std::string::npos &&
         token.find_first_of("0123456789") != std::string::npos;
}

}  // namespace vesk
