// One program's run in a trial: the child started in the trial's folder with
// its streams and under the job's limits, waited on until it ends (or the
// watchdog or a stop wakes the worker), reaped, and judged by the limits.
#pragma once

#include <string>
#include <vector>

#include "engine/trial/role.h"
#include "engine/trial/trial.h"

namespace vesk {

class JobControl;
class TrialFiles;
class WatchedChild;

// A trial as its steps see it while it runs: where and how it runs, the
// job's control, the lane's watched child, the worker's host, the trial's
// files and its result so far, which a step that ends the trial marks.
struct RunningTrial {
  const TrialSetup& setup;
  JobControl& control;
  WatchedChild& watched;
  TrialHost& host;
  TrialFiles& files;
  TrialResult& result;
};

// RunProgram's default: the child writes where the setup says.
inline constexpr int kSetupOutput = -100;

// Shows the step and runs the program with the arguments given (argv[0]
// is its path); false when the trial ended (the program went over its
// limit) or the job was stopped. output, error: the child's standard
// output and error, when not the setup's.
bool RunProgram(const RunningTrial& trial, const char* status, std::vector<std::string> argv,
                Role part, ProgramRun& run, int output = kSetupOutput, int error = kSetupOutput);

}  // namespace vesk
