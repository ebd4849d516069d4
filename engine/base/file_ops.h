// Small file-system questions asked by the worker and by job setup.
#pragma once

#include <string>

namespace vesk {

// True for an existing regular file, after following links; a directory of
// that name does not count.
bool IsRegularFile(const std::string& path);
// True for an existing directory, after following links.
bool IsDirectory(const std::string& path);
// name as seen from workingDirectory: absolute names and an empty working
// directory leave it unchanged.
std::string ResolvePath(const std::string& workingDirectory, const std::string& name);
// name made absolute against the process's current directory; an absolute
// name is returned unchanged.
std::string AbsolutePath(const std::string& name);

}  // namespace vesk
