/*
 * Checks a validator's path as given, then stores it made absolute.
 */
#include "engine/shrink_state.h"

#include "engine/file_ops.h"

namespace vesk {

bool UseValidator(ShrinkSettings& settings, const std::string& validator, std::string& error) {
  // Emptied before any check, so failure also leaves none set.
  settings.Validator.clear();
  if (validator.empty()) return true;
  if (!IsRegularFile(validator)) {
    error = "Error:The validator " + validator + " does not exist";
    return false;
  }
  settings.Validator = {AbsolutePath(validator)};
  return true;
}

}  // namespace vesk
