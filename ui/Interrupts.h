// SIGINT, SIGTERM and SIGHUP taken as a Qt signal on the UI thread.
//
// The handler only writes the signal's number into a pipe, which is safe in
// any thread at any moment; a socket notifier on the UI thread reads it and
// emits interrupted there, so the response is ordinary code run by the event
// loop. No signal is blocked, so threads and children keep their usual
// masks, and a signal that the process was started with ignored (nohup, a
// background job) stays ignored.
#pragma once

#include <QObject>

class QSocketNotifier;

// Catches the three signals while any Interrupts exists; the dispositions
// they had are restored when the last one goes. With several at once, each
// signal reaches one of them.
class Interrupts final : public QObject {
  Q_OBJECT

 public:
  // Throws std::system_error when the pipe cannot be made.
  explicit Interrupts(QObject* parent = nullptr);
  ~Interrupts() override;

 signals:
  // Once per signal received, with its number.
  void interrupted(int signal);

 private:
  void readPipe();

  QSocketNotifier* notifier_;
};
