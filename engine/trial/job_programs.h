// The programs of one job, as one table by role: what the user named, what
// kind of program it is, its copy in the scratch directory and what runs it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/process/child_environment.h"
#include "engine/trial/role.h"

namespace vesk {

// What a program's name says it is, by its extension (see KindOfProgram).
enum class ProgramKind {
  kExecutable,  // anything else: run as it is
  kCxx,         // .cpp, .cc, .cxx
  kC,           // .c
  kPython,      // .py
  kLanguage,    // another row of the language table, set up by its commands
};

// The exit status a sanitized program (ProgramSlot::sanitizerLog) ends with
// when its sanitizer reports: given to the sanitizers' runtimes as their
// exitcode, and rare among the statuses programs choose for themselves.
inline constexpr int kSanitizerExitStatus = 86;

// One program of a job. Job setup fills it step by step: the name and kind
// from the options, the copy when the scratch directory is made, the
// interpreter and environment once the sources are set up; a lane's trial
// setup has the copy as its children reach it.
struct ProgramSlot {
  // As the user named it, without its arguments (a path; a relative one resolves against the job's
  // working directory); empty in a record filled by hand.
  std::string named;
  ProgramKind kind = ProgramKind::kExecutable;
  // The copy that runs: relative to the working directory, like the names
  // the user typed (scratch directory + "/1.exe", or a script's own name in
  // a folder of its role's: "/prog1/sol.py"), or whole; empty when the job
  // has no such program.
  std::string copy;
  // The arguments the user gave it after its name (see SplitProgramCommand),
  // as they are: the generator's drawn words are drawn by each trial.
  std::vector<std::string> arguments;
  // What runs the copy: empty to run it as it is, or an interpreter (and its
  // arguments) that is given the copy's path.
  std::vector<std::string> interpreter;
  // The environment its children start in: the tool's own unless it needs
  // more (a script's module path, say). Made once a job; a start only passes
  // its block on.
  ChildEnvironment environment;
  // A C or C++ source built with the sanitizers: where their runtimes write
  // a report (an absolute prefix; each run's file is the prefix, ".", its
  // pid), the report ending the run with kSanitizerExitStatus. Empty: not
  // sanitized.
  std::string sanitizerLog;

  // Its command line: the interpreter, then the copy (argv[0] resolves from
  // the folder the child runs in), then its arguments.
  std::vector<std::string> Command() const {
    std::vector<std::string> argv = interpreter;
    argv.push_back(copy);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
  }
};

// How job setup names and copies the program of one role, and how the
// reports name its costs.
struct ProgramRoleNames {
  Role role;
  const char* who;           // as messages name it: "the generator", "program 2"
  const char* copyName;      // its copy in the scratch directory: "Gen.exe"
  const char* scriptFolder;  // the folder of a script's copy there: "gen"
  // Its costs in the cost lines and the report file: "program1"; nullptr
  // for a program whose costs are not kept (CostSnapshot::Of has none).
  const char* costName;
};

// The roles a program can fill, in the order job setup copies, compiles and
// removes them (and the programs' digest reads them, and the reports list
// their costs).
inline constexpr ProgramRoleNames kProgramRoles[] = {
    {Role::kGenerator, "the generator", "Gen.exe", "gen", "generator"},
    {Role::kProgram1, "program 1", "1.exe", "prog1", "program1"},
    {Role::kProgram2, "program 2", "2.exe", "prog2", "program2"},
    {Role::kChecker, "the checker", "Checker.exe", "checker", "checker"},
    {Role::kInteractor, "the interactor", "Interactor.exe", "interactor", nullptr},
    {Role::kValidator, "the validator", "Validator.exe", "validator", nullptr},
};

// The generator and the programs under test: every job has them (a job
// without one is refused); the judges are the job's choice.
inline bool EveryJobHas(Role role) {
  return role == Role::kGenerator || role == Role::kProgram1 || role == Role::kProgram2;
}

// Every program of a job, by role. A role the job has no program for (the
// comparison, a checker not chosen) has an empty slot.
class JobPrograms {
 public:
  ProgramSlot& operator[](Role role) { return slots_[static_cast<std::size_t>(role)]; }
  const ProgramSlot& operator[](Role role) const { return slots_[static_cast<std::size_t>(role)]; }

  // Whether the job has a program in role: one with a copy to run.
  bool Has(Role role) const { return !(*this)[role].copy.empty(); }
  // The command line of role's program (see ProgramSlot::Command).
  std::vector<std::string> Command(Role role) const { return (*this)[role].Command(); }

  // The roles the job has a program in, in kProgramRoles' order.
  std::vector<Role> Present() const {
    std::vector<Role> roles;
    for (const ProgramRoleNames& names : kProgramRoles) {
      if (Has(names.role)) roles.push_back(names.role);
    }
    return roles;
  }

 private:
  std::array<ProgramSlot, static_cast<std::size_t>(Role::kNone) + 1> slots_;
};

}  // namespace vesk
