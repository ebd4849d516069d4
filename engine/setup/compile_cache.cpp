#include "engine/setup/compile_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <utility>

#include "engine/base/file_ops.h"
#include "engine/base/fnv_hash.h"
#include "engine/base/unique_fd.h"
#include "engine/base/whole_files.h"
#include "engine/process/child_process.h"
#include "engine/process/pipe_ends.h"

namespace vesk {

namespace {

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
                     Fnv1a().Add(content).Hex();
  if (!path.empty()) line += " " + std::string(path);
  return line + "\n";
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

// The variables that steer what the compilers find (headers, libraries,
// their own parts) besides their flags.
constexpr const char* kCompilerVariables[] = {
    "CPATH",        "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH",
    "LIBRARY_PATH", "COMPILER_PATH",  "GCC_EXEC_PREFIX"};

}  // namespace

std::string DefaultCacheDir() {
  // Relative values are to be ignored, as if unset.
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/vesk-compare";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.cache/vesk-compare";
  return {};
}

std::string CacheKey(const std::string& compilerIdentity, const std::vector<std::string>& flags,
                     const std::string& workingDirectory, const std::string& sourceName,
                     std::string_view source) {
  Fnv1a hash;
  // A separator no flag contains after each piece, so that "-a -b" and
  // "-a-b" differ.
  const auto add = [&hash](std::string_view bytes) { hash.Add(bytes).AddSeparator(); };
  add("vesk-compare 2");
  add(compilerIdentity);
  add(std::to_string(flags.size()));
  for (const std::string& flag : flags) add(flag);
  add(workingDirectory);
  add(sourceName);
  add(source);
  return hash.Hex();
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

void TouchCacheEntry(const std::string& path) { ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0); }

bool CopyFromCache(const std::string& entry, const std::string& copy) {
  std::string text;
  if (!ReadWholeFile(entry, text) || text.compare(0, kEntryMagic.size(), kEntryMagic) != 0)
    return false;
  std::size_t at = kEntryMagic.size();
  std::string programLine;
  for (;;) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    const std::string line = text.substr(at, end + 1 - at);
    at = end + 1;
    if (line == kEntryEnd) break;
    std::istringstream fields(line);
    std::string kind, size, hash, path;
    fields >> kind >> size >> hash;
    if (kind == "program") {
      programLine = line;
    } else if (kind == "header") {
      std::getline(fields >> std::ws, path);
      std::string header;
      if (!ReadWholeFile(path, header) || FileLine(kind, header, path) != line) return false;
    } else {
      return false;
    }
  }
  const std::string_view program = std::string_view(text).substr(at);
  if (programLine.empty() || FileLine("program", program, {}) != programLine) return false;
  return WriteExecutableFile(copy, program);
}

void StoreCacheEntry(const std::string& compiled, const std::string& entry, const std::string& rule,
                     const std::string& source, const std::string& workingDirectory) {
  std::string program, dependencies;
  // No rule: a compiler that reads the source alone.
  if (!ReadWholeFile(compiled, program) || (!rule.empty() && !ReadWholeFile(rule, dependencies)))
    return;
  std::string text(kEntryMagic);
  text += FileLine("program", program, {});
  const std::string sourcePath = AbsolutePath(ResolvePath(workingDirectory, source));
  for (const std::string& name : RulePrerequisites(dependencies)) {
    const std::string path = AbsolutePath(ResolvePath(workingDirectory, name));
    if (path == sourcePath) continue;
    std::string header;
    if (!ReadWholeFile(path, header) || path.find('\n') != std::string::npos) return;
    text += FileLine("header", header, path);
  }
  text += kEntryEnd;
  text += program;
  const std::string temporary = entry + ".tmp" + std::to_string(::getpid());
  if (WriteExecutableFile(temporary, text) && ::rename(temporary.c_str(), entry.c_str()) == 0)
    return;
  std::remove(temporary.c_str());
}

std::string CompilerIdentity(const std::string& path, int stopFd,
                             const std::vector<std::string>& asking) {
  char real[PATH_MAX];
  struct stat st;
  if (::realpath(path.c_str(), real) == nullptr || ::stat(real, &st) != 0) return {};
  Pipe ends;
  if (!MakePipe(ends)) return {};
  const UniqueFd readEnd = std::move(ends.read);
  UniqueFd writeEnd = std::move(ends.write);
  SpawnOptions spawn;
  spawn.argv = {path};
  spawn.argv.insert(spawn.argv.end(), asking.begin(), asking.end());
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

}  // namespace vesk
