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
#include <exception>

#include "engine/base/random_source.h"
#include "engine/compare/first_difference.h"
#include "engine/setup/job_pipeline.h"
#include "ui/Comparing.h"
#include "ui/DifferenceWindow.h"
#include "ui/FileDrop.h"
#include "ui/FormStyle.h"
#include "ui/Interrupts.h"
#include "ui/OptionsDialog.h"

namespace {

// File names go to the system in its own encoding, not as typed characters.
std::string FileName(const QLineEdit* edit) {
  return QFile::encodeName(edit->text()).toStdString();
}

// The message that ends a job: the outcome (or why it could not start),
// then the lines about the trial that ended it.
QString MessageOf(const vesk::JobReport& report) {
  QString text = QFile::decodeName(QByteArray::fromStdString(report.headline));
  for (const std::string& line : report.notes)
    text += "\n" + QFile::decodeName(QByteArray::fromStdString(line));
  return text;
}

// How the report names the choice of standard streams.
constexpr const char* kStdioHint =
    "check \"Standard input and output\" under Control, Options...";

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
  TimeLimit = MakeEdit(Settings, "TimeLimit", QString::number(vesk::kTimeLimitRange.low));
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
  TimeLimit->setText(QString::number(saved->TimeLimitSecs));
  IngoreSpace->setChecked(saved->IgnoreSpaces);
  Options = saved->Options;
  // A position on a screen that is no longer there would hide the window.
  if (saved->Position && QGuiApplication::screenAt(*saved->Position) != nullptr)
    move(*saved->Position);
}

void TVeskCompareMain::AdjustClick(TUDBtnType Button) {
  int limit = TimeLimit->text().toInt();
  if (Button == btNext) ++limit;
  if (Button == btPrev) --limit;
  limit = std::clamp<int>(limit, vesk::kTimeLimitRange.low, vesk::kTimeLimitRange.high);
  TimeLimit->setText(QString::number(limit));
}

vesk::JobOptions TVeskCompareMain::JobChoices() const {
  vesk::JobOptions options = Options;
  options.generator = FileName(Generator);
  options.program1 = FileName(Prog1Name);
  options.program2 = FileName(Prog2Name);
  options.inputName = FileName(INF);
  options.outputName = FileName(OUF);
  options.timeLimitSecs = TimeLimit->text().toInt();
  if (IngoreSpace->isChecked()) {
    options.check = vesk::AnswerCheck::kIgnoreBlanks;
  } else if (options.check == vesk::AnswerCheck::kIgnoreBlanks) {
    options.check = vesk::AnswerCheck::kExact;
  }
  return options;
}

void TVeskCompareMain::GoClick() {
  SaveRemembered(Fields());
  // The job's names resolve against the directory the process is in now.
  const std::string here = QFile::encodeName(QDir::currentPath()).toStdString();
  vesk::JobReport report;
  try {
    // Sources are compiled (or found in the cache) before the Comparing
    // window comes up.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    vesk::Preparation prepared = vesk::PrepareJob(JobChoices(), here);
    QApplication::restoreOverrideCursor();
    if (!prepared.job) {
      ShowMessage(MessageOf(prepared.refusal));
      return;
    }
    // Released before the prepared job, so that every child is ended and
    // reaped before its copy goes.
    TCompMain window(here);
    prepared.job->FillRecord(window.TheJob().Record);
    // Where the design puts it: just below the main window's top left.
    window.move(pos() + QPoint(5, 23));
    setEnabled(false);
    running_ = &window;
    window.exec();
    running_ = nullptr;
    // The Difference window shows where the kept answers differ.
    report = vesk::FinishJob(*prepared.job, window.TheJob(), {kStdioHint, false, false});
  } catch (const std::exception& e) {
    // A window, a thread or a descriptor that could not be made: whatever
    // was made is gone by now.
    running_ = nullptr;
    QApplication::restoreOverrideCursor();
    report = vesk::RefusedJob("Error:" + std::string(e.what()));
  }
  setEnabled(true);
  if (interruptedBy_ != 0) {
    QApplication::exit(128 + interruptedBy_);
    return;
  }
  ShowMessage(MessageOf(report));
  if (report.kept && Options.keepAnswers) ShowDifference(*report.kept);
}

void TVeskCompareMain::ShowDifference(const vesk::JobReport::KeptCase& kept) {
  const vesk::FirstDifference difference =
      vesk::Locate(kept.answers[0], kept.answers[1], kept.comparison);
  auto* window =
      new TDifferenceWindow(kept.input, kept.answers[0], kept.answers[1], difference, this);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

void TVeskCompareMain::OptionsMENUClick() {
  TOptionsDialog dialog(JobChoices(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  Options = dialog.Options();
  IngoreSpace->setChecked(Options.check == vesk::AnswerCheck::kIgnoreBlanks);
}

void TVeskCompareMain::IngoreSpaceClick(bool checked) {
  if (checked) {
    Options.check = vesk::AnswerCheck::kIgnoreBlanks;
  } else if (Options.check == vesk::AnswerCheck::kIgnoreBlanks) {
    Options.check = vesk::AnswerCheck::kExact;
  }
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
