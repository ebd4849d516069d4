// vesk: the terminal front end of Vesk Compare.
#include <iostream>

#include "cli/compare_command.h"
#include "cli/interrupts.h"
#include "cli/languages_command.h"
#include "cli/options.h"
#include "cli/report_command.h"
#include "cli/run_command.h"
#include "engine/base/random_source.h"
#include "engine/base/standard_descriptors.h"

int main(int argc, char** argv) {
  // First of all, so that none of vesk's own descriptors can become one of
  // the standard three.
  vesk::EnsureStandardDescriptors();
  using namespace vesk::cli;
  const CommandLine line = ParseCommandLine(argc, argv, std::cout, std::cerr);
  switch (line.command) {
    case Command::kRun:
      // Before any thread starts, so that every thread inherits the mask.
      BlockInterruptSignals();
      vesk::ProgramRandom().SeedFromClock();
      return RunCommand(line.run);
    case Command::kCompare:
      return CompareCommand(line.compare);
    case Command::kReport:
      return ReportCommand(line.report);
    case Command::kLanguages:
      return LanguagesCommand();
    case Command::kExit:
      break;
  }
  return line.exitStatus;
}
