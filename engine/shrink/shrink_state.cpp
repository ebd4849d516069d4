/*
 * Settles which validator the search runs, storing one checked absolute path as its whole command
 * line.
 */
#include "engine/shrink/shrink_state.h"

#include "engine/base/file_ops.h"

namespace vesk {

bool UseValidator(ShrinkSettings& settings, const std::string& validator, std::string& error,
                  const std::string& workingDirectory) {
  // Cleared first, so a failed call leaves no earlier validator behind.
  settings.validator.clear();
  if (validator.empty()) return true;
  const std::string path = ResolvePath(workingDirectory, validator);
  if (!IsRegularFile(path)) {
    error = "Error:The validator " + validator + " does not exist";
    return false;
  }
  settings.validator = {AbsolutePath(path)};
  return true;
}

}  // namespace vesk
