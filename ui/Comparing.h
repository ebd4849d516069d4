// The Comparing window: the progress window of one job.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

#include "engine/job.h"
#include "engine/job_host.h"
#include "engine/posted_calls.h"

class QLabel;
class QPushButton;
class QSocketNotifier;
class QStatusBar;
class QTimer;

// Job setup creates it without an owner, fills the job record, shows it
// modally and releases it once it has closed; it serves one job only. It owns
// the job: the record, the controls and the worker. The worker reaches it only
// through PostToHostThread and ArmWatchdog, both queued onto the UI thread,
// and the UI thread never waits for the worker except when the window is
// released and the worker is joined.
//
// Only the program closes it (terminateform). Escape and the window manager's
// close are refused; if the window is destroyed while the job runs, the
// destructor halts the job and joins the worker, so no child outlives it.
class TCompMain final : public QDialog, public vesk::JobHost {
  Q_OBJECT

 public:
  // workingDirectory: where the job's relative names resolve, and where its
  // children run; empty means the process's current directory.
  explicit TCompMain(std::string workingDirectory, QWidget* parent = nullptr);
  ~TCompMain() override;

  QLabel* Times;
  QPushButton* Pause;
  QPushButton* HaltBTN;
  QLabel* Counters;
  QStatusBar* StatusBar;
  QTimer* Timer;  // the watchdog; stopped until the worker arms it

  // "Go!!" starts the worker, "Pause" holds it, "Resume" releases it; the
  // caption of Pause says which.
  void PauseClick();
  // Aborts the job and closes the window.
  void HaltBTNClick();
  // The watchdog tick, every kWatchdogTick while armed.
  void TimerTimer();

  // Refuses Escape: the job ends only by "Halt" or by itself.
  void reject() override;

  vesk::Job& TheJob() { return job_; }

  // vesk::JobHost
  const std::string& WorkingDirectory() const override { return workingDirectory_; }
  void PostToHostThread(std::function<void()> call) override;
  void ArmWatchdog() override;
  void ShowCount(std::int32_t trial) override;
  void ShowStatus(const std::string& status) override;
  // Closes the window, which ends its modal loop, and stops the worker.
  void terminateform() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // UI thread: runs the calls the worker has posted, in order.
  void RunPostedCalls();

  vesk::PostedCalls posted_;
  QSocketNotifier* postedNotifier_;
  const std::string workingDirectory_;
  bool terminating_ = false;
  vesk::Job job_;
};
