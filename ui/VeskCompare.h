// The main window: the settings of the next job, and "Go~~!", which runs it.
#pragma once

#include <QMainWindow>

#include <functional>
#include <string>

#include "engine/setup/job_options.h"
#include "engine/setup/job_report.h"
#include "ui/Remembered.h"
#include "ui/UpDown.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QString;
class TCompMain;

// Made with the defaults; RestoreFields puts back what the last job started
// with (the program calls it at start), and every job saves its fields, the
// options and the window's position first. While a job's Comparing window is
// up, this window is disabled. It catches SIGINT, SIGTERM and SIGHUP while it
// exists (see Interrupt). Laid out from the platform's font, it is fixed at
// the size its layout asks for.
class TVeskCompareMain final : public QMainWindow {
  Q_OBJECT

 public:
  explicit TVeskCompareMain(QWidget* parent = nullptr);
  ~TVeskCompareMain() override;

  QMenuBar* MainMenu;
  QMenu* ControlMENU;
  QAction* ExitMENU;
  QAction* AboutMENU;
  QGroupBox* Settings;
  QLineEdit* Generator;
  QLineEdit* Prog1Name;
  QLineEdit* Prog2Name;
  QLabel* Gen;
  QPushButton* BrowseGen;
  QPushButton* BrowseProg1;
  QPushButton* BrowseProg2;
  QLabel* Prog1;
  QLabel* Prog2;
  QCheckBox* IngoreSpace;
  QLabel* InputFileName;
  QLabel* OutPutfileName;
  QLineEdit* INF;
  QLineEdit* OUF;
  // The open-file dialog OpenFile is made for each browse (see BrowseInto).
  QPushButton* Go;
  QPushButton* ExitBTN;
  QLabel* Time;
  QLineEdit* TimeLimit;
  TUpDown* Adjust;

  // How a message reaches the user: by default a modal message box with one
  // OK button, captioned with the application's name. Tests replace it.
  std::function<void(const QString&)> ShowMessage;

  // The choices of the Options dialog (Control, Options), for every job;
  // the fields above stand for the programs, the names, the time limit and
  // blank-blind comparison. With keepAnswers, a difference keeps both answers
  // of the failing trial beside the input (as the output name with ".1" and
  // ".2") and, after the message, the Difference window opens on them.
  vesk::JobOptions Options;
  QAction* OptionsMENU;

  void FormCreate();
  // The fields and options as they are now, and putting back saved ones.
  TRemembered Fields() const;
  void RestoreFields();
  void BrowseGenClick();
  void BrowseProg1Click();
  void BrowseProg2Click();
  // Steps the time limit by one, within 1 to 20 seconds.
  void AdjustClick(TUDBtnType Button);
  // Runs one job: setup, the modal Comparing window, teardown, one message.
  void GoClick();
  void ExitBTNClick();
  void ExitMENUClick();
  // Opens the Options dialog; its choices apply from the next job on. Its
  // comparison and "Ignore Spaces" agree: checking the box chooses blank-blind
  // comparison, and the dialog's choice sets the box.
  void OptionsMENUClick();
  void IngoreSpaceClick(bool checked);
  void AboutMENUClick();
  // SIGINT, SIGTERM or SIGHUP: the program ends as "Halt" and "Exit" would.
  // A running job is halted and GoClick tears it down as after any halt
  // (children ended and reaped, scratch removed), then quits instead of
  // showing the outcome; with no job running the application quits at once,
  // which also ends any message box or dialog that is up. The application's
  // event loop returns 128 + signal, the status of a program ended by it.
  void Interrupt(int signal);

 private:
  // The options of the next job: the dialog's, with the fields' values.
  vesk::JobOptions JobChoices() const;
  // Opens a Difference window, not modal, on the input and the kept answers;
  // it goes when closed.
  void ShowDifference(const vesk::JobReport::KeptCase& kept);
  // Runs the open-file dialog, in the folder last chosen from; when a file
  // was chosen, puts its full path into edit.
  void BrowseInto(QLineEdit* edit);

  // The Comparing window while GoClick runs its modal loop, else null.
  TCompMain* running_ = nullptr;
  // The first signal received; 0 for none.
  int interruptedBy_ = 0;
};
