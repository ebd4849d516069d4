/*
 * Resolves a program's name to its row of the language table, and a tool's or interpreter's name
 * to the path of an executable. FindInterpreter hands bare names to FindOnPath and checks names
 * with a slash itself. Both return an empty string on failure, and FindInterpreter then also fills
 * problem with words for the user.
 */
#include "engine/setup/source_kinds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/base/file_ops.h"
#include "engine/setup/job_options.h"  // kDefaultPython

namespace vesk {

std::string InstallHint(const std::string& tool, const std::string& package) {
  return tool + " is not installed (apt-get install " + (package.empty() ? tool : package) + ")";
}

ProgramKind KindOfProgram(std::string_view name) { return LanguageOfProgram(name).kind; }

const Language& LanguageOfProgram(std::string_view name) { return ActiveLanguages().Of(name); }

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = folders.find(':', at);
    // With no colon left, end is npos and substr takes the rest: "/usr/bin:/bin" gives "/usr/bin"
    // (at 0, end 8), then "/bin" (at 9).
    std::string folder = folders.substr(at, end == std::string::npos ? end : end - at);
    if (folder.empty()) folder = ".";  // an empty entry is the current folder
    const std::string candidate = folder + "/" + name;
    struct stat st;
    // Folders usually carry the execute bit too, so X_OK alone could accept one. stat follows
    // links, so a link to an executable file counts.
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
    // ENOTDIR means that an earlier part of the path is not a folder, so the file cannot exist
    // either.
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

}  // namespace vesk
