/*
 * Splits a command line into words by shell-like quoting rules, and quotes words so that they can
 * be joined into one line again. Nothing is expanded: a dollar sign or an asterisk is an ordinary
 * character. Splitting what JoinedCommand returns gives the same words back.
 */
#include "engine/base/command_words.h"

#include <algorithm>
#include <string_view>

namespace vesk {

std::optional<std::vector<std::string>> SplitCommandWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // A word is begun by any character that is not a blank, quotes included,
  // so that '' is a word (empty) and blanks alone are none.
  bool inWord = false;
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else if (c == '\\') {
      // A backslash with nothing after it makes the whole text invalid, as an unclosed quote does.
      if (++i == size) return std::nullopt;
      // A backslash and a line end join two lines: neither is kept.
      if (text[i] != '\n') {
        word += text[i];
        inWord = true;
      }
    } else if (c == '\'') {
      const std::size_t close = text.find('\'', i + 1);
      if (close == std::string::npos) return std::nullopt;
      // Between single quotes each character is kept as it is, backslashes included.
      word.append(text, i + 1, close - i - 1);
      i = close;
      inWord = true;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i == size) return std::nullopt;
        if (text[i] == '"') break;
        // Inside double quotes a backslash escapes only these characters; before any other, such
        // as the letter n, it is kept as well.
        if (text[i] == '\\' && i + 1 < size &&
            std::string_view("\"\\$`\n").find(text[i + 1]) != std::string_view::npos) {
          if (text[++i] != '\n') word += text[i];
        } else {
          word += text[i];
        }
      }
      inWord = true;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::string QuotedWord(const std::string& word) {
  // An empty word is not plain: it must become '' or it would vanish from the joined line.
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-_./=:,+@%").find(c) != std::string_view::npos;
  });
  if (plain) return word;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
  // added and the quoting reopened: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string JoinedCommand(const std::vector<std::string>& words) {
  std::string command;
  for (std::size_t i = 0; i < words.size(); ++i) command += (i ? " " : "") + QuotedWord(words[i]);
  return command;
}

}  // namespace vesk
