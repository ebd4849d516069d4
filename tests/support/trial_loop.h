// The fixture of the tests that run jobs of one lane on fixture programs,
// trial after trial (the trial's own cases and the worker's): each leaves no
// child and no descriptor behind.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/trial/outcome.h"
#include "tests/support/test_support.h"
#include "tests/support/timed_job.h"

namespace vesk::test {

// Waits for the job's end and gives its outcome.
inline Outcome Finish(TimedJob& job) {
  EXPECT_TRUE(job.WaitForEnd()) << "the job did not end";
  return job.FinalOutcome();
}

class TrialLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { descriptorsBefore_ = test::OpenDescriptorCount(); }
  void TearDown() override {
    EXPECT_TRUE(test::NoChildProcesses()) << "a child or zombie was left behind";
    EXPECT_EQ(test::OpenDescriptorCount(), descriptorsBefore_) << "a descriptor leaked";
  }

  void UsePrograms(TimedJob& runner, const std::string& gen, const std::string& prog1,
                   const std::string& prog2, bool ignoreSpaces = false) {
    test::UseFixtures(runner.Record(), gen, prog1, prog2, ignoreSpaces);
  }

  bool Exists(const std::string& name) { return access((dir / name).c_str(), F_OK) == 0; }
  void MakeFifo(const std::string& name) { ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0); }

  TempDir dir;

 private:
  int descriptorsBefore_ = 0;
};

}  // namespace vesk::test
