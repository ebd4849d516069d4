/*
 * Splits text into lines of tokens and writes them back, so that tokens can be edited while the
 * blanks around them stay. Parsing keeps only the first gap between tokens, and rendering uses it
 * for every gap. A line with uneven gaps therefore changes: "a  b c" comes back as "a  b  c".
 */
#include "engine/shrink/input_lines.h"

#include <algorithm>
#include <charconv>

namespace vesk {
namespace {

// Reads the line text[from, to) into line.
void ParseLine(const std::string& text, std::size_t from, std::size_t to, bool ended, Line& line) {
  line.ended = ended;
  std::size_t at = from;
  while (at < to && IsBlank(text[at])) ++at;
  // A line of blanks alone ends up wholly in lead, with no tokens and an empty trail, so its
  // blanks are written once.
  line.lead.assign(text, from, at - from);
  bool separatorSeen = false;
  while (at < to) {
    std::size_t end = at;
    while (end < to && !IsBlank(text[end])) ++end;
    line.tokens.emplace_back(text, at, end - at);
    std::size_t next = end;
    while (next < to && IsBlank(text[next])) ++next;
    if (next == to) {
      line.trail.assign(text, end, to - end);
    } else if (!separatorSeen) {
      line.separator.assign(text, end, next - end);
      separatorSeen = true;
    }
    at = next;
  }
}

}  // namespace

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<Line> ParseLines(const std::string& text) {
  std::vector<Line> lines;
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t at = 0;
  // A final '\n' opens no further line: "a\n" gives one ended line, "a\n\n" two, and empty text
  // none.
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const bool ended = end != std::string::npos;
    ParseLine(text, at, ended ? end : text.size(), ended, lines.emplace_back());
    if (!ended) break;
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
  // Requiring stop == end refuses "12x"; from_chars itself refuses "+5" and values beyond 64 bits,
  // while "007" is read as 7.
  if (token.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

bool LooksNumeric(const std::string& token) {
  // Only the characters are checked, not their order: "1-2" and "e5" pass, while "-" and "e" fail
  // for want of a digit.
  return token.find_first_not_of("0123456789+-.eE") == std::string::npos &&
         token.find_first_of("0123456789") != std::string::npos;
}

}  // namespace vesk
