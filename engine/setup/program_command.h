// A program's field as the user fills it: a command, the program (a path or
// a source, as a lone name names it) and then its arguments.
#pragma once

#include <string>
#include <vector>

namespace vesk {

struct ProgramCommand {
  std::string program;  // as named: relative to the working directory, or whole
  std::vector<std::string> arguments;
};

// The command text names: a text that names an existing file as a whole
// (spaces and quotes and all, from workingDirectory) is that program with no
// arguments; otherwise its words (SplitCommandWords), the first the program.
// A text that does not split (a quote left open) or has no words is the
// program's name as it is, for the job to find it missing as before.
// An argument that names an existing file from workingDirectory by a
// relative path is made whole, so that it reaches that file from whatever
// folder the program runs in (a lane's folder).
ProgramCommand SplitProgramCommand(const std::string& text, const std::string& workingDirectory);

}  // namespace vesk
