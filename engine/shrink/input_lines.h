// The line model of an input being shrunk: lines of blank-separated tokens,
// written back with the blanks they had.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// A blank inside a line (a line end is not one).
bool IsBlank(char c);

// A line of the input: its tokens, and the blanks around them to write it
// back as it was.
struct Line {
  std::string lead;  // blanks before the first token
  std::vector<std::string> tokens;
  std::string separator = " ";  // between tokens: the first the line had
  std::string trail;            // blanks after the last token ('\r' of a CRLF end among them)
  bool ended = true;            // followed by '\n'
};

// The lines of text; a last line without '\n' is one that is not ended.
std::vector<Line> ParseLines(const std::string& text);

// Appends the line as text, its '\n' included when it is ended.
void Render(const Line& line, std::string& out);

// The value of a token that is a whole decimal number and nothing else.
std::optional<std::int64_t> IntegerValue(const std::string& token);

// A number of any kind ("12", "-3", "2.5", "1e-9"): not a string to shorten,
// since a part of it is mostly no number of the same kind.
bool LooksNumeric(const std::string& token);

}  // namespace vesk
