#include "ui/VeskCompare.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "engine/file_ops.h"
#include "engine/first_difference.h"
#include "engine/job_files.h"
#include "engine/job_notes.h"
#include "engine/job_record.h"
#include "engine/lane_files.h"
#include "engine/outcome.h"
#include "engine/program_sources.h"
#include "engine/random_source.h"
#include "engine/saved_cases.h"
#include "engine/shrink_state.h"
#include "ui/Comparing.h"
#include "ui/DifferenceWindow.h"
#include "ui/FileDrop.h"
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
// be started, which and why; with a further line when a program printed the
// answer it should have written, when the input was shrunk, and for the seed
// of the failing trial, as vesk prints them.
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
  for (const std::string& line : {vesk::ShrunkNote(record), vesk::SeedNote(record)}) {
    if (!line.empty()) text += "\n" + QString::fromStdString(line);
  }
  return text;
}

// Messages of more lines than this (a compiler's) show their first line, and
// the whole text in the message box's details; an outcome with all its notes
// is shown whole.
constexpr qsizetype kShortMessageLines = 5;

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

  // The design's arrangement, laid out from the platform's font: in
  // Settings, the three programs one a row with their labels before and "..."
  // after; below them the input and output names, and beside those the time
  // limit over "Ignore Spaces". "Go~~!" and "Exit" side by side below.
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("Client"));
  setCentralWidget(client);

  Settings = new QGroupBox(QStringLiteral("Settings"), client);
  Settings->setObjectName(QStringLiteral("Settings"));
  Generator = MakeEdit(Settings, "Generator", QStringLiteral("Generator.exe"));
  Prog1Name = MakeEdit(Settings, "Prog1Name", QStringLiteral("Standard.exe"));
  Prog2Name = MakeEdit(Settings, "Prog2Name", QStringLiteral("Yourprog.exe"));
  Gen = MakeLabel(Settings, "Gen", QStringLiteral("Gen"));
  BrowseGen = MakeButton(Settings, "BrowseGen", QStringLiteral("..."));
  BrowseProg1 = MakeButton(Settings, "BrowseProg1", QStringLiteral("..."));
  BrowseProg2 = MakeButton(Settings, "BrowseProg2", QStringLiteral("..."));
  Prog1 = MakeLabel(Settings, "Prog1", QStringLiteral("Prog1"));
  Prog2 = MakeLabel(Settings, "Prog2", QStringLiteral("Prog2"));
  IngoreSpace = new QCheckBox(QStringLiteral("Ignore Spaces"), Settings);
  IngoreSpace->setObjectName(QStringLiteral("IngoreSpace"));
  InputFileName = MakeLabel(Settings, "InputFileName", QStringLiteral("InputFileName"));
  OutPutfileName = MakeLabel(Settings, "OutPutfileName", QStringLiteral("OutPutfileName"));
  INF = MakeEdit(Settings, "INF", QStringLiteral("input.txt"));
  OUF = MakeEdit(Settings, "OUF", QStringLiteral("output.txt"));
  Go = MakeButton(client, "Go", QStringLiteral("Go~~!"));
  ExitBTN = MakeButton(client, "ExitBTN", QStringLiteral("Exit"));
  Time = MakeLabel(Settings, "Time", QStringLiteral("TimeLimit(s):"));
  TimeLimit = MakeEdit(Settings, "TimeLimit", QString::number(vesk::kMinTimeLimitSecs));
  TimeLimit->setReadOnly(true);
  Adjust = new TUpDown(Settings);
  Adjust->setObjectName(QStringLiteral("Adjust"));

  // Room for the widest limit, "20", and for names about as long as the
  // design's fields held; "..." as narrow as its caption allows.
  const int charWidth = fontMetrics().averageCharWidth();
  QStyleOptionFrame frame;
  frame.initFrom(TimeLimit);
  const QSize limitText(TextWidth(TimeLimit, QStringLiteral("20")) + 2 * charWidth,
                        TimeLimit->fontMetrics().height());
  TimeLimit->setFixedWidth(
      std::max(style()->sizeFromContents(QStyle::CT_LineEdit, &frame, limitText, TimeLimit).width(),
               TimeLimit->minimumSizeHint().width()));
  const int editHeight = TimeLimit->sizeHint().height();
  Adjust->setFixedSize(std::max(editHeight * 3 / 4, 12), editHeight);
  for (QLineEdit* edit : {INF, OUF}) edit->setMinimumWidth(20 * charWidth);
  for (QLineEdit* edit : {Generator, Prog1Name, Prog2Name}) edit->setMinimumWidth(40 * charWidth);
  for (QPushButton* browse : {BrowseGen, BrowseProg1, BrowseProg2}) {
    browse->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    browse->setMinimumWidth(TextWidth(browse, browse->text()) + 3 * charWidth);
    browse->setMaximumWidth(browse->minimumWidth());
  }

  auto* grid = new QGridLayout(Settings);
  grid->addWidget(Gen, 0, 0);
  grid->addWidget(Generator, 0, 1, 1, 2);
  grid->addWidget(BrowseGen, 0, 3, 1, 2);
  grid->addWidget(Prog1, 1, 0);
  grid->addWidget(Prog1Name, 1, 1, 1, 2);
  grid->addWidget(BrowseProg1, 1, 3, 1, 2);
  grid->addWidget(Prog2, 2, 0);
  grid->addWidget(Prog2Name, 2, 1, 1, 2);
  grid->addWidget(BrowseProg2, 2, 3, 1, 2);
  grid->addWidget(InputFileName, 3, 0);
  grid->addWidget(INF, 3, 1);
  grid->addWidget(Time, 3, 2, Qt::AlignRight);
  auto* limit = new QHBoxLayout;
  limit->setSpacing(0);
  limit->addWidget(TimeLimit);
  limit->addWidget(Adjust);
  limit->addStretch();
  grid->addLayout(limit, 3, 3, 1, 2);
  grid->addWidget(OutPutfileName, 4, 0);
  grid->addWidget(OUF, 4, 1);
  grid->addWidget(IngoreSpace, 4, 2, 1, 3, Qt::AlignRight);
  grid->setColumnStretch(1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Go, 4);
  buttons->addStretch(1);
  buttons->addWidget(ExitBTN, 4);
  buttons->addStretch(1);
  auto* clientLayout = new QVBoxLayout(client);
  clientLayout->addWidget(Settings);
  clientLayout->addLayout(buttons);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // Programs can be dropped on their fields from a file manager.
  for (QLineEdit* edit : {Generator, Prog1Name, Prog2Name}) new TFileDrop(edit);

  // Settings' controls first, then Go and Exit.
  QWidget* const tabOrder[] = {Generator,   Prog1Name,   Prog2Name, BrowseGen, BrowseProg1,
                               BrowseProg2, IngoreSpace, INF,       OUF,       TimeLimit,
                               Adjust,      Go,          ExitBTN};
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
  connect(IngoreSpace, &QCheckBox::clicked, this, &TVeskCompareMain::IngoreSpaceClick);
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

// A dialog kept between browses would go on watching its folder, where
// every trial may create and rename files, and keep a thread busy with it;
// so each browse makes its own. It opens in the folder last chosen from (the
// current directory the first time) and leaves the current directory as it
// is.
void TVeskCompareMain::BrowseInto(QLineEdit* edit) {
  QFileDialog OpenFile(this);
  OpenFile.setObjectName(QStringLiteral("OpenFile"));
  OpenFile.setAcceptMode(QFileDialog::AcceptOpen);
  OpenFile.setFileMode(QFileDialog::ExistingFile);
  // Linux programs rarely carry an extension, hence the second filter.
  OpenFile.setNameFilters(
      {QStringLiteral("Executable Files(*.exe)"), QStringLiteral("All Files (*)")});
  if (const QString folder = LastFolder(); !folder.isEmpty() && QFileInfo(folder).isDir())
    OpenFile.setDirectory(folder);
  if (OpenFile.exec() != QDialog::Accepted) return;
  const QStringList chosen = OpenFile.selectedFiles();
  if (chosen.isEmpty()) return;
  edit->setText(QDir::toNativeSeparators(chosen.first()));
  SaveLastFolder(QFileInfo(chosen.first()).absolutePath());
}

TRemembered TVeskCompareMain::Fields() const {
  TRemembered fields;
  fields.Generator = Generator->text();
  fields.Prog1 = Prog1Name->text();
  fields.Prog2 = Prog2Name->text();
  fields.InputName = INF->text();
  fields.OutputName = OUF->text();
  fields.TimeLimitSecs = TimeLimit->text().toInt();
  fields.IgnoreSpaces = IngoreSpace->isChecked();
  fields.Options = Options;
  fields.Position = pos();
  return fields;
}

void TVeskCompareMain::RestoreFields() {
  const std::optional<TRemembered> saved = LoadRemembered();
  if (!saved) return;
  Generator->setText(saved->Generator);
  Prog1Name->setText(saved->Prog1);
  Prog2Name->setText(saved->Prog2);
  INF->setText(saved->InputName);
  OUF->setText(saved->OutputName);
  TimeLimit->setText(QString::number(std::clamp(saved->TimeLimitSecs, int{vesk::kMinTimeLimitSecs},
                                                int{vesk::kMaxTimeLimitSecs})));
  IngoreSpace->setChecked(saved->IgnoreSpaces);
  Options = saved->Options;
  Options.Lanes = std::clamp(Options.Lanes, 0, TOptionsDialog::kMaxLanes);
  Options.MemoryLimitMiB =
      std::clamp<std::int64_t>(Options.MemoryLimitMiB, 0, vesk::kMaxMemoryLimitMiB);
  Options.WallLimitSecs = std::clamp(Options.WallLimitSecs, 0, vesk::kMaxWallLimitSecs);
  Options.ShrinkSecs = std::clamp(Options.ShrinkSecs, 1, vesk::kMaxShrinkSecs);
  if (Options.Seed && *Options.Seed > static_cast<std::uint64_t>(vesk::kMaxSeed))
    Options.Seed.reset();
  // A position on a screen that is no longer there would hide the window.
  if (saved->Position && QGuiApplication::screenAt(*saved->Position) != nullptr)
    move(*saved->Position);
}

void TVeskCompareMain::AdjustClick(TUDBtnType Button) {
  int limit = TimeLimit->text().toInt();
  if (Button == btNext) ++limit;
  if (Button == btPrev) --limit;
  limit = std::clamp(limit, int{vesk::kMinTimeLimitSecs}, int{vesk::kMaxTimeLimitSecs});
  TimeLimit->setText(QString::number(limit));
}

namespace {

// With 0, one lane for each processor core.
std::int32_t LanesWanted(std::int32_t lanes) {
  if (lanes > 0) return lanes;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<std::int32_t>(cores) : 1;
}

}  // namespace

void TVeskCompareMain::GoClick() {
  SaveRemembered(Fields());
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

  const std::int32_t lanes = LanesWanted(Options.Lanes);
  if (!vesk::LaneNamesAllowed(lanes, settings.InputName, settings.OutputName)) {
    ShowMessage(
        QStringLiteral("Error:With more than one lane, the input and output names must "
                       "be plain file names"));
    return;
  }

  // The validator is looked for only when the input is to be shrunk: the
  // dialog keeps it, greyed, while shrinking is off.
  vesk::ShrinkSettings shrink;
  shrink.Enabled = Options.Shrink;
  shrink.TimeSecs = Options.ShrinkSecs;
  if (std::string error;
      Options.Shrink &&
      !vesk::UseValidator(shrink, QFile::encodeName(Options.Validator).toStdString(), error)) {
    ShowMessage(QFile::decodeName(QByteArray::fromStdString(error)));
    return;
  }
  const std::string casesFolder = QFile::encodeName(Options.CasesFolder).toStdString();

  vesk::ScratchCopies copies;
  const vesk::SetupResult setup = vesk::PrepareScratch(settings, workingDirectory, copies);
  if (setup.error != vesk::SetupError::kNone) {
    ShowMessage(FromView(setup.message));
    return;
  }
  // Sources are compiled (or found in the cache) before the Comparing window
  // comes up; a compiler's messages are shown whole.
  vesk::SourceOptions sourceOptions;
  if (!Options.CxxFlags.isEmpty())
    sourceOptions.cxxFlags = vesk::SplitFlags(Options.CxxFlags.toStdString());
  if (!Options.CFlags.isEmpty())
    sourceOptions.cFlags = vesk::SplitFlags(Options.CFlags.toStdString());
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
  record.Lanes = lanes;
  record.MemoryLimitMiB = Options.MemoryLimitMiB;
  record.WallLimitSecs = Options.WallLimitSecs;
  record.SeedArg = Options.SeedArg;
  if (Options.SeedArg) record.Seed = Options.Seed;  // drawn when the job starts, if not given
  record.Shrink = shrink;
  if (Options.ReplayCases && !casesFolder.empty())
    record.ReplayInputs = vesk::SavedCaseInputs(vesk::ResolvePath(workingDirectory, casesFolder));
  if (!vesk::MakeLaneDirs(copies.Dir, lanes, workingDirectory, record.LaneDirs)) {
    vesk::TearDownLaneDirs(record, workingDirectory);
    window.reset();
    vesk::RemoveScratch(copies, workingDirectory);
    ShowMessage(FromView(vesk::kCannotCreateScratchMessage));
    return;
  }
  // Where the design puts it: just below the main window's top left.
  window->move(pos() + QPoint(5, 23));
  setEnabled(false);
  running_ = window.get();
  window->exec();
  running_ = nullptr;
  // The record's results are final once the workers are joined.
  window->TheJob().StopAndJoin();
  QString message = OutcomeText(record, settings);
  std::string kept[2];
  vesk::CompareOptions comparison;
  if (Options.KeepAnswers) {
    for (int i = 0; i < 2; ++i) kept[i] = record.KeptAnswers[i];
    comparison = vesk::JobComparison(record);
  }
  vesk::TearDownLaneDirs(record, workingDirectory);
  // The failing case, with the input the lanes' teardown left here.
  if (!casesFolder.empty()) {
    if (const std::string line =
            vesk::SaveFailingCase(casesFolder, record, settings, workingDirectory);
        !line.empty())
      message += "\n" + QFile::decodeName(QByteArray::fromStdString(line));
  }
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
  TOptionsDialog dialog(Options, IngoreSpace->isChecked(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  Options = dialog.Options();
  IngoreSpace->setChecked(dialog.IgnoreSpaces());
}

void TVeskCompareMain::IngoreSpaceClick(bool checked) {
  if (!checked) return;
  Options.NumbersEpsilon.reset();
  Options.Checker.clear();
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
