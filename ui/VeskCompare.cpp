#include "ui/VeskCompare.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "engine/file_ops.h"
#include "engine/first_difference.h"
#include "engine/job_files.h"
#include "engine/lane_files.h"
#include "engine/job_record.h"
#include "engine/outcome.h"
#include "engine/program_sources.h"
#include "engine/random_source.h"
#include "ui/Comparing.h"
#include "ui/DifferenceWindow.h"
#include "ui/FormStyle.h"
#include "ui/Interrupts.h"

namespace {

// File names go to the system in its own encoding, not as typed characters.
std::string FileName(const QLineEdit* edit) {
  return QFile::encodeName(edit->text()).toStdString();
}

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The message that ends a job: the outcome's, or for a program that could not
// be started, which and why; with a second line when a program printed the
// answer it should have written.
QString OutcomeText(const vesk::JobRecord& record, const vesk::JobSettings& settings) {
  const std::int32_t outcome = record.Outcome;
  if (outcome == vesk::ocCannotStart) {
    const std::string error = vesk::CannotStartMessage(record.FailingTrial, settings.Generator,
                                                       settings.Prog1, settings.Prog2);
    if (!error.empty()) return QString::fromStdString(error);
  }
  QString text = FromView(vesk::OutcomeMessage(outcome));
  const std::string note = vesk::PrintedInsteadNote(record.FailingTrial, outcome);
  if (!note.empty()) {
    text += "\n" + QString::fromStdString(note) +
            ": for programs that use standard input and output, check \"Standard input and "
            "output\" under Control, Options...";
  }
  return text;
}

// Messages of more lines than this show their first line, and the whole text
// in the message box's details.
constexpr qsizetype kShortMessageLines = 3;

}  // namespace

TVeskCompareMain::TVeskCompareMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("VeskCompareMain"));
  setWindowTitle(QStringLiteral("VeskCompareMain"));
  // Title, system menu, minimise and close; no maximise.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  move(424, 304);

  MainMenu = menuBar();
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  ControlMENU = MainMenu->addMenu(QStringLiteral("Control"));
  ControlMENU->setObjectName(QStringLiteral("ControlMENU"));
  OptionsMENU = ControlMENU->addAction(QStringLiteral("Options..."));
  OptionsMENU->setObjectName(QStringLiteral("OptionsMENU"));
  ExitMENU = ControlMENU->addAction(QStringLiteral("Exit"));
  ExitMENU->setObjectName(QStringLiteral("ExitMENU"));
  AboutMENU = MainMenu->addAction(QStringLiteral("About"));
  AboutMENU->setObjectName(QStringLiteral("AboutMENU"));

  // The client area below the menu bar is 336 x 185; the window is
  // fixed to whatever that and the menu bar need. The menu keeps the
  // platform's menu font; the form font applies to the client area.
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("Client"));
  client->setFont(FormFont());
  client->setFixedSize(336, 185);
  setCentralWidget(client);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  Settings = new QGroupBox(QStringLiteral("Settings"), client);
  Settings->setObjectName(QStringLiteral("Settings"));
  Settings->setGeometry(8, 0, 321, 145);
  Generator = PlaceEdit(Settings, "Generator", QStringLiteral("Generator.exe"), {48, 24, 225, 20});
  Prog1Name = PlaceEdit(Settings, "Prog1Name", QStringLiteral("Standard.exe"), {48, 48, 225, 20});
  Prog2Name = PlaceEdit(Settings, "Prog2Name", QStringLiteral("Yourprog.exe"), {48, 72, 225, 20});
  Gen = PlaceLabel(Settings, "Gen", QStringLiteral("Gen"), {8, 26, 20, 13});
  BrowseGen = PlaceButton(Settings, "BrowseGen", QStringLiteral("..."), {280, 24, 25, 17});
  BrowseProg1 = PlaceButton(Settings, "BrowseProg1", QStringLiteral("..."), {280, 48, 25, 17});
  BrowseProg2 = PlaceButton(Settings, "BrowseProg2", QStringLiteral("..."), {280, 72, 25, 17});
  Prog1 = PlaceLabel(Settings, "Prog1", QStringLiteral("Prog1"), {8, 50, 28, 13});
  Prog2 = PlaceLabel(Settings, "Prog2", QStringLiteral("Prog2"), {8, 74, 28, 13});
  IngoreSpace = new QCheckBox(QStringLiteral("Ignore Spaces"), Settings);
  IngoreSpace->setObjectName(QStringLiteral("IngoreSpace"));
  IngoreSpace->setGeometry(216, 120, 89, 17);
  InputFileName = PlaceLabel(Settings, "InputFileName", QStringLiteral("InputFileName"),
                             {8, 98, 68, 13});
  OutPutfileName = PlaceLabel(Settings, "OutPutfileName", QStringLiteral("OutPutfileName"),
                              {8, 122, 74, 13});
  INF = PlaceEdit(Settings, "INF", QStringLiteral("input.txt"), {88, 96, 121, 20});
  OUF = PlaceEdit(Settings, "OUF", QStringLiteral("output.txt"), {88, 120, 121, 20});

  Go = PlaceButton(client, "Go", QStringLiteral("Go~~!"), {44, 152, 113, 25});
  ExitBTN = PlaceButton(client, "ExitBTN", QStringLiteral("Exit"), {180, 152, 115, 25});
  Time = PlaceLabel(Settings, "Time", QStringLiteral("TimeLimit(s):"), {216, 98, 58, 13});
  TimeLimit = PlaceEdit(Settings, "TimeLimit", QString::number(vesk::kMinTimeLimitSecs),
                        {280, 97, 19, 16});
  TimeLimit->setReadOnly(true);
  // The edit is narrower than its frame and inner margins allow for two
  // digits; the frame stays, the inner margins go.
  TimeLimit->setTextMargins(-2, 0, -2, 0);
  Adjust = new TUpDown(Settings);
  Adjust->setObjectName(QStringLiteral("Adjust"));
  Adjust->setGeometry(299, 97, 16, 16);

  // Settings' controls first, then Go and Exit.
  QWidget* const tabOrder[] = {Generator, Prog1Name, Prog2Name, BrowseGen, BrowseProg1,
                               BrowseProg2, IngoreSpace, INF, OUF, TimeLimit, Adjust, Go, ExitBTN};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

  // Messages can be selected and copied. A long one (a compiler's messages)
  // shows its first line, with the whole text in the box's details.
  ShowMessage = [this](const QString& text) {
    const QStringList lines = text.split('\n');
    const bool longText = lines.size() > kShortMessageLines;
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(),
                    longText ? lines.first() : text, QMessageBox::Ok, this);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (longText) box.setDetailedText(text);
    box.exec();
  };

  connect(ExitMENU, &QAction::triggered, this, &TVeskCompareMain::ExitMENUClick);
  connect(OptionsMENU, &QAction::triggered, this, &TVeskCompareMain::OptionsMENUClick);
  connect(AboutMENU, &QAction::triggered, this, &TVeskCompareMain::AboutMENUClick);
  connect(BrowseGen, &QPushButton::clicked, this, &TVeskCompareMain::BrowseGenClick);
  connect(BrowseProg1, &QPushButton::clicked, this, &TVeskCompareMain::BrowseProg1Click);
  connect(BrowseProg2, &QPushButton::clicked, this, &TVeskCompareMain::BrowseProg2Click);
  connect(Adjust, &TUpDown::Click, this, &TVeskCompareMain::AdjustClick);
  connect(Go, &QPushButton::clicked, this, &TVeskCompareMain::GoClick);
  connect(ExitBTN, &QPushButton::clicked, this, &TVeskCompareMain::ExitBTNClick);
  connect(new TInterrupts(this), &TInterrupts::Interrupted, this, &TVeskCompareMain::Interrupt);

  FormCreate();
}

TVeskCompareMain::~TVeskCompareMain() = default;

void TVeskCompareMain::FormCreate() { vesk::ProgramRandom().SeedFromClock(); }

void TVeskCompareMain::BrowseGenClick() { BrowseInto(Generator); }
void TVeskCompareMain::BrowseProg1Click() { BrowseInto(Prog1Name); }
void TVeskCompareMain::BrowseProg2Click() { BrowseInto(Prog2Name); }

// A dialog kept between browses would go on watching the working directory,
// where every trial creates and renames files, and keep a thread busy with
// it; so each browse makes its own. It opens in the current directory, which
// nothing here changes.
void TVeskCompareMain::BrowseInto(QLineEdit* edit) {
  QFileDialog OpenFile(this);
  OpenFile.setObjectName(QStringLiteral("OpenFile"));
  OpenFile.setAcceptMode(QFileDialog::AcceptOpen);
  OpenFile.setFileMode(QFileDialog::ExistingFile);
  // Linux programs rarely carry an extension, hence the second filter.
  OpenFile.setNameFilters({QStringLiteral("Executable Files(*.exe)"),
                           QStringLiteral("All Files (*)")});
  if (OpenFile.exec() != QDialog::Accepted) return;
  const QStringList chosen = OpenFile.selectedFiles();
  if (!chosen.isEmpty()) edit->setText(QDir::toNativeSeparators(chosen.first()));
}

void TVeskCompareMain::AdjustClick(TUDBtnType Button) {
  int limit = TimeLimit->text().toInt();
  if (Button == btNext) ++limit;
  if (Button == btPrev) --limit;
  limit = std::clamp(limit, int{vesk::kMinTimeLimitSecs}, int{vesk::kMaxTimeLimitSecs});
  TimeLimit->setText(QString::number(limit));
}

void TVeskCompareMain::GoClick() {
  vesk::JobSettings settings;
  settings.Generator = FileName(Generator);
  settings.Prog1 = FileName(Prog1Name);
  settings.Prog2 = FileName(Prog2Name);
  settings.InputName = FileName(INF);
  settings.OutputName = FileName(OUF);
  settings.IgnoreSpaces = IngoreSpace->isChecked();
  settings.TimeLimitSecs = TimeLimit->text().toInt();
  settings.Checker = QFile::encodeName(Options.Checker).toStdString();
  // The job's names resolve against the directory the process is in now.
  const std::string workingDirectory = QFile::encodeName(QDir::currentPath()).toStdString();

  vesk::ScratchCopies copies;
  const vesk::SetupResult setup = vesk::PrepareScratch(settings, workingDirectory, copies);
  if (setup.error != vesk::SetupError::kNone) {
    ShowMessage(FromView(setup.message));
    return;
  }
  // Sources are compiled (or found in the cache) before the Comparing window
  // comes up; a compiler's messages are shown whole.
  vesk::SourceOptions sourceOptions;
  if (!Options.CxxFlags.isEmpty()) sourceOptions.cxxFlags = vesk::SplitFlags(Options.CxxFlags.toStdString());
  if (!Options.CFlags.isEmpty()) sourceOptions.cFlags = vesk::SplitFlags(Options.CFlags.toStdString());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const vesk::SourcesResult sources =
      vesk::PrepareSources(settings, copies, workingDirectory, sourceOptions);
  QApplication::restoreOverrideCursor();
  if (sources.status != vesk::SourcesResult::Status::kOk) {
    vesk::RemoveScratch(copies, workingDirectory);
    ShowMessage(QString::fromStdString(sources.message).trimmed());
    return;
  }

  // No owner: the window is released here, not with this one.
  auto window = std::make_unique<TCompMain>(workingDirectory);
  vesk::JobRecord& record = window->TheJob().Record;
  vesk::FillRecord(record, settings, copies);
  vesk::FillCommands(record, sources);
  record.KeepAnswers = Options.KeepAnswers;
  record.Stdio = Options.Stdio;
  if (Options.NumbersEpsilon)
    record.Comparison = {vesk::CompareMode::kNumbers, *Options.NumbersEpsilon};
  // What the programs print passes through the scratch directory, so that
  // one that printed its answer instead of writing the file can be told so.
  if (!Options.Stdio) record.CaptureDir = copies.Dir;
  setEnabled(false);
  running_ = window.get();
  window->exec();
  running_ = nullptr;
  // The record's results are final once the workers are joined.
  window->TheJob().StopAndJoin();
  const QString message = OutcomeText(record, settings);
  std::string kept[2];
  vesk::CompareOptions comparison;
  if (Options.KeepAnswers) {
    for (int i = 0; i < 2; ++i) kept[i] = record.KeptAnswers[i];
    comparison = vesk::JobComparison(record);
  }
  vesk::TearDownLaneDirs(record, workingDirectory);
  // Joins the worker; by then every child is ended and reaped, so no copy is
  // still in use when it is deleted.
  window.reset();
  vesk::RemoveScratch(copies, workingDirectory);
  setEnabled(true);
  if (interruptedBy_ != 0) {
    QApplication::exit(128 + interruptedBy_);
    return;
  }
  ShowMessage(message);
  if (!kept[0].empty() && !kept[1].empty()) {
    const auto at = [&](const std::string& name) {
      return vesk::ResolvePath(workingDirectory, name);
    };
    ShowDifference(at(settings.InputName), at(kept[0]), at(kept[1]), comparison);
  }
}

void TVeskCompareMain::ShowDifference(const std::string& input, const std::string& answer1,
                                      const std::string& answer2,
                                      const vesk::CompareOptions& comparison) {
  const vesk::FirstDifference difference = vesk::Locate(answer1, answer2, comparison);
  auto* window = new TDifferenceWindow(input, answer1, answer2, difference, this);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

void TVeskCompareMain::OptionsMENUClick() {
  TOptionsDialog dialog(Options, this);
  if (dialog.exec() == QDialog::Accepted) Options = dialog.Options();
}

void TVeskCompareMain::ExitBTNClick() { close(); }

void TVeskCompareMain::ExitMENUClick() { close(); }

void TVeskCompareMain::Interrupt(int signal) {
  if (interruptedBy_ == 0) interruptedBy_ = signal;
  if (running_ != nullptr) {
    // Closes the window; GoClick goes on from its modal loop and quits.
    running_->HaltBTNClick();
    return;
  }
  QApplication::exit(128 + interruptedBy_);
}

void TVeskCompareMain::AboutMENUClick() {
  ShowMessage(QStringLiteral("Vesk Compare\nVersion 0.01"));
}
