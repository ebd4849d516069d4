#include "cli/compare_command.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "cli/exit_status.h"
#include "engine/base/unique_fd.h"
#include "engine/compare/compare_outputs.h"
#include "engine/compare/first_difference.h"

namespace vesk::cli {
namespace {

// Why path cannot be read as a file, or nothing if it can be opened. The
// comparison itself only says that one of the two failed; this names it.
std::optional<std::string> WhyUnreadable(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::strerror(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  return std::nullopt;
}

int ReportUnreadable(const std::string& path, const std::string& reason) {
  std::cerr << "Error:Cannot read " << path << ": " << reason << std::endl;
  return kExitUnreadable;
}

}  // namespace

int CompareCommand(const CompareCommandOptions& options) {
  for (const std::string* path : {&options.first, &options.second}) {
    if (const auto reason = WhyUnreadable(*path)) return ReportUnreadable(*path, *reason);
  }
  CompareOptions comparison;
  if (options.epsilon) {
    comparison = {CompareMode::kNumbers, *options.epsilon, options.tolerance};
  } else if (options.ignoreSpaces) {
    comparison.mode = CompareMode::kIgnoreSpaces;
  }
  switch (CompareOutputs(options.first, options.second, comparison)) {
    case CompareResult::kSame: std::cout << "same" << std::endl; return kExitSame;
    case CompareResult::kDifferent: {
      std::cout << "different" << std::endl;
      // Only said when it can be: a file changed or gone since the comparison
      // leaves nothing true to say, and the verdict stands on its own.
      const FirstDifference difference = Locate(options.first, options.second, comparison);
      if (difference.kind == FirstDifference::Kind::kDiffer ||
          difference.kind == FirstDifference::Kind::kEnds) {
        std::cout << DescribeFirstDifference(difference, "file 1", "file 2") << std::endl;
      }
      return kExitDifferent;
    }
    default: break;
  }
  // Opened above but failed while being read (an I/O error, a file that went).
  for (const std::string* path : {&options.first, &options.second}) {
    if (const auto reason = WhyUnreadable(*path)) return ReportUnreadable(*path, *reason);
  }
  return ReportUnreadable(options.first + " or " + options.second, "read error");
}

}  // namespace vesk::cli
