// The main window: the settings of the next job, and "Go~~!", which runs it.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <string>

#include "engine/setup/job_options.h"
#include "engine/setup/job_report.h"
#include "ui/RememberedFields.h"
#include "ui/UpDownArrows.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QString;
class ComparingWindow;
class PreparingWindow;
namespace vesk {
class PreparedJob;
struct Preparation;
}  // namespace vesk

// Made with the defaults, the job's folder (the "Folder" field) being the
// process's current directory; restoreFields puts back what was saved last
// (the program calls it at start). The fields, the options and the window's
// position and width are saved when a job starts and whenever the window
// closes (Exit, Ctrl+Q, the window manager's close, a signal). While a job is
// prepared (its Preparing window) and while its Comparing window is up, this
// window is disabled (it still repaints); closing it then cancels the
// preparation or halts the job, and once the job is torn down the window
// closes and the program quits. It catches SIGINT, SIGTERM and SIGHUP while it
// exists (see quitOnSignal). Laid out from the platform's font, it is fixed at
// the height its layout asks for; its width is the user's.
//
// Its controls keep the object names and captions the user, the tests and the
// x11 session script know them by ("Go", "ExitBTN", "IngoreSpace", "INF",
// "OUF", "Folder", ...). The generator's field has the focus at start.
class MainWindow final : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // How a message reaches the user: by default a modal message box with one
  // OK button, captioned with the application's name. Tests replace it.
  std::function<void(const QString&)> showMessage;
  // How a job's outcome is shown: the message, with the box's icon and a
  // sentence more under it (the box's informative text; after "Difference
  // Data Found!" it says how many trials ran and which file holds the case),
  // or in the status line instead of a box.
  struct OutcomeMessage {
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString informative;
    bool inStatusLine = false;
  };
  // While showMessage shows a job's outcome: its informative text, else
  // empty.
  QString messageInformativeText() const {
    return shownOutcome_ != nullptr ? shownOutcome_->informative : QString();
  }

  // The choices of the Options dialog (Control, Options), for every job;
  // the fields stand for the programs, the names, the time limit and
  // blank-blind comparison, and setting the options leaves them as they are.
  // With keepAnswers, a difference keeps both answers of the failing trial
  // beside the input (as the output name with ".1" and ".2") and, after the
  // message, the Difference window opens on them.
  const vesk::JobOptions& jobOptions() const { return options_; }
  void setJobOptions(const vesk::JobOptions& options) { options_ = options; }

  // How the program was started, which decides the job's folder at start:
  // from a terminal, the current directory, as for any program run there;
  // from the desktop's menu (whose entry passes --from-menu), where the
  // current directory is the home folder, the folder last used.
  enum class StartedFrom { kTerminal, kMenu };
  static StartedFrom StartedFromArguments(const QStringList& arguments);

  // The fields and options as they are now, and putting back saved ones.
  // Started from the menu, the folder is the one last used while it is still
  // a folder, else the folder of the first program named by a whole path,
  // else the current directory; started from a terminal it stays the
  // current directory.
  RememberedFields fields() const;
  void restoreFields(StartedFrom startedFrom = StartedFrom::kTerminal);

  // The Preparing window of the job startJob is preparing, else null.
  PreparingWindow* preparingJob() const { return preparing_; }
  // The Comparing window of the job startJob is running, else null.
  ComparingWindow* runningJob() const { return running_; }

 protected:
  // With no job, saves the fields and closes. During a job, cancels its
  // preparation or halts it, and closes once startJob has torn it down
  // (without its outcome's message).
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Keeps the window as tall as its layout needs, whenever that changes.
  bool event(QEvent* event) override;

 private:
  void createMenus();
  void createFields();
  void createLayout();
  void createConnections();

  // "Go~~!": runs one job (runJob) with this window disabled, then shows its
  // outcome (showOutcome), unless the program quits or the window closes.
  void startJob();
  // Runs one job to its report, whatever happens: its preparation on a
  // thread of its own (prepareJob, the Preparing window), then, when it is
  // prepared, the Comparing window until it closes and the finishing
  // (hostJob). An exception becomes a refusal.
  vesk::JobReport runJob(const vesk::JobOptions& options, const std::string& folder);
  vesk::Preparation prepareJob(const vesk::JobOptions& options, const std::string& folder);
  vesk::JobReport hostJob(vesk::PreparedJob& job, const std::string& folder);
  // Shows a job's outcome through showMessage, whose default box takes its
  // look from it.
  void showOutcome(const OutcomeMessage& outcome);
  // Steps the time limit by one, within 1 to 20 seconds.
  void stepTimeLimit(UpDownArrows::Arrow arrow);
  // Opens the Options dialog; its choices apply from the next job on. Its
  // comparison and "Ignore Spaces" agree: checking the box chooses blank-blind
  // comparison, and the dialog's choice sets the box.
  void editOptions();
  void applyIgnoreSpaces(bool checked);
  // The About box: the program's icon, its version, licence and homepage,
  // and a button that shows Qt's own.
  void showAbout();
  static QString aboutText();
  // F1: the user's manual (installed beside the program; see ManualPath)
  // in a window of its own, brought to the front and given the keys; F1
  // again brings the open one back.
  void showManual();
  // SIGINT, SIGTERM or SIGHUP: the program ends as "Halt" and "Exit" would.
  // A running job is halted and startJob tears it down as after any halt
  // (children ended and reaped, scratch removed), then quits instead of
  // showing the outcome; with no job running the application quits at once,
  // which also ends any message box or dialog that is up. The application's
  // event loop returns 128 + signal, the status of a program ended by it.
  void quitOnSignal(int signal);
  // The default of showMessage: a message box, looking as the outcome being
  // shown says, or for a job the user halted, the status line ("Aborted").
  void showMessageBox(const QString& text);
  // A message of many lines (a compiler's), in a resizable box.
  void showLongMessage(const QString& headline, const QString& text);

  // The options of the next job: the dialog's, with the fields' values.
  vesk::JobOptions optionsWithFields() const;
  // The next job's folder, whole: the Folder field's (a relative one from
  // the current directory), or the current directory when it is empty.
  std::string jobFolder() const;
  // Opens a Difference window, not modal, on the input and the kept answers;
  // it goes when closed.
  void showDifference(const vesk::JobReport::KeptCase& kept);

  QMenu* controlMenu_;
  QAction* optionsAction_;
  QAction* exitAction_;
  QAction* aboutAction_;
  QAction* manualAction_;
  QGroupBox* settingsBox_;
  QLineEdit* folderEdit_;
  QPushButton* browseFolderButton_;
  QLineEdit* generatorEdit_;
  QLineEdit* program1Edit_;
  QLineEdit* program2Edit_;
  QPushButton* browseGeneratorButton_;
  QPushButton* browseProgram1Button_;
  QPushButton* browseProgram2Button_;
  QCheckBox* ignoreSpacesBox_;
  QLineEdit* inputNameEdit_;
  QLineEdit* outputNameEdit_;
  QLineEdit* timeLimitEdit_;
  UpDownArrows* timeLimitArrows_;
  QPushButton* goButton_;
  QPushButton* exitButton_;

  vesk::JobOptions options_;
  // The Preparing window while startJob waits for the preparation, else null.
  PreparingWindow* preparing_ = nullptr;
  // The Comparing window while startJob runs its modal loop, else null.
  ComparingWindow* running_ = nullptr;
  // The first signal received; 0 for none.
  int interruptedBy_ = 0;
  // The outcome showOutcome is showing, for the length of its showMessage
  // call (the hook takes the text only), else null.
  const OutcomeMessage* shownOutcome_ = nullptr;
  // The window was closed during the job: close it once the job is gone.
  bool closeAfterJob_ = false;
  // The manual's window while it is open.
  QPointer<QWidget> manual_;
};
