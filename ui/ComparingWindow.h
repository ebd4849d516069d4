// The Comparing window: the progress window of one job.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/job/job.h"
#include "engine/job/queued_host.h"

class QFormLayout;
class QLabel;
class QPushButton;
class QSocketNotifier;
class QStatusBar;
class QTimer;

// The main window makes it without an owner for each job, fills the job's
// record, shows it (not modal: the main window is disabled instead and runs
// an event loop until this one is done) and releases it once it has closed;
// it serves one job only. It owns the job: the record, the controls and the
// lanes with their workers, one a lane. It is a QueuedHost: the workers'
// calls to the UI thread wait in its queue, whose descriptor a socket
// notifier watches, its watchdog is the "Timer" timer, and the UI thread
// never waits for a worker except when the window is released and the
// workers are joined. With several lanes, the workers' counts and steps are
// kept aside as they come, without waking the UI thread; a lone lane's
// worker posts each through the queue and waits until the UI thread has run
// it (the window keeps JobHost's default AwaitsDisplayUpdates). Either way
// only the refresh timer draws, at most kRefreshesPerSecond times a second.
//
// The program closes it (EndJob). Escape and the window manager's close
// halt the job, as "Halt" does; if the window is destroyed while the job
// runs, the destructor halts the job and joins the workers, so no child
// outlives it.
//
// Its controls keep the object names the tests and the x11 session script
// know them by: "Pause" (which reads "Go!!", "Pause" or "Resume"),
// "HaltBTN", "Counters", "StatusBar", the watchdog "Timer" and "Refresh".
// While the job is held, the status line says so ("Held: Running Program 2").
class ComparingWindow final : public QDialog, public vesk::QueuedHost {
  Q_OBJECT

 public:
  // workingDirectory: where the job's relative names resolve, and where its
  // children run; empty means the process's current directory.
  explicit ComparingWindow(std::string workingDirectory, QWidget* parent = nullptr);
  ~ComparingWindow() override;

  static constexpr int kRefreshesPerSecond = 30;

  // Aborts the job and closes the window, as "Halt" does.
  void halt();

  // Escape: halts the job, as "Halt" does.
  void reject() override;

  // Draws what has come in since the last refresh, and the figures.
  void showLatest();
  // Shows value in the Details section on the row named key, made with
  // caption the first time (with room for widest, when given, so that the
  // window keeps its size as the value changes); the section appears with
  // its first row shown.
  void showDetail(const QString& key, const QString& caption, const QString& value,
                  const QString& widest = {});
  // Shows a note about the job in the Details section, on a row of its own
  // named key, the text wrapped to the window's width.
  void showNote(const QString& key, const QString& text);
  // Hides the row named key, if there is one; the section goes with its last
  // row shown.
  void hideDetail(const QString& key);

  // The job (QueuedHost::TheJob).
  vesk::Job& job() { return TheJob(); }

  // vesk::JobHost
  // Kept aside without waking the UI thread; the next refresh runs them.
  void PostDisplayUpdate(std::function<void()> call) override;
  // Keep the count or step for the next refresh.
  void ShowCount(std::int32_t trial) override;
  void ShowStatus(const std::string& status) override;
  // EndJob (QueuedHost) closes the window, which ends the main window's loop,
  // and stops the workers.

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Draws the figures of the record as job setup has filled it: before
  // "Go!!", the lanes the job will run, none busy.
  void showEvent(QShowEvent* event) override;

 private:
  // Where the job is: what the Pause button reads and does.
  enum class Stage { kReady, kRunning, kHeld };

  void createControls();
  void createLayout();
  void createTimers();

  // vesk::QueuedHost: the watchdog timer, and the close that EndJob makes:
  // what came in last drawn, the refresh stopped, the dialog done.
  void StartTicking() override;
  void StopTicking() override;
  void Closing() override;

  // "Go!!" starts the workers, "Pause" holds them, "Resume" releases them; the
  // caption says which comes next.
  void togglePause();
  // The job's figures beyond the count, in the Details section: each
  // program's costs so far, the shrinking while it runs, and whether a
  // program is waiting. Read from the record as they are; the workers never
  // wait for them.
  void showJobFigures();

  // Seconds the job has run, not counting the time it was held.
  double runningSeconds() const;

  QLabel* countLabel_;
  // What the job has done so far, beside their captions: trials that came to
  // their verdict per second of running (time held does not count), the
  // running time, and how many lanes are in a trial now.
  QLabel* rateLabel_;
  QLabel* elapsedLabel_;
  QLabel* lanesBusyLabel_;
  QPushButton* pauseButton_;
  QPushButton* haltButton_;
  QStatusBar* statusBar_;
  // Further figures, one row each (showDetail); hidden while there is none.
  QWidget* details_;
  QFormLayout* detailsForm_;
  QHash<QString, QLabel*> detailValues_;
  QTimer* watchdog_;  // stopped until a worker arms it; TickWatchdog on its timeout
  // Draws the latest count, step and figures while the job runs.
  QTimer* refreshTimer_;

  Stage stage_ = Stage::kReady;
  // The count and step the display updates since the last refresh kept.
  std::optional<std::int32_t> latestCount_;
  std::optional<QString> latestStatus_;
  // The step last drawn, as the engine worded it; while held the status
  // line shows it marked as held.
  QString step_;
  QElapsedTimer clock_;      // from "Go!!"
  qint64 heldMs_ = 0;        // held time before the current hold
  qint64 heldSinceMs_ = -1;  // the clock when the current hold began; -1: none
  // Watches the QueuedHost's queue.
  QSocketNotifier* postedNotifier_;
};
