#include "engine/setup/program_sources.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "engine/base/file_ops.h"
#include "engine/base/unique_fd.h"
#include "engine/base/whole_files.h"
#include "engine/job/job_record.h"
#include "engine/process/child_environment.h"
#include "engine/process/child_process.h"
#include "engine/process/group_guard.h"
#include "engine/setup/compile_cache.h"
#include "engine/setup/job_files.h"
#include "engine/setup/source_kinds.h"

namespace vesk {

namespace {

// One program of the job as setup sees it.
struct Program {
  const char* role;   // as messages name it: "program 2"
  ProgramSlot* slot;  // in the result: its name, its copy, what runs it
};

// A compiler at work on one program.
struct Compilation {
  const Program* program = nullptr;
  std::string compiler;  // its name, as messages give it
  std::string log;       // where its messages go, resolved
  std::string cacheEntry;  // where the result is cached; empty: not cached
  std::string rule;        // the compiler's dependencies, resolved; empty: none asked
  ChildHandle child;
  bool done = false;
  // A language compiled by its row's commands: the steps still to run once
  // this one ends well, what the last writes (renamed to the copy), the
  // folder of the program's own (removed afterwards) and the compilers'
  // settings.
  std::vector<std::vector<std::string>> steps;
  std::string produced;
  std::string folder;
  std::optional<ChildEnvironment> environment;
  SpawnOptions spawn;  // the step running now, the next ones' model
  UniqueFd logFd;      // open for the steps after the first
  std::string unstarted;  // a later step that could not start, and why
};

// The user's name as a compiler argument: never taken for an option.
std::string AsOperand(const std::string& name) {
  return !name.empty() && name[0] == '-' ? "./" + name : name;
}

// The setting that puts folder first on an interpreter's module path
// (variable, a list split at ":"), before what the tool's environment has
// there. Empty when folder cannot be one item of the list.
std::string ModulePathFirst(const char* variable, const std::string& folder) {
  if (folder.find(':') != std::string::npos) return {};
  std::string setting = std::string(variable) + "=" + folder;
  if (const char* theirs = std::getenv(variable); theirs != nullptr && theirs[0] != '\0')
    setting += std::string(":") + theirs;
  return setting;
}

// The folder a script's interpreter takes as the script's own: the one its
// real file is in, as Python takes it (links followed).
std::string ScriptFolder(const std::string& path) {
  char real[PATH_MAX];
  const std::string whole = ::realpath(path.c_str(), real) != nullptr ? real : AbsolutePath(path);
  const std::size_t slash = whole.rfind('/');
  return slash == 0 ? "/" : whole.substr(0, slash);
}

std::string HowItEnded(const std::string& compiler, const std::optional<ChildExit>& exit) {
  if (!exit) return compiler + " did not finish\n";
  if (exit->exited) return compiler + " exited with status " + std::to_string(exit->exitStatus) + "\n";
  return compiler + " was ended by signal " + std::to_string(exit->signal) + "\n";
}

// "Compiling program 2 (sol.cpp)...", naming every compilation still at
// work; empty when none is.
std::string CompilingNow(const std::vector<Compilation>& compilations) {
  std::string named;
  for (const Compilation& c : compilations) {
    if (c.done) continue;
    named += (named.empty() ? "" : ", ") + std::string(c.program->role) + " (" +
             c.program->slot->named + ")";
  }
  return named.empty() ? named : "Compiling " + named + "...";
}

// Waits until every compilation has ended, reaping each as it does, and
// tells progress which are still at work whenever that changes. False when
// stopFd became readable first; the compilers left are then ended.
bool WaitForAll(std::vector<Compilation>& compilations, int stopFd, GroupGuard* guard,
                const SetupProgress& progress) {
  const auto end = [&](Compilation& c) {
    if (guard != nullptr) guard->Forget(c.child.Pid());
    const std::optional<ChildExit>& exit = c.child.KillAndReap();
    // The next step of a language's compile starts once this one ended well.
    if (exit && exit->exited && exit->exitStatus == 0 && !c.steps.empty()) {
      c.spawn.argv = std::move(c.steps.front());
      c.steps.erase(c.steps.begin());
      if (c.environment) c.spawn.environment = c.environment->Block();
      const std::string tool = c.spawn.argv.front();
      c.child = StartChild(c.spawn);
      if (c.child.Started()) return;
      c.unstarted = tool + ": " + std::strerror(c.child.StartError());
    }
    c.done = true;
  };
  std::string told;
  for (;;) {
    std::vector<pollfd> fds;
    bool blind = false;  // a child without an exit descriptor: look again soon
    for (Compilation& c : compilations) {
      if (c.done) continue;
      if (c.child.HasExited()) {
        end(c);
        if (c.done) continue;  // else its next step runs now
      }
      if (c.child.ExitFd() >= 0)
        fds.push_back({c.child.ExitFd(), POLLIN, 0});
      else
        blind = true;
    }
    if (fds.empty() && !blind) return true;
    if (progress) {
      if (std::string now = CompilingNow(compilations); now != told) {
        told = std::move(now);
        progress(told);
      }
    }
    if (stopFd >= 0) fds.push_back({stopFd, POLLIN, 0});
    const int ready = ::poll(fds.data(), fds.size(), blind ? 20 : -1);
    if (ready < 0 && errno != EINTR) blind = true;
    if (stopFd >= 0 && ready > 0 && (fds.back().revents & POLLIN) != 0) {
      for (Compilation& c : compilations) {
        c.steps.clear();  // nothing more starts
        if (!c.done) end(c);
        c.done = true;
      }
      return false;
    }
  }
}

// A sanitizer's options for a program: what the tool's environment has in
// variable first, then the tool's own, which win (the runtimes take the last
// of a name). The log's path is quoted: the runtimes split options at blanks
// and colons.
std::string SanitizerSetting(const char* variable, const std::string& own) {
  std::string setting = std::string(variable) + "=";
  if (const char* theirs = std::getenv(variable); theirs != nullptr && theirs[0] != '\0')
    setting += std::string(theirs) + ":";
  return setting + own;
}

// The environment of a sanitized program that reports into log (a prefix,
// absolute): a report ends it with kSanitizerExitStatus, leaks are not
// reported (contest programs leave their memory to the system), an abort
// (a failed library assertion) is reported as the sanitizer's own, and undefined
// behaviour stops it. With a memory limit the sanitizer bounds its own
// resident memory too, where the system's bound of the address space is
// left off for it (see program_run.cpp).
ChildEnvironment SanitizerEnvironment(const std::string& log, std::int64_t memoryLimitMiB) {
  const std::string status = "exitcode=" + std::to_string(kSanitizerExitStatus);
  const std::string logPath =
      log.find('"') == std::string::npos ? ":log_path=\"" + log + "\"" : std::string();
  std::string address = status + ":detect_leaks=0:abort_on_error=0:handle_abort=1" + logPath;
  if (memoryLimitMiB > 0) address += ":hard_rss_limit_mb=" + std::to_string(memoryLimitMiB);
  const std::string undefined = status + ":halt_on_error=1:print_stacktrace=1" + logPath;
  return ChildEnvironment({SanitizerSetting("ASAN_OPTIONS", address),
                           SanitizerSetting("UBSAN_OPTIONS", undefined)});
}

}  // namespace

std::vector<std::string> SanitizerFlags(bool cxx) {
  std::vector<std::string> flags = {"-fsanitize=address,undefined",
                                    "-fno-sanitize-recover=undefined", "-fno-omit-frame-pointer",
                                    "-g"};
  if (cxx) flags.push_back("-D_GLIBCXX_ASSERTIONS");
  return flags;
}

std::vector<std::string> SplitFlags(std::string_view text) {
  std::vector<std::string> flags;
  constexpr std::string_view kBlanks = " \t\n\r\v\f";
  std::size_t at = text.find_first_not_of(kBlanks);
  while (at != std::string_view::npos) {
    const std::size_t end = text.find_first_of(kBlanks, at);
    flags.emplace_back(text.substr(at, end == std::string_view::npos ? end : end - at));
    at = text.find_first_not_of(kBlanks, end);
  }
  return flags;
}

SourcesResult PrepareSources(const JobOptions& job, const ScratchCopies& copies,
                             const std::string& workingDirectory, const SourceOptions& options) {
  SourcesResult result;
  // The copies' table, named as the options name the programs.
  result.programs = copies.programs;
  const JobPrograms named = NamedPrograms(job, workingDirectory);
  std::vector<Program> programs;
  for (const ProgramRoleNames& role : kProgramRoles) {
    ProgramSlot& slot = result.programs[role.role];
    slot.named = named[role.role].named;
    slot.kind = named[role.role].kind;
    // The judges the job has; the generator and the programs always.
    if (EveryJobHas(role.role) || (!slot.named.empty() && !slot.copy.empty()))
      programs.push_back({role.who, &slot});
  }
  const auto at = [&](const std::string& name) { return ResolvePath(workingDirectory, name); };

  bool cached = false;
  if (!options.cacheDir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.cacheDir, error);
    cached = IsDirectory(options.cacheDir);
  }

  std::string errors;
  std::vector<Compilation> compilations;
  compilations.reserve(programs.size());
  // Each compiler is asked who it is once, when a source needs it; empty: it
  // cannot say, and compiles without the cache.
  std::map<std::string, std::string> identities;
  // Where the compilers run, for the cache's keys.
  const std::string runsIn = AbsolutePath(workingDirectory.empty() ? "." : workingDirectory);
  // The compilers' temporaries (a driver's .s files) go in a folder of the
  // job's own, removed with it, never the system's; and a guard ends the
  // compilers with all they started should the tool be killed first. Both
  // are made for the first compile.
  std::optional<GroupGuard> guard;
  std::optional<ChildEnvironment> compilerEnvironment;
  const std::string tempDir = copies.dir.empty() ? std::string() : at(copies.dir + "/tmp");
  // The interpreter is looked up once, when a script needs it.
  bool pythonLooked = false;
  std::string pythonProblem;
  for (const Program& program : programs) {
    const std::string& name = program.slot->named;
    const ProgramKind kind = program.slot->kind;
    if (kind == ProgramKind::kExecutable) continue;
    if (kind == ProgramKind::kPython) {
      if (!pythonLooked) {
        pythonLooked = true;
        result.python = FindInterpreter(options.python, workingDirectory, pythonProblem);
      }
      if (result.python.empty()) {
        errors += "Error:" + name + " cannot be started: " + pythonProblem + "\n";
        continue;
      }
      program.slot->interpreter = {result.python};
      if (std::string setting = ModulePathFirst("PYTHONPATH", ScriptFolder(at(name)));
          !setting.empty())
        program.slot->environment = ChildEnvironment({std::move(setting)});
      continue;
    }

    const Language& language = LanguageOfProgram(name);
    const bool byRow = kind == ProgramKind::kLanguage;
    // A row's program is run by its run command, found on PATH first.
    std::vector<std::string> runner = SplitFlags(language.run);
    if (byRow && !runner.empty()) {
      const std::string found = FindOnPath(runner.front());
      if (found.empty()) {
        errors += "Error:" + name + " cannot be started: " +
                  InstallHint(runner.front(), language.compile.empty() ? language.package : "") +
                  "\n";
        continue;
      }
      runner.front() = found;
      program.slot->interpreter = runner;
      // A script of its own (nothing to compile) runs from its copy.
      if (language.compile.empty()) continue;
    }
    if (byRow && language.compile.empty()) continue;  // runs as it is

    const bool cxx = kind == ProgramKind::kCxx;
    const std::string compiler = byRow ? language.Tool() : cxx ? "g++" : "gcc";
    std::vector<std::string> flags =
        byRow ? SplitFlags(language.flags) : cxx ? options.cxxFlags : options.cFlags;
    // The built-in C and C++ rows only: a row of the user's own compiles
    // with the flags it names.
    if (options.sanitize && !byRow) {
      const std::vector<std::string> sanitizer = SanitizerFlags(cxx);
      flags.insert(flags.end(), sanitizer.begin(), sanitizer.end());
      // Each program's reports in a folder of the job's own, beside nothing
      // of the user's; the copy's name keeps the programs' apart.
      const std::string reports = at(copies.dir + "/" + kSanitizerReports);
      if (!copies.dir.empty() && (::mkdir(reports.c_str(), 0700) == 0 || errno == EEXIST)) {
        const std::string copyName = program.slot->copy.substr(program.slot->copy.rfind('/') + 1);
        program.slot->sanitizerLog = AbsolutePath(reports + "/" + copyName);
        program.slot->environment =
            SanitizerEnvironment(program.slot->sanitizerLog, options.memoryLimitMiB);
      }
    }
    const std::string copy = at(program.slot->copy);
    const std::string compilerPath = FindOnPath(compiler);
    if (compilerPath.empty()) {
      errors += "Error:" + name + " cannot be compiled: " + InstallHint(compiler, language.package) +
                "\n";
      continue;
    }
    // A row's steps, each tool found on PATH, the names filled in.
    std::vector<std::vector<std::string>> steps;
    std::vector<std::string> settings;
    std::string produced, folder;
    if (byRow) {
      if (!guard && !tempDir.empty()) ::mkdir(tempDir.c_str(), 0700);
      const std::string tmp = tempDir.empty() ? AbsolutePath(copy + ".tmp") : AbsolutePath(tempDir);
      produced = AbsolutePath(copy) + language.output;
      folder = AbsolutePath(copy) + ".dir";
      const std::string stem = std::filesystem::path(name).stem().string();
      const std::vector<std::pair<std::string, std::string>> values = {
          {"source", AsOperand(name)}, {"out", produced},  {"dir", folder}, {"class", stem},
          {"tmp", tmp}, {"cache", cached ? AbsolutePath(options.cacheDir) : tmp}};
      std::string missing;
      for (const std::string& line : language.compile) {
        std::vector<std::string>& step = steps.emplace_back();
        for (const std::string& word : SplitFlags(line)) {
          if (word == "{flags}") {
            step.insert(step.end(), flags.begin(), flags.end());
          } else {
            step.push_back(FillPlaceholders(word, values));
          }
        }
        if (step.empty()) continue;
        const std::string tool = step.front();
        step.front() = FindOnPath(tool);
        if (step.front().empty() && missing.empty()) missing = tool;
      }
      std::erase_if(steps, [](const std::vector<std::string>& step) { return step.empty(); });
      if (!missing.empty()) {
        errors += "Error:" + name + " cannot be compiled: " + InstallHint(missing, language.package) +
                  "\n";
        continue;
      }
      settings.push_back("TMPDIR=" + tmp);
      for (const std::string& setting : language.environment)
        settings.push_back(FillPlaceholders(setting, values));
    }
    // What the row's compile depends on but the source: its commands as
    // written (the paths filled in differ from job to job), its flags and
    // settings.
    std::vector<std::string> keyed = flags;
    if (byRow) {
      keyed = {"row " + language.name};
      keyed.insert(keyed.end(), language.compile.begin(), language.compile.end());
      keyed.insert(keyed.end(), flags.begin(), flags.end());
      keyed.insert(keyed.end(), language.environment.begin(), language.environment.end());
      keyed.push_back(language.output);
    }
    std::string entry;
    if (cached) {
      auto [known, fresh] = identities.try_emplace(compilerPath);
      if (fresh) {
        known->second = CompilerIdentity(compilerPath, options.stopFd,
                                         byRow ? SplitFlags(language.version)
                                               : std::vector<std::string>{"-v"});
      }
      std::string source;
      if (!known->second.empty() && ReadWholeFile(at(name), source)) {
        entry = options.cacheDir + "/" +
                CacheKey(known->second, keyed, runsIn, AsOperand(name), source);
      }
    }
    if (!entry.empty() && CopyFromCache(entry, copy)) {
      TouchCacheEntry(entry);
      continue;
    }

    Compilation& c = compilations.emplace_back();
    c.program = &program;
    c.compiler = compiler;
    c.log = copy + ".log";
    c.cacheEntry = entry;
    c.logFd.reset(::open(c.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    const UniqueFd& log = c.logFd;
    // The compiler writes a program of its own; the source's copy goes.
    std::remove(copy.c_str());
    SpawnOptions& spawn = c.spawn;
    if (byRow) {
      spawn.argv = std::move(steps.front());
      steps.erase(steps.begin());
      c.steps = std::move(steps);
      c.produced = produced;
      c.folder = folder;
    } else {
      spawn.argv = {compilerPath, "-x", cxx ? "c++" : "c", AsOperand(name), "-x", "none"};
      spawn.argv.insert(spawn.argv.end(), flags.begin(), flags.end());
      // The local headers it includes, for the cache to check them later.
      if (!entry.empty()) {
        c.rule = copy + ".d";
        spawn.argv.insert(spawn.argv.end(), {"-MMD", "-MF", AbsolutePath(c.rule)});
      }
      spawn.argv.insert(spawn.argv.end(), {"-o", AbsolutePath(copy)});
    }
    spawn.workingDirectory = workingDirectory;
    spawn.input = kNullDevice;
    spawn.output = log ? log.get() : kNullDevice;
    spawn.error = spawn.output;
    if (!guard) {
      guard.emplace();
      if (!tempDir.empty() && (::mkdir(tempDir.c_str(), 0700) == 0 || errno == EEXIST))
        compilerEnvironment.emplace(std::vector<std::string>{"TMPDIR=" + AbsolutePath(tempDir)});
    }
    if (byRow) {
      c.environment.emplace(std::move(settings));
      spawn.environment = c.environment->Block();
    } else if (compilerEnvironment) {
      spawn.environment = compilerEnvironment->Block();
    }
    // The compiler tells the guard of itself before it runs a line.
    spawn.guardFd = guard->Fd();
    c.child = StartChild(spawn);
    if (!c.child.Started()) {
      errors += "Error:" + name + " cannot be compiled: " + compiler + ": " +
                std::strerror(c.child.StartError()) + "\n";
      c.done = true;
    }
  }

  const bool finished =
      WaitForAll(compilations, options.stopFd, guard ? &*guard : nullptr, options.progress);
  // A row's compile made the folder even when its program came from the
  // cache.
  if (!tempDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(tempDir, ignored);
  }
  for (Compilation& c : compilations) {
    std::string messages;
    if (!ReadWholeFile(c.log, messages)) messages.clear();
    std::remove(c.log.c_str());
    const auto removeRule = [&] {
      if (!c.rule.empty()) std::remove(c.rule.c_str());
    };
    c.logFd.reset();
    if (!finished) {
      removeRule();
      continue;
    }
    if (!c.unstarted.empty()) {
      errors += "Error:" + c.program->slot->named + " cannot be compiled: " + c.unstarted + "\n";
      continue;
    }
    if (!c.child.Started()) {
      removeRule();
      continue;
    }
    const std::optional<ChildExit>& exit = c.child.Exit();
    if (!c.folder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(c.folder, ignored);
    }
    const std::string copy = at(c.program->slot->copy);
    bool ended = exit && exit->exited && exit->exitStatus == 0;
    if (ended && !c.produced.empty() && c.produced != AbsolutePath(copy)) {
      // What the last step wrote becomes the copy.
      ended = ::rename(c.produced.c_str(), copy.c_str()) == 0;
      if (!ended) messages += c.compiler + " wrote no " + c.produced + "\n";
    }
    if (ended) {
      if (!c.cacheEntry.empty()) {
        StoreCacheEntry(at(c.program->slot->copy), c.cacheEntry, c.rule, c.program->slot->named,
                        workingDirectory);
        TrimCache(options.cacheDir);
      }
      removeRule();
      continue;
    }
    removeRule();
    if (!messages.empty() && messages.back() != '\n') messages += '\n';
    if (messages.empty()) messages = HowItEnded(c.compiler, exit);
    errors += "Error:" + std::string(c.program->role) + " (" + c.program->slot->named +
              ") does not compile:\n" + messages;
  }
  if (!finished) {
    result.status = SourcesResult::Status::kStopped;
  } else if (!errors.empty()) {
    result.status = SourcesResult::Status::kFailed;
    result.message = std::move(errors);
  }
  return result;
}

void FillCommands(JobRecord& record, const SourcesResult& sources) {
  for (const ProgramRoleNames& role : kProgramRoles) {
    record.programs[role.role].interpreter = sources.programs[role.role].interpreter;
    record.programs[role.role].environment = sources.programs[role.role].environment;
    record.programs[role.role].sanitizerLog = sources.programs[role.role].sanitizerLog;
  }
}

}  // namespace vesk
