#include "engine/setup/program_sources.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

#include "engine/base/file_ops.h"
#include "engine/base/unique_fd.h"
#include "engine/job/job_record.h"
#include "engine/process/child_environment.h"
#include "engine/process/child_process.h"
#include "engine/process/group_guard.h"
#include "engine/setup/job_files.h"

namespace vesk {

namespace {

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(content).str();
}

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
};

std::string InstallHint(const std::string& tool) {
  return tool + " is not installed (apt-get install " + tool + ")";
}

// The user's name as a compiler argument: never taken for an option.
std::string AsOperand(const std::string& name) {
  return !name.empty() && name[0] == '-' ? "./" + name : name;
}

void Touch(const std::string& path) { ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0); }

// 64-bit FNV-1a, as 16 hex digits.
std::string Fnv1aHex(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

// A cache entry is one file, so that it is replaced in one rename: what it
// was made from and what it holds, then the compiled program itself.
//   vesk-cache 1
//   program SIZE HASH
//   header SIZE HASH PATH      (every local header the source included)
//   end
// An entry is used only while its program is whole (a truncated or replaced
// file is compiled again) and every header still has the content it was
// compiled with; system headers are left out, as the compiler leaves them
// out of its dependencies (-MMD): the compiler's identity in the key stands
// for them. Which file an include finds follows from what the key holds (the
// folders, the flags, the compiler), but for a header of the same name made
// since in a folder searched before the one recorded, which goes unnoticed
// here as it does in make.
constexpr std::string_view kEntryMagic = "vesk-cache 1\n";
constexpr std::string_view kEntryEnd = "end\n";

std::string FileLine(std::string_view kind, std::string_view content, std::string_view path) {
  std::string line = std::string(kind) + " " + std::to_string(content.size()) + " " +
                     Fnv1aHex(content);
  if (!path.empty()) line += " " + std::string(path);
  return line + "\n";
}

// Writes program into a fresh executable file at path.
bool WriteProgram(const std::string& path, std::string_view program) {
  UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755));
  if (!out) return false;
  for (std::size_t at = 0; at < program.size();) {
    const ssize_t wrote = ::write(out.get(), program.data() + at, program.size() - at);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    at += static_cast<std::size_t>(wrote);
  }
  // An existing file keeps its old mode through O_CREAT.
  return ::fchmod(out.get(), 0755) == 0 && ::close(out.release()) == 0;
}

// Puts the entry's program at copy when the entry is whole and made from the
// headers as they are now; false otherwise (copy is then to be compiled).
bool UseEntry(const std::string& entry, const std::string& copy) {
  const std::optional<std::string> text = ReadWhole(entry);
  if (!text || text->compare(0, kEntryMagic.size(), kEntryMagic) != 0) return false;
  std::size_t at = kEntryMagic.size();
  std::string programLine;
  for (;;) {
    const std::size_t end = text->find('\n', at);
    if (end == std::string::npos) return false;
    const std::string line = text->substr(at, end + 1 - at);
    at = end + 1;
    if (line == kEntryEnd) break;
    std::istringstream fields(line);
    std::string kind, size, hash, path;
    fields >> kind >> size >> hash;
    if (kind == "program") {
      programLine = line;
    } else if (kind == "header") {
      std::getline(fields >> std::ws, path);
      const std::optional<std::string> header = ReadWhole(path);
      if (!header || FileLine(kind, *header, path) != line) return false;
    } else {
      return false;
    }
  }
  const std::string_view program = std::string_view(*text).substr(at);
  if (programLine.empty() || FileLine("program", program, {}) != programLine) return false;
  return WriteProgram(copy, program);
}

// The prerequisites of a make rule as the compiler writes it (-MMD -MF):
// "target: a.cpp b.h \\\n c.h", with blanks escaped by a backslash and "$"
// doubled.
std::vector<std::string> RulePrerequisites(const std::string& rule) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < rule.size(); ++i) {
    const char c = rule[i];
    if (c == '\\' && i + 1 < rule.size()) {
      const char next = rule[i + 1];
      if (next == '\n') {
        ++i;
        continue;
      }
      if (next == ' ' || next == '\t' || next == '#' || next == '\\' || next == ':') {
        word += next;
        inWord = true;
        ++i;
        continue;
      }
    }
    if (c == '$' && i + 1 < rule.size() && rule[i + 1] == '$') {
      word += '$';
      inWord = true;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    }
    word += c;
    inWord = true;
  }
  if (inWord) words.push_back(std::move(word));
  // Everything up to the word that ends the targets with its colon.
  std::size_t first = 0;
  while (first < words.size() && words[first].back() != ':') ++first;
  if (first == words.size()) return {};
  return {words.begin() + static_cast<std::ptrdiff_t>(first) + 1, words.end()};
}

// Puts the compiled program into the cache under its key, with the headers
// its dependencies (the compiler's rule) name, but the source: written aside,
// then renamed, so no job ever copies half an entry. Nothing is cached when a
// header cannot be read or named on one line.
void Store(const std::string& compiled, const std::string& entry, const std::string& rule,
           const std::string& source, const std::string& workingDirectory) {
  const std::optional<std::string> program = ReadWhole(compiled);
  const std::optional<std::string> dependencies = ReadWhole(rule);
  if (!program || !dependencies) return;
  std::string text(kEntryMagic);
  text += FileLine("program", *program, {});
  const std::string sourcePath = AbsolutePath(ResolvePath(workingDirectory, source));
  for (const std::string& name : RulePrerequisites(*dependencies)) {
    const std::string path = AbsolutePath(ResolvePath(workingDirectory, name));
    if (path == sourcePath) continue;
    const std::optional<std::string> header = ReadWhole(path);
    if (!header || path.find('\n') != std::string::npos) return;
    text += FileLine("header", *header, path);
  }
  text += kEntryEnd;
  text += *program;
  const std::string temporary = entry + ".tmp" + std::to_string(::getpid());
  if (WriteProgram(temporary, text) && ::rename(temporary.c_str(), entry.c_str()) == 0) return;
  std::remove(temporary.c_str());
}

// The variables that steer what the compilers find (headers, libraries,
// their own parts) besides their flags.
constexpr const char* kCompilerVariables[] = {
    "CPATH",        "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH",
    "LIBRARY_PATH", "COMPILER_PATH",  "GCC_EXEC_PREFIX"};

// Who the compiler at path is, for the cache: its real file (path, size,
// modification time, so that an upgrade or another compiler of the same
// name shows), what it says of itself with -v (its version with the
// package's, its target, how it was built: one run, where -dumpfullversion
// and -dumpmachine would take one each) and the variables that steer it.
// Empty when it cannot be told: the file cannot be looked at, or the
// compiler did not start, did not end with status 0 having said something,
// or stopFd became readable first (it is then ended).
std::string CompilerIdentity(const std::string& path, int stopFd) {
  char real[PATH_MAX];
  struct stat st;
  if (::realpath(path.c_str(), real) == nullptr || ::stat(real, &st) != 0) return {};
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  const UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);
  SpawnOptions spawn;
  spawn.argv = {path, "-v"};
  spawn.input = kNullDevice;
  spawn.output = spawn.error = writeEnd.get();
  ChildHandle child = StartChild(spawn);
  writeEnd.reset();
  if (!child.Started()) return {};
  // A few kilobytes; more than this is not read into the identity.
  constexpr std::size_t kSaidBound = 1 << 16;
  std::string said;
  for (;;) {
    pollfd fds[2] = {{readEnd.get(), POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (::poll(fds, stopFd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    if ((fds[1].revents & POLLIN) != 0) return {};
    char buffer[4096];
    const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (said.size() < kSaidBound) said.append(buffer, static_cast<std::size_t>(got));
  }
  const std::optional<ChildExit>& exit = child.KillAndReap();
  if (!exit || !exit->exited || exit->exitStatus != 0 || said.empty()) return {};
  std::string identity = std::string(real) + "\n" + std::to_string(st.st_size) + " " +
                         std::to_string(st.st_mtim.tv_sec) + "." +
                         std::to_string(st.st_mtim.tv_nsec) + "\n" + said;
  for (const char* name : kCompilerVariables) {
    if (const char* value = std::getenv(name)) identity += std::string(name) + "=" + value + "\n";
  }
  return identity;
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
    c.child.KillAndReap();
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
        continue;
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
        if (!c.done) end(c);
        c.done = true;
      }
      return false;
    }
  }
}

}  // namespace

ProgramKind KindOfProgram(std::string_view name) {
  for (const std::string_view end : {".cpp", ".cc", ".cxx"}) {
    if (EndsWith(name, end)) return ProgramKind::kCxx;
  }
  if (EndsWith(name, ".c")) return ProgramKind::kC;
  if (EndsWith(name, ".py")) return ProgramKind::kPython;
  return ProgramKind::kExecutable;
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

std::string SourceOptions::DefaultCacheDir() {
  // Relative values are to be ignored, as if unset.
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/vesk-compare";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.cache/vesk-compare";
  return {};
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = folders.find(':', at);
    std::string folder = folders.substr(at, end == std::string::npos ? end : end - at);
    if (folder.empty()) folder = ".";  // an empty entry is the current folder
    const std::string candidate = folder + "/" + name;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return AbsolutePath(candidate);
    if (end == std::string::npos) return {};
    at = end + 1;
  }
}

std::string FindInterpreter(const std::string& name, const std::string& workingDirectory,
                            std::string& problem) {
  if (name.find('/') == std::string::npos) {
    std::string found = FindOnPath(name);
    if (found.empty())
      problem = name == kDefaultPython ? InstallHint(name)
                                       : "the interpreter " + name + " is not found on PATH";
    return found;
  }
  const std::string path = ResolvePath(workingDirectory, name);
  const std::string named = "the interpreter " + name;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    problem = named + (errno == ENOENT || errno == ENOTDIR ? " does not exist"
                                                           : ": " + std::string(std::strerror(errno)));
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    problem = named + " is not a regular file";
    return {};
  }
  if (::access(path.c_str(), X_OK) != 0) {
    problem = named + " is not executable";
    return {};
  }
  return AbsolutePath(path);
}

std::string CacheKey(const std::string& compilerIdentity, const std::vector<std::string>& flags,
                     const std::string& workingDirectory, const std::string& sourceName,
                     std::string_view source) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto add = [&hash](std::string_view bytes) {
    for (const unsigned char byte : bytes) {
      hash ^= byte;
      hash *= 1099511628211ull;
    }
    // A separator no flag contains, so that "-a -b" and "-a-b" differ.
    hash ^= 0x100;
    hash *= 1099511628211ull;
  };
  add("vesk-compare 2");
  add(compilerIdentity);
  add(std::to_string(flags.size()));
  for (const std::string& flag : flags) add(flag);
  add(workingDirectory);
  add(sourceName);
  add(source);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

void TrimCache(const std::string& dir, std::size_t keep) {
  DIR* folder = ::opendir(dir.c_str());
  if (folder == nullptr) return;
  std::vector<std::pair<timespec, std::string>> entries;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string path = dir + "/" + entry->d_name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) entries.emplace_back(st.st_mtim, path);
  }
  ::closedir(folder);
  if (entries.size() <= keep) return;
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (a.first.tv_sec != b.first.tv_sec) return a.first.tv_sec > b.first.tv_sec;
    if (a.first.tv_nsec != b.first.tv_nsec) return a.first.tv_nsec > b.first.tv_nsec;
    return a.second < b.second;
  });
  for (std::size_t i = keep; i < entries.size(); ++i) std::remove(entries[i].second.c_str());
}

SourcesResult PrepareSources(const JobOptions& job, const ScratchCopies& copies,
                             const std::string& workingDirectory, const SourceOptions& options) {
  SourcesResult result;
  // The copies' table, named as the options name the programs.
  result.programs = copies.programs;
  const JobPrograms named = NamedPrograms(job);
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

    const bool cxx = kind == ProgramKind::kCxx;
    const std::string compiler = cxx ? "g++" : "gcc";
    const std::vector<std::string>& flags = cxx ? options.cxxFlags : options.cFlags;
    const std::string copy = at(program.slot->copy);
    const std::string compilerPath = FindOnPath(compiler);
    if (compilerPath.empty()) {
      errors += "Error:" + name + " cannot be compiled: " + InstallHint(compiler) + "\n";
      continue;
    }
    std::string entry;
    if (cached) {
      auto [known, fresh] = identities.try_emplace(compilerPath);
      if (fresh) known->second = CompilerIdentity(compilerPath, options.stopFd);
      const std::optional<std::string> source = ReadWhole(at(name));
      if (!known->second.empty() && source) {
        entry = options.cacheDir + "/" +
                CacheKey(known->second, flags, runsIn, AsOperand(name), *source);
      }
    }
    if (!entry.empty() && UseEntry(entry, copy)) {
      Touch(entry);
      continue;
    }

    Compilation& c = compilations.emplace_back();
    c.program = &program;
    c.compiler = compiler;
    c.log = copy + ".log";
    c.cacheEntry = entry;
    const UniqueFd log(::open(c.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    // The compiler writes a program of its own; the source's copy goes.
    std::remove(copy.c_str());
    SpawnOptions spawn;
    spawn.argv = {compilerPath, "-x", cxx ? "c++" : "c", AsOperand(name), "-x", "none"};
    spawn.argv.insert(spawn.argv.end(), flags.begin(), flags.end());
    // The local headers it includes, for the cache to check them later.
    if (!entry.empty()) {
      c.rule = copy + ".d";
      spawn.argv.insert(spawn.argv.end(), {"-MMD", "-MF", AbsolutePath(c.rule)});
    }
    spawn.argv.insert(spawn.argv.end(), {"-o", AbsolutePath(copy)});
    spawn.workingDirectory = workingDirectory;
    spawn.input = kNullDevice;
    spawn.output = log ? log.get() : kNullDevice;
    spawn.error = spawn.output;
    if (!guard) {
      guard.emplace();
      if (!tempDir.empty() && (::mkdir(tempDir.c_str(), 0700) == 0 || errno == EEXIST))
        compilerEnvironment.emplace(std::vector<std::string>{"TMPDIR=" + AbsolutePath(tempDir)});
    }
    if (compilerEnvironment) spawn.environment = compilerEnvironment->Block();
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
  if (compilerEnvironment) {
    std::error_code ignored;
    std::filesystem::remove_all(tempDir, ignored);
  }
  for (Compilation& c : compilations) {
    std::string messages = ReadWhole(c.log).value_or("");
    std::remove(c.log.c_str());
    const auto removeRule = [&] {
      if (!c.rule.empty()) std::remove(c.rule.c_str());
    };
    if (!finished || !c.child.Started()) {
      removeRule();
      continue;
    }
    const std::optional<ChildExit>& exit = c.child.Exit();
    if (exit && exit->exited && exit->exitStatus == 0) {
      if (!c.cacheEntry.empty()) {
        Store(at(c.program->slot->copy), c.cacheEntry, c.rule, c.program->slot->named,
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
  }
}

}  // namespace vesk
