// A command line as a shell reads its words, and back: the programs of a job
// are named by a command (the program, then its arguments), split here
// without the shell being run.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The words of text, split as a POSIX shell splits a simple command, with
// nothing expanded: blanks (spaces, tabs, line ends) separate words; a
// backslash outside quotes keeps the next character as it is (a backslash
// before a line end joins the lines); single quotes keep everything up to
// the next single quote; in double quotes a backslash keeps only `"`, `\`,
// `$`, a backquote or a line end, and stays before anything else. Quotes
// next to other characters are one word with them ("a"'b'c is abc), and
// empty quotes make an empty word. Nothing is when a quote is not closed or
// the text ends in a lone backslash.
std::optional<std::vector<std::string>> SplitCommandWords(const std::string& text);

// word as a shell reads it back as one word: as it is when nothing in it is
// special, in single quotes otherwise.
std::string QuotedWord(const std::string& word);

// The words as one command line that SplitCommandWords splits into them.
std::string JoinedCommand(const std::vector<std::string>& words);

}  // namespace vesk
