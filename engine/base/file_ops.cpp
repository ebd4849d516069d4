/*
 * Asks stat what a path is, and joins relative names to a directory purely as text, leaving ".."
 * and links as they stand.
 */
#include "engine/base/file_ops.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace vesk {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ResolvePath(const std::string& workingDirectory, const std::string& name) {
  // An empty name is joined too: with "/a" it gives "/a/".
  if (workingDirectory.empty() || (!name.empty() && name.front() == '/')) return name;
  std::string path = workingDirectory;
  if (path.back() != '/') path += '/';
  return path + name;
}

std::string AbsolutePath(const std::string& name) {
  if (!name.empty() && name.front() == '/') return name;
  char here[PATH_MAX];
  // When the current directory cannot be read, the name comes back still relative.
  if (::getcwd(here, sizeof here) == nullptr) return name;
  return ResolvePath(here, name);
}

}  // namespace vesk
