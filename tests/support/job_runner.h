// Runs one job on a headless host in a thread of its own and records what
// the host was shown, so that a test can wait for a given moment of the job.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/headless_host.h"

namespace vesk::test {

inline constexpr std::chrono::seconds kPatience{60};

class JobRunner {
 public:
  explicit JobRunner(const std::string& workingDirectory);
  ~JobRunner();

  JobRecord& Record() { return host.TheJob().Record; }
  // Starts the host's loop (and, with go, the worker as if "Go!!" was pressed).
  void Start(bool go = true);
  // Waits until the status has been shown for the nth time; false on timeout
  // or when the job ended first.
  bool WaitForStatus(const std::string& status, int nth = 1);
  bool WaitForCount(std::int32_t count);
  bool WaitForTicks(int ticks);
  // Waits for the host's loop to end and returns the job's outcome.
  std::int32_t Finish();

  std::vector<std::string> Statuses();
  std::int32_t LastCount();

  HeadlessHost host;

 private:
  bool WaitFor(const std::function<bool()>& ready);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> statuses_;
  std::vector<std::int32_t> counts_;
  int ticks_ = 0;
  bool finished_ = false;
  std::int32_t outcome_ = 0;
  std::thread thread_;
};

}  // namespace vesk::test
