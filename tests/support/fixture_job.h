// Options of a job for the tests: fixture programs by their behaviour
// names, and the refusal of names that lanes cannot share.
#pragma once

#include <string>

#include "engine/setup/job_options.h"
#include "tests/support/test_support.h"

namespace vesk::test {

// Options that run fixture programs.
inline JobOptions FixtureJob(const std::string& gen, const std::string& prog1, const std::string& prog2) {
  JobOptions options;
  options.generator = Fixture(gen);
  options.program1 = Fixture(prog1);
  options.program2 = Fixture(prog2);
  return options;
}

inline const char* const kLaneNames =
    "Error:With more than one lane, the input and output names must be plain file names";

}  // namespace vesk::test
