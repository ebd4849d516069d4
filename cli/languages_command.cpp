/*
 * Prints the active language table row by row, looking up each row's tools on PATH as it goes. The
 * table's problem is checked before anything is printed, so a failure leaves standard output
 * empty.
 */
#include "cli/languages_command.h"

#include <iostream>
#include <string>

#include "cli/exit_status.h"
#include "engine/setup/languages.h"
#include "engine/setup/source_kinds.h"

namespace vesk::cli {

namespace {

std::string Joined(const std::vector<std::string>& words, const char* between) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : between) + word;
  return line;
}

void PrintTool(const std::string& what, const std::string& tool, const std::string& package) {
  // An empty name means the row has no such tool, so no line is printed.
  if (tool.empty()) return;
  const std::string found = FindOnPath(tool);
  std::cout << "  " << what << ": " << (found.empty() ? "not found: " + InstallHint(tool, package) : found)
            << "\n";
}

}  // namespace

int LanguagesCommand() {
  if (const std::string& problem = ActiveLanguagesProblem(); !problem.empty()) {
    std::cerr << problem << std::endl;
    return kExitCannotRun;
  }
  const std::string file = UserLanguagesFile();
  if (!file.empty()) std::cout << "user file: " << file << "\n\n";
  for (const Language& row : ActiveLanguages().Rows()) {
    std::cout << row.name << " ("
              << (row.extensions.empty() ? "any other file" : Joined(row.extensions, " ")) << ")\n";
    if (!row.compile.empty())
      std::cout << "  compile: " << Joined(row.compile, " && ") << "\n"
                << "  flags: " << row.flags << "\n";
    std::cout << "  run: " << (row.run.empty() ? "the program itself" : row.run + " PROGRAM") << "\n";
    PrintTool("compiler", row.compile.empty() ? std::string() : row.Tool(), row.package);
    // The package belongs to the compiler when the row has one; only a row without a compile step
    // passes it on as the hint for its runner.
    PrintTool("runner", row.Runner(), row.compile.empty() ? row.package : std::string());
  }
  return 0;
}

}  // namespace vesk::cli
