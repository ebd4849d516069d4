#include "ui/MainWindow.h"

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
#include <exception>
#include <iterator>
#include <string>

#include "engine/base/random_source.h"
#include "engine/compare/first_difference.h"
#include "engine/setup/job_pipeline.h"
#include "ui/ComparingWindow.h"
#include "ui/DifferenceWindow.h"
#include "ui/FileDrop.h"
#include "ui/Interrupts.h"
#include "ui/NamedWidgets.h"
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
constexpr const char* kStdioHint = QT_TRANSLATE_NOOP(
    "MainWindow", "check \"Standard input and output\" under Control, Options...");
constexpr const char* kStdioOffHint = QT_TRANSLATE_NOOP(
    "MainWindow", "uncheck \"Standard input and output\" under Control, Options...");

// Messages of more lines than this (a compiler's) show their first line, and
// the whole text in the message box's details; an outcome with all its notes
// is shown whole.
constexpr qsizetype kShortMessageLines = 5;

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("VeskCompareMain"));
  setWindowTitle(tr("VeskCompareMain"));
  // Title, system menu, minimise and close; no maximise.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  move(424, 304);

  createMenus();
  createFields();
  createLayout();
  createConnections();
  showMessage = [this](const QString& text) { showMessageBox(text); };
  // Each run of the program draws other seeds.
  vesk::ProgramRandom().SeedFromClock();
}

MainWindow::~MainWindow() = default;

void MainWindow::createMenus() {
  menuBar()->setObjectName(QStringLiteral("MainMenu"));
  controlMenu_ = menuBar()->addMenu(tr("Control"));
  controlMenu_->setObjectName(QStringLiteral("ControlMENU"));
  optionsAction_ = controlMenu_->addAction(tr("Options..."));
  optionsAction_->setObjectName(QStringLiteral("OptionsMENU"));
  exitAction_ = controlMenu_->addAction(tr("Exit"));
  exitAction_->setObjectName(QStringLiteral("ExitMENU"));
  aboutAction_ = menuBar()->addAction(tr("About"));
  aboutAction_->setObjectName(QStringLiteral("AboutMENU"));
}

void MainWindow::createFields() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("Client"));
  setCentralWidget(client);

  settingsBox_ = new QGroupBox(tr("Settings"), client);
  settingsBox_->setObjectName(QStringLiteral("Settings"));
  // The default names are file names, not words: the programs open the
  // input and output by them, so they are the same in every language.
  generatorEdit_ = MakeEdit(settingsBox_, "Generator", QStringLiteral("Generator.exe"));
  program1Edit_ = MakeEdit(settingsBox_, "Prog1Name", QStringLiteral("Standard.exe"));
  program2Edit_ = MakeEdit(settingsBox_, "Prog2Name", QStringLiteral("Yourprog.exe"));
  browseGeneratorButton_ = MakeButton(settingsBox_, "BrowseGen", tr("..."));
  browseProgram1Button_ = MakeButton(settingsBox_, "BrowseProg1", tr("..."));
  browseProgram2Button_ = MakeButton(settingsBox_, "BrowseProg2", tr("..."));
  ignoreSpacesBox_ = new QCheckBox(tr("Ignore Spaces"), settingsBox_);
  ignoreSpacesBox_->setObjectName(QStringLiteral("IngoreSpace"));
  inputNameEdit_ = MakeEdit(settingsBox_, "INF", QStringLiteral("input.txt"));
  outputNameEdit_ = MakeEdit(settingsBox_, "OUF", QStringLiteral("output.txt"));
  goButton_ = MakeButton(client, "Go", tr("Go~~!"));
  exitButton_ = MakeButton(client, "ExitBTN", tr("Exit"));
  timeLimitEdit_ = MakeEdit(settingsBox_, "TimeLimit", QString::number(vesk::kTimeLimitRange.low));
  timeLimitEdit_->setReadOnly(true);
  timeLimitArrows_ = new UpDownArrows(settingsBox_);
  timeLimitArrows_->setObjectName(QStringLiteral("Adjust"));

  // Programs can be dropped on their fields from a file manager.
  for (QLineEdit* edit : {generatorEdit_, program1Edit_, program2Edit_}) new FileDrop(edit);
}

// In Settings, the three programs one a row with their labels before and
// "..." after; below them the input and output names, and beside those the
// time limit over "Ignore Spaces". "Go~~!" and "Exit" side by side below.
// All of it sized from the platform's font.
void MainWindow::createLayout() {
  // Room for the widest limit, "20", and for names of about forty
  // characters; "..." as narrow as its caption allows.
  const int charWidth = fontMetrics().averageCharWidth();
  QStyleOptionFrame frame;
  frame.initFrom(timeLimitEdit_);
  const QSize limitText(TextWidth(timeLimitEdit_, QStringLiteral("20")) + 2 * charWidth,
                        timeLimitEdit_->fontMetrics().height());
  timeLimitEdit_->setFixedWidth(std::max(
      style()->sizeFromContents(QStyle::CT_LineEdit, &frame, limitText, timeLimitEdit_).width(),
      timeLimitEdit_->minimumSizeHint().width()));
  const int editHeight = timeLimitEdit_->sizeHint().height();
  timeLimitArrows_->setFixedSize(std::max(editHeight * 3 / 4, 12), editHeight);
  for (QLineEdit* edit : {inputNameEdit_, outputNameEdit_}) edit->setMinimumWidth(20 * charWidth);
  for (QLineEdit* edit : {generatorEdit_, program1Edit_, program2Edit_})
    edit->setMinimumWidth(40 * charWidth);
  for (QPushButton* browse :
       {browseGeneratorButton_, browseProgram1Button_, browseProgram2Button_}) {
    browse->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    browse->setMinimumWidth(TextWidth(browse, browse->text()) + 3 * charWidth);
    browse->setMaximumWidth(browse->minimumWidth());
  }

  auto* grid = new QGridLayout(settingsBox_);
  const auto programRow = [&](int row, const char* labelName, const QString& caption,
                              QLineEdit* edit, QPushButton* browse) {
    grid->addWidget(MakeLabel(settingsBox_, labelName, caption), row, 0);
    grid->addWidget(edit, row, 1, 1, 2);
    grid->addWidget(browse, row, 3, 1, 2);
  };
  programRow(0, "Gen", tr("Gen"), generatorEdit_, browseGeneratorButton_);
  programRow(1, "Prog1", tr("Prog1"), program1Edit_, browseProgram1Button_);
  programRow(2, "Prog2", tr("Prog2"), program2Edit_, browseProgram2Button_);
  grid->addWidget(MakeLabel(settingsBox_, "InputFileName", tr("InputFileName")), 3, 0);
  grid->addWidget(inputNameEdit_, 3, 1);
  grid->addWidget(MakeLabel(settingsBox_, "Time", tr("TimeLimit(s):")), 3, 2, Qt::AlignRight);
  auto* limit = new QHBoxLayout;
  limit->setSpacing(0);
  limit->addWidget(timeLimitEdit_);
  limit->addWidget(timeLimitArrows_);
  limit->addStretch();
  grid->addLayout(limit, 3, 3, 1, 2);
  grid->addWidget(MakeLabel(settingsBox_, "OutPutfileName", tr("OutPutfileName")), 4, 0);
  grid->addWidget(outputNameEdit_, 4, 1);
  grid->addWidget(ignoreSpacesBox_, 4, 2, 1, 3, Qt::AlignRight);
  grid->setColumnStretch(1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(goButton_, 4);
  buttons->addStretch(1);
  buttons->addWidget(exitButton_, 4);
  buttons->addStretch(1);
  auto* clientLayout = new QVBoxLayout(centralWidget());
  clientLayout->addWidget(settingsBox_);
  clientLayout->addLayout(buttons);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // Settings' controls first, then Go and Exit.
  QWidget* const tabOrder[] = {generatorEdit_,
                               program1Edit_,
                               program2Edit_,
                               browseGeneratorButton_,
                               browseProgram1Button_,
                               browseProgram2Button_,
                               ignoreSpacesBox_,
                               inputNameEdit_,
                               outputNameEdit_,
                               timeLimitEdit_,
                               timeLimitArrows_,
                               goButton_,
                               exitButton_};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

void MainWindow::createConnections() {
  // "Exit" in the menu and the button do the same.
  connect(exitAction_, &QAction::triggered, this, &QWidget::close);
  connect(exitButton_, &QPushButton::clicked, this, &QWidget::close);
  connect(optionsAction_, &QAction::triggered, this, &MainWindow::editOptions);
  connect(aboutAction_, &QAction::triggered, this, &MainWindow::showAbout);
  const auto browseFor = [this](QPushButton* browse, QLineEdit* edit) {
    connect(browse, &QPushButton::clicked, this, [this, edit] { browseInto(edit); });
  };
  browseFor(browseGeneratorButton_, generatorEdit_);
  browseFor(browseProgram1Button_, program1Edit_);
  browseFor(browseProgram2Button_, program2Edit_);
  connect(timeLimitArrows_, &UpDownArrows::pressed, this, &MainWindow::stepTimeLimit);
  connect(ignoreSpacesBox_, &QCheckBox::clicked, this, &MainWindow::applyIgnoreSpaces);
  connect(goButton_, &QPushButton::clicked, this, &MainWindow::startJob);
  connect(new Interrupts(this), &Interrupts::interrupted, this, &MainWindow::quitOnSignal);
}

// Messages can be selected and copied. A long one (a compiler's messages)
// shows its first line, with the whole text in the box's details.
void MainWindow::showMessageBox(const QString& text) {
  const QStringList lines = text.split('\n');
  const bool longText = lines.size() > kShortMessageLines;
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(),
                  longText ? lines.first() : text, QMessageBox::Ok, this);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  if (longText) box.setDetailedText(text);
  box.exec();
}

// A dialog kept between browses would go on watching its folder, where
// every trial may create and rename files, and keep a thread busy with it;
// so each browse makes its own. It opens in the folder last chosen from (the
// current directory the first time) and leaves the current directory as it
// is.
void MainWindow::browseInto(QLineEdit* edit) {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("OpenFile"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // Linux programs rarely carry an extension, hence the second filter.
  dialog.setNameFilters({tr("Executable Files(*.exe)"), tr("All Files (*)")});
  if (const QString folder = LastBrowseFolder(); !folder.isEmpty() && QFileInfo(folder).isDir())
    dialog.setDirectory(folder);
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return;
  edit->setText(QDir::toNativeSeparators(chosen.first()));
  SaveLastBrowseFolder(QFileInfo(chosen.first()).absolutePath());
}

RememberedFields MainWindow::fields() const {
  RememberedFields fields;
  fields.generator = generatorEdit_->text();
  fields.program1 = program1Edit_->text();
  fields.program2 = program2Edit_->text();
  fields.inputName = inputNameEdit_->text();
  fields.outputName = outputNameEdit_->text();
  fields.timeLimitSecs = timeLimitEdit_->text().toInt();
  fields.ignoreSpaces = ignoreSpacesBox_->isChecked();
  fields.options = options_;
  fields.position = pos();
  return fields;
}

void MainWindow::restoreFields() {
  const std::optional<RememberedFields> saved = LoadRememberedFields();
  if (!saved) return;
  generatorEdit_->setText(saved->generator);
  program1Edit_->setText(saved->program1);
  program2Edit_->setText(saved->program2);
  inputNameEdit_->setText(saved->inputName);
  outputNameEdit_->setText(saved->outputName);
  timeLimitEdit_->setText(QString::number(saved->timeLimitSecs));
  ignoreSpacesBox_->setChecked(saved->ignoreSpaces);
  options_ = saved->options;
  // A position on a screen that is no longer there would hide the window.
  if (saved->position && QGuiApplication::screenAt(*saved->position) != nullptr)
    move(*saved->position);
}

void MainWindow::stepTimeLimit(UpDownArrows::Arrow arrow) {
  int limit = timeLimitEdit_->text().toInt();
  limit += arrow == UpDownArrows::Arrow::kUp ? 1 : -1;
  limit = std::clamp<int>(limit, vesk::kTimeLimitRange.low, vesk::kTimeLimitRange.high);
  timeLimitEdit_->setText(QString::number(limit));
}

vesk::JobOptions MainWindow::optionsWithFields() const {
  vesk::JobOptions options = options_;
  options.generator = FileName(generatorEdit_);
  options.program1 = FileName(program1Edit_);
  options.program2 = FileName(program2Edit_);
  options.inputName = FileName(inputNameEdit_);
  options.outputName = FileName(outputNameEdit_);
  options.timeLimitSecs = timeLimitEdit_->text().toInt();
  if (ignoreSpacesBox_->isChecked()) {
    options.check = vesk::AnswerCheck::kIgnoreBlanks;
  } else if (options.check == vesk::AnswerCheck::kIgnoreBlanks) {
    options.check = vesk::AnswerCheck::kExact;
  }
  return options;
}

void MainWindow::startJob() {
  SaveRememberedFields(fields());
  // The job's names resolve against the directory the process is in now.
  const std::string here = QFile::encodeName(QDir::currentPath()).toStdString();
  vesk::JobReport report;
  try {
    // Sources are compiled (or found in the cache) before the Comparing
    // window comes up.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    vesk::Preparation prepared = vesk::PrepareJob(optionsWithFields(), here);
    QApplication::restoreOverrideCursor();
    if (!prepared.job) {
      showMessage(MessageOf(prepared.refusal));
      return;
    }
    // Released before the prepared job, so that every child is ended and
    // reaped before its copy goes.
    ComparingWindow window(here);
    prepared.job->FillRecord(window.job().record);
    // Just below the main window's top left.
    window.move(pos() + QPoint(5, 23));
    setEnabled(false);
    running_ = &window;
    window.exec();
    running_ = nullptr;
    // The Difference window shows where the kept answers differ.
    report =
        vesk::FinishJob(*prepared.job, window.job(),
                        {tr(kStdioHint).toStdString(), false, false, tr(kStdioOffHint).toStdString()});
  } catch (const std::exception& e) {
    // A window, a thread or a descriptor that could not be made: whatever
    // was made is gone by now.
    running_ = nullptr;
    QApplication::restoreOverrideCursor();
    report = vesk::RefusedJob(tr("Error:%1").arg(QString::fromLocal8Bit(e.what())).toStdString());
  }
  setEnabled(true);
  if (interruptedBy_ != 0) {
    QApplication::exit(128 + interruptedBy_);
    return;
  }
  showMessage(MessageOf(report));
  if (report.kept && options_.keepAnswers) showDifference(*report.kept);
}

void MainWindow::showDifference(const vesk::JobReport::KeptCase& kept) {
  const vesk::FirstDifference difference =
      vesk::Locate(kept.answers[0], kept.answers[1], kept.comparison);
  auto* window =
      new DifferenceWindow(kept.input, kept.answers[0], kept.answers[1], difference, this);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

void MainWindow::editOptions() {
  OptionsDialog dialog(optionsWithFields(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  options_ = dialog.options();
  ignoreSpacesBox_->setChecked(options_.check == vesk::AnswerCheck::kIgnoreBlanks);
}

void MainWindow::applyIgnoreSpaces(bool checked) {
  if (checked) {
    options_.check = vesk::AnswerCheck::kIgnoreBlanks;
  } else if (options_.check == vesk::AnswerCheck::kIgnoreBlanks) {
    options_.check = vesk::AnswerCheck::kExact;
  }
}

void MainWindow::quitOnSignal(int signal) {
  if (interruptedBy_ == 0) interruptedBy_ = signal;
  if (running_ != nullptr) {
    // Closes the window; startJob goes on from its modal loop and quits.
    running_->halt();
    return;
  }
  QApplication::exit(128 + interruptedBy_);
}

void MainWindow::showAbout() { showMessage(tr("Vesk Compare\nVersion 0.01")); }
