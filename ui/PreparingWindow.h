// The Preparing window: what a job's preparation is doing while it runs on a
// thread of its own, with a Cancel that stops it.
#pragma once

#include <QDialog>
#include <QString>

#include <string>
#include <thread>

#include "engine/base/event_fd.h"
#include "engine/base/posted_calls.h"
#include "engine/setup/job_pipeline.h"

class QCloseEvent;
class QEventLoop;
class QLabel;
class QPushButton;

// Made without an owner for one job, by the main window. prepare() runs
// PrepareJob on a thread of its own and returns what it came to; meanwhile
// the UI thread goes on with its events, in a loop of prepare's own, so
// that every window keeps answering and repainting. The window comes up
// only once the preparation has taken kShowAfterMs (a compile, usually):
// what is being done ("Compiling program 2 (sol.cpp)...") over a busy bar,
// and "Cancel". Cancel, Escape and the window manager's close all cancel().
//
// The preparing thread reaches the window only through a queue of posted
// calls that the UI thread's loop runs (nothing of it goes through Qt's
// event queue); the window is never destroyed before that thread is joined.
//
// Object names: "Preparing" (the window), "PreparingStatus" (what is being
// done), "PreparingBusy" (the bar) and "CancelBTN".
class PreparingWindow final : public QDialog {
  Q_OBJECT

 public:
  // Long enough that a job without sources starts with no window flashing up.
  static constexpr int kShowAfterMs = 300;
  // The characters (of the font's average width) the window has room for
  // at least, and the most of a text shown whole.
  static constexpr int kUsualChars = 50;
  static constexpr int kMostChars = 80;

  explicit PreparingWindow(QWidget* parent = nullptr);
  // A preparation still running (prepare left by an exception) is stopped,
  // and its thread joined.
  ~PreparingWindow() override;

  // UI thread, once: PrepareJob(options, workingDirectory) on a thread of
  // its own, the UI thread's events processed until it has returned. Its
  // result: a prepared job, or the refusal; "Aborted" once cancel() stopped
  // it, with the compilers ended and nothing of the job left on disk. The
  // window is hidden again when it returns. Throws std::system_error when
  // the thread cannot be made.
  vesk::Preparation prepare(const vesk::JobOptions& options, const std::string& workingDirectory);

  // UI thread, any time: stops the preparation (the compilers running are
  // ended at once) and says "Cancelling..." until prepare returns. Nothing
  // once the preparation has ended.
  void cancel();
  bool cancelled() const { return cancelled_; }

  // UI thread: shows what the preparation is doing now, shortened in the
  // middle when longer than about kMostChars characters (the whole text in
  // the tooltip); the window widens for a text up to that. Nothing after a
  // cancel: what is told then is a step the preparation is leaving already.
  void showDoing(const QString& doing);
  // What the preparation is doing now, whole.
  QString doing() const { return doing_; }

  // Escape: cancel().
  void reject() override;

 signals:
  // What the preparation has started doing: each step as the engine tells
  // it ("Compiling program 2 (sol.cpp)..."), then "Cancelling..." after a
  // cancel.
  void doingChanged(const QString& doing);

 protected:
  // The window manager's close: cancel(); the window goes when prepare
  // returns.
  void closeEvent(QCloseEvent* event) override;

 private:
  void runPostedCalls();

  QLabel* status_;
  QString doing_;
  QPushButton* cancelButton_;

  // Readable once cancelled: PrepareJob's stopFd.
  vesk::EventFd stop_;
  // From the preparing thread to the UI thread.
  vesk::PostedCalls posted_;
  std::thread worker_;
  // Written by the preparing thread, read once it has been joined.
  vesk::Preparation result_;
  // The loop prepare runs, while it runs.
  QEventLoop* loop_ = nullptr;
  // The preparing thread has posted its end.
  bool finished_ = false;
  bool cancelled_ = false;
};
