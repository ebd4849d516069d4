/*
 * Splits both transcripts into lines held in memory, walks them in step to the first mismatch, and
 * words that place as a sentence.
 */
#include "engine/trial/conversation_difference.h"

#include <algorithm>
#include <vector>

#include "engine/base/whole_files.h"

namespace vesk {
namespace {

// Reads a transcript's lines; false when it cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  std::string text;
  if (!ReadWholeFile(path, text)) return false;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    // A last line without a line end still counts, and start then passes the size and ends the
    // loop; "a\nb" and "a\nb\n" both give two lines, so they compare as equal.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string FirstConversationDifference(const std::string& transcript1,
                                        const std::string& transcript2) {
  std::vector<std::string> lines[2];
  if (!ReadLines(transcript1, lines[0]) || !ReadLines(transcript2, lines[1])) return {};
  const std::size_t common = std::min(lines[0].size(), lines[1].size());
  std::size_t line = 0;
  while (line < common && lines[0][line] == lines[1][line]) ++line;
  if (line == common && lines[0].size() == lines[1].size()) return {};
  const auto said = [&](int k) {
    return line < lines[k].size() ? "\"" + lines[k][line] + "\"" : std::string("ended");
  };
  return "the conversations first differ at line " + std::to_string(line + 1) + ": program 1's " +
         said(0) + ", program 2's " + said(1);
}

}  // namespace vesk
