// What kind of program a file is (a C or C++ source, a Python script, a
// source of another row of the language table, or a program to run as it
// is), and finding the commands that turn each into a program that runs:
// the compilers and interpreters on PATH.
#pragma once

#include <string>
#include <string_view>

#include "engine/setup/languages.h"
#include "engine/trial/job_programs.h"  // ProgramKind

namespace vesk {

// What a program's name says it is, by its extension (ActiveLanguages).
ProgramKind KindOfProgram(std::string_view name);

// The row of the language table a program's name is of, by its extension.
const Language& LanguageOfProgram(std::string_view name);

// What to tell the user of a tool that is not on PATH: "g++ is not
// installed (apt-get install g++)"; the package named when it is not the
// tool's name ("javac is not installed (apt-get install default-jdk-headless)").
std::string InstallHint(const std::string& tool, const std::string& package = {});

// The absolute path of an executable file named name in a folder of $PATH
// (or of /usr/bin:/bin when PATH is not set); empty when there is none.
std::string FindOnPath(const std::string& name);

// The absolute path of the interpreter named: a bare name is looked up on
// PATH, a name with a "/" resolves against workingDirectory and must be an
// executable regular file. Empty when there is none, with problem saying why
// ("python3 is not installed (apt-get install python3)" for the default,
// "the interpreter NAME is not found on PATH", "... is not executable").
std::string FindInterpreter(const std::string& name, const std::string& workingDirectory,
                            std::string& problem);

}  // namespace vesk
