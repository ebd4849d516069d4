// The user's file of languages (TOML): rows added to the table, or rows of
// it changed. One table a language, named as `vesk languages` names it:
//
//   [Ruby]
//   extensions = [".rb"]
//   run = "ruby"
//
//   ["C++"]
//   flags = "-O2 -std=gnu++17"
//
// Keys: extensions (a list), compile (a command, or a list of them run in
// turn), flags, output, environment (a list of NAME=value), version, run,
// start (a list of arguments), package; see Language for each. A key given
// replaces the row's; a row changed in how it compiles or runs (any key but
// extensions and package) is compiled and run by its commands from then on,
// even C, C++ and Python, whose rows otherwise keep the tool's own handling
// (and the job's --cxx-flags, --c-flags and --python).
#pragma once

#include <string>

#include "engine/setup/languages.h"

namespace vesk {

// Applies the file at path to table. Empty when that went well or there is
// no such file; otherwise "Error:PATH:LINE: what is wrong", the table as it
// was.
std::string ApplyLanguagesFile(const std::string& path, LanguageTable& table);

// The same for the file's text, path naming it in the message.
std::string ApplyLanguagesText(std::string_view text, const std::string& path,
                               LanguageTable& table);

}  // namespace vesk
