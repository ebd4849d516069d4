// The worker that runs a job's trials.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace vesk {

class JobHost;
class ChildHandle;

// One worker thread per job, from "Go!!" to the job's end. See trial_loop.cpp
// for how a trial runs. The host's Job owns it; its destructor stops the job
// and joins the thread.
class TCompare {
 public:
  explicit TCompare(JobHost& window);
  ~TCompare();
  TCompare(const TCompare&) = delete;
  TCompare& operator=(const TCompare&) = delete;

  std::string StatusText;  // the status line to be shown next
  JobHost* const Window;   // the host whose job this worker runs

 private:
  friend std::unique_ptr<TCompare> StartWorker(JobHost& window);
  enum class ChildEnd { kFinished, kOverLimit, kStopped };

  void RunTrials();
  // Hand-overs to the host's thread; false when the job was stopped first.
  bool ShowCount();
  bool ShowStatus();
  bool Synchronize(std::function<void()> call);
  ChildEnd RunChild(const std::string& path);
  // Shows the status and runs the child; false when the job ended (the
  // child went over its limit) or was stopped.
  bool RunStep(const char* status, const std::string& path, std::int32_t overLimitOutcome);
  // Renames the program's answer aside, or ends the job with noOutputOutcome
  // when there is none; false when the job ended or was stopped.
  bool TakeAnswer(std::int32_t noOutputOutcome, std::string& renamedTo);
  // Renames the output file aside to a fresh name; false when stopped.
  bool RenameAnswer(std::string& renamedTo);
  bool DeleteUntilGone(const std::string& name);
  // Records the outcome (unless a halt came first), shows lastStatus if
  // given, and asks the host to close. The worker's last act.
  void EndJob(std::int32_t outcome, const char* lastStatus = nullptr);
  std::string Resolve(const std::string& name) const;

  std::thread thread_;
};

// Creates the worker for the host's job and starts it.
std::unique_ptr<TCompare> StartWorker(JobHost& window);

}  // namespace vesk
