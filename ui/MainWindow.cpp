#include "ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpacerItem>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <iterator>
#include <string>
#include <utility>

#include "engine/base/file_ops.h"
#include "engine/base/random_source.h"
#include "engine/compare/first_difference.h"
#include "engine/setup/job_pipeline.h"
#include "engine/setup/program_command.h"
#include "ui/BrowseDialog.h"
#include "ui/ComparingWindow.h"
#include "ui/DifferenceWindow.h"
#include "ui/GroupedNumber.h"
#include "ui/FileDrop.h"
#include "ui/Interrupts.h"
#include "ui/ManualWindow.h"
#include "ui/NamedWidgets.h"
#include "ui/OnScreen.h"
#include "ui/PathEdit.h"
#include "ui/OptionsDialog.h"
#include "ui/PreparingWindow.h"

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

// Whether folder is the process's current directory, by whatever name.
bool IsCurrentDirectory(const std::string& folder) {
  return QFileInfo(QFile::decodeName(QByteArray::fromStdString(folder))).canonicalFilePath() ==
         QDir::current().canonicalPath();
}

// Under "Difference Data Found!": how far the job went and where the case
// is: the input file's name as typed when the job ran in the current
// directory, else with the job's folder, which the name alone would not say.
QString FailingCaseSentence(std::int32_t trials, const std::string& inputName,
                            const std::string& folder) {
  const QString after = trials == 1
                            ? QCoreApplication::translate("MainWindow", "After 1 trial.")
                            : QCoreApplication::translate("MainWindow", "After %1 trials.")
                                  .arg(GroupedNumber(trials));
  const std::string shown =
      IsCurrentDirectory(folder) ? inputName : vesk::ResolvePath(folder, inputName);
  return after + " " +
         QCoreApplication::translate("MainWindow", "The input file %1 holds the failing case.")
             .arg(QFile::decodeName(QByteArray::fromStdString(shown)));
}

// How a job's report is shown: the message and, for a failing case found,
// the sentence under it; a halt or a cancel the user asked for is said in
// the status line, not in a box. The icon says how it went: a failing case
// found, the job refused or broken off by an error, or trials that all
// agreed.
MainWindow::OutcomeMessage OutcomeMessageOf(const vesk::JobReport& report,
                                            const std::string& inputName,
                                            const std::string& folder) {
  MainWindow::OutcomeMessage outcome;
  outcome.text = MessageOf(report);
  outcome.inStatusLine = report.exitStatus == vesk::kExitInterrupted;
  outcome.icon = report.exitStatus == vesk::kExitNoDifference  ? QMessageBox::Information
                 : report.exitStatus == vesk::kExitInterrupted ? QMessageBox::NoIcon
                 : report.exitStatus == vesk::kExitCannotRun   ? QMessageBox::Critical
                                                               : QMessageBox::Warning;
  if (report.figures.outcome == vesk::Outcome::kDifference)
    outcome.informative = FailingCaseSentence(report.trials, inputName, folder);
  return outcome;
}

// Started from the menu: the folder last used while it is still one, else
// the folder of the first program named by a whole path (a relative name
// says nothing of where it was typed), else the current directory. A field
// is a command: its program is the one that counts, not its arguments.
QString MenuStartFolder(const RememberedFields& saved) {
  if (!saved.folder.isEmpty() && QFileInfo(saved.folder).isDir()) return saved.folder;
  const std::string here = QFile::encodeName(QDir::currentPath()).toStdString();
  for (const QString* field : {&saved.generator, &saved.program1, &saved.program2}) {
    const QString program = QFile::decodeName(QByteArray::fromStdString(
        vesk::SplitProgramCommand(QFile::encodeName(*field).toStdString(), here).program));
    if (!QDir::isAbsolutePath(program)) continue;
    const QFileInfo info(program);
    if (info.absoluteDir().exists()) return QDir::toNativeSeparators(info.absolutePath());
  }
  return QDir::toNativeSeparators(QDir::currentPath());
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
  // There, or where it was last, as far as the screen has room for it.
  KeepOnScreen(this);

  createMenus();
  createFields();
  createLayout();
  createConnections();
  showMessage = [this](const QString& text) { showMessageBox(text); };
  // Where a halted job's "Aborted" is said.
  statusBar()->setObjectName(QStringLiteral("MainStatus"));
  statusBar()->setSizeGripEnabled(false);
  // Each run of the program draws other seeds.
  vesk::ProgramRandom().SeedFromClock();
}

MainWindow::~MainWindow() = default;

// The layout has set the least size by the time the widget sees its request
// or is shown; the most height follows it, so only the width can be changed.
bool MainWindow::event(QEvent* event) {
  const bool handled = QMainWindow::event(event);
  if ((event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) &&
      maximumHeight() != minimumHeight())
    setMaximumHeight(minimumHeight());
  return handled;
}

// The menus' captions with their access keys: Alt+C opens "Control", whose
// "Options..." and "Exit" answer O and X; Alt+A is "About". Exit also
// answers Ctrl+Q, and F1 shows the manual from anywhere in the window.
void MainWindow::createMenus() {
  menuBar()->setObjectName(QStringLiteral("MainMenu"));
  controlMenu_ = menuBar()->addMenu(tr("&Control"));
  controlMenu_->setObjectName(QStringLiteral("ControlMENU"));
  optionsAction_ = controlMenu_->addAction(tr("&Options..."));
  optionsAction_->setObjectName(QStringLiteral("OptionsMENU"));
  exitAction_ = controlMenu_->addAction(tr("E&xit"));
  exitAction_->setObjectName(QStringLiteral("ExitMENU"));
  exitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  aboutAction_ = menuBar()->addAction(tr("&About"));
  aboutAction_->setObjectName(QStringLiteral("AboutMENU"));
  manualAction_ = new QAction(tr("Manual"), this);
  manualAction_->setObjectName(QStringLiteral("ManualMENU"));
  manualAction_->setShortcut(QKeySequence(Qt::Key_F1));
  manualAction_->setShortcutContext(Qt::WindowShortcut);
  addAction(manualAction_);
}

void MainWindow::createFields() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("Client"));
  setCentralWidget(client);

  settingsBox_ = new QGroupBox(tr("Settings"), client);
  settingsBox_->setObjectName(QStringLiteral("Settings"));
  // The default names are file names, not words: the programs open the
  // input and output by them, so they are the same in every language.
  // The programs' fields hold paths, elided in the middle when too long.
  const auto pathEdit = [this](const char* name, const QString& text) {
    auto* edit = new PathEdit(text, settingsBox_);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
  };
  // Where the job runs: where its names are found and its files written.
  folderEdit_ = pathEdit("Folder", QDir::toNativeSeparators(QDir::currentPath()));
  browseFolderButton_ = MakeButton(settingsBox_, "BrowseFolder", tr("..."));
  generatorEdit_ = pathEdit("Generator", QStringLiteral("Generator.exe"));
  program1Edit_ = pathEdit("Prog1Name", QStringLiteral("Standard.exe"));
  program2Edit_ = pathEdit("Prog2Name", QStringLiteral("Yourprog.exe"));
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
  // Typed, or stepped by the arrows and by the Up and Down keys.
  // Only what can still become a limit from 1 to 20 can be typed.
  static_assert(vesk::kTimeLimitRange.low == 1 && vesk::kTimeLimitRange.high == 20);
  timeLimitEdit_->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[1-9]|1[0-9]|20")), timeLimitEdit_));
  timeLimitEdit_->installEventFilter(this);
  timeLimitArrows_ = new UpDownArrows(settingsBox_);
  timeLimitArrows_->setObjectName(QStringLiteral("Adjust"));

  // What each control is for, and what it takes.
  folderEdit_->setToolTip(
      tr("The job's folder: programs and files named without a whole path "
         "are found here, and the input file, the output file and the kept "
         "answers are written here"));
  browseFolderButton_->setToolTip(tr("Choose the folder"));
  generatorEdit_->setToolTip(
      tr("The generator: writes the input file of each trial (a program, "
         "or a source: .cpp, .c, .py, .java, ...), its arguments after "
         "it as a shell splits them, [A..B] a number drawn each trial"));
  program1Edit_->setToolTip(
      tr("Program 1, the reference: its answer is taken as right "
         "(a program, and its arguments after it)"));
  program2Edit_->setToolTip(
      tr("Program 2, the program under test (a program, and its "
         "arguments after it)"));
  for (QPushButton* browse :
       {browseGeneratorButton_, browseProgram1Button_, browseProgram2Button_})
    browse->setToolTip(tr("Choose the file"));
  inputNameEdit_->setToolTip(tr("The input file the generator writes and the programs read"));
  outputNameEdit_->setToolTip(tr("The output file each program writes its answer to"));
  timeLimitEdit_->setToolTip(tr("CPU-time limit of every program, 1 to 20 seconds: type it, "
                                "or step it with the arrows or the Up and Down keys"));
  timeLimitArrows_->setToolTip(timeLimitEdit_->toolTip());
  ignoreSpacesBox_->setToolTip(tr("Compare the answers with all blanks ignored"));
  goButton_->setToolTip(tr("Start a job (Enter in any field does too)"));
  exitButton_->setToolTip(tr("Quit (Ctrl+Q)"));

  // Programs, and the folder, can be dropped on their fields from a file
  // manager.
  for (QLineEdit* edit : {folderEdit_, generatorEdit_, program1Edit_, program2Edit_})
    new FileDrop(edit);
  // What is typed first: the folder is usually right as it starts.
  generatorEdit_->setFocus();
}

// In Settings, the job's folder and the three programs one a row with their
// labels before and "..." after; below them the input and output names, and
// beside those the time limit over "Ignore Spaces". "Go~~!" and "Exit" side by side below.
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
  for (QLineEdit* edit : {folderEdit_, generatorEdit_, program1Edit_, program2Edit_})
    edit->setMinimumWidth(40 * charWidth);
  for (QPushButton* browse : {browseFolderButton_, browseGeneratorButton_, browseProgram1Button_,
                              browseProgram2Button_}) {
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
  programRow(0, "FolderLabel", tr("Folder"), folderEdit_, browseFolderButton_);
  programRow(1, "Gen", tr("Gen"), generatorEdit_, browseGeneratorButton_);
  programRow(2, "Prog1", tr("Prog1"), program1Edit_, browseProgram1Button_);
  programRow(3, "Prog2", tr("Prog2"), program2Edit_, browseProgram2Button_);
  grid->addWidget(MakeLabel(settingsBox_, "InputFileName", tr("InputFileName")), 4, 0);
  grid->addWidget(inputNameEdit_, 4, 1);
  grid->addWidget(MakeLabel(settingsBox_, "Time", tr("TimeLimit(s):")), 4, 2, Qt::AlignRight);
  auto* limit = new QHBoxLayout;
  limit->setSpacing(0);
  limit->addWidget(timeLimitEdit_);
  limit->addWidget(timeLimitArrows_);
  limit->addStretch();
  grid->addLayout(limit, 4, 3, 1, 2);
  grid->addWidget(MakeLabel(settingsBox_, "OutPutfileName", tr("OutPutfileName")), 5, 0);
  grid->addWidget(outputNameEdit_, 5, 1);
  grid->addWidget(ignoreSpacesBox_, 5, 2, 1, 3, Qt::AlignRight);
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
  // As tall as the contents; wider at the user's wish, the programs' fields
  // taking the width.
  layout()->setSizeConstraint(QLayout::SetMinimumSize);

  // Settings' controls field by field, the folder's and each program's "..."
  // right after its field, then Go and Exit.
  QWidget* const tabOrder[] = {folderEdit_,
                               browseFolderButton_,
                               generatorEdit_,
                               browseGeneratorButton_,
                               program1Edit_,
                               browseProgram1Button_,
                               program2Edit_,
                               browseProgram2Button_,
                               inputNameEdit_,
                               outputNameEdit_,
                               timeLimitEdit_,
                               timeLimitArrows_,
                               ignoreSpacesBox_,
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
  connect(manualAction_, &QAction::triggered, this, &MainWindow::showManual);
  // Enter in any field starts the job, as "Go~~!" does.
  for (QLineEdit* edit : {folderEdit_, generatorEdit_, program1Edit_, program2Edit_, inputNameEdit_,
                          outputNameEdit_, timeLimitEdit_})
    connect(edit, &QLineEdit::returnPressed, this, &MainWindow::startJob);
  connect(browseFolderButton_, &QPushButton::clicked, this,
          [this] { BrowseInto(this, folderEdit_, tr("Choose the job's folder"), true); });
  const auto browseFor = [this](QPushButton* browse, QLineEdit* edit, const QString& title) {
    connect(browse, &QPushButton::clicked, this, [this, edit, title] { BrowseInto(this, edit, title); });
  };
  browseFor(browseGeneratorButton_, generatorEdit_, tr("Choose the generator"));
  browseFor(browseProgram1Button_, program1Edit_, tr("Choose program 1, the reference"));
  browseFor(browseProgram2Button_, program2Edit_, tr("Choose program 2, the program under test"));
  connect(timeLimitArrows_, &UpDownArrows::pressed, this, &MainWindow::stepTimeLimit);
  connect(ignoreSpacesBox_, &QCheckBox::clicked, this, &MainWindow::applyIgnoreSpaces);
  connect(goButton_, &QPushButton::clicked, this, &MainWindow::startJob);
  connect(new Interrupts(this), &Interrupts::interrupted, this, &MainWindow::quitOnSignal);
}

// Messages can be selected and copied. A long one (a compiler's messages)
// shows its first line, with the whole text in the box's details.
void MainWindow::showMessageBox(const QString& text) {
  const OutcomeMessage plain;
  const OutcomeMessage& look = shownOutcome_ != nullptr ? *shownOutcome_ : plain;
  if (look.inStatusLine) {
    statusBar()->showMessage(text);
    return;
  }
  const QStringList lines = text.split('\n');
  if (lines.size() > kShortMessageLines) {
    showLongMessage(lines.first(), text);
    return;
  }
  QMessageBox box(look.icon, QApplication::applicationName(), text, QMessageBox::Ok, this);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  if (!look.informative.isEmpty()) box.setInformativeText(look.informative);
  // Wide enough for its caption beside the window manager's buttons: a
  // short message ("Vesk Compare 0.01") would otherwise cut the title off.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) +
                      12 * box.fontMetrics().averageCharWidth();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.exec();
}

// A compiler's messages: the headline, then the whole text in a fixed-width
// font, so that the compiler's ^ markers stand under what they point at, in
// a box that can be resized; selectable and copyable.
void MainWindow::showLongMessage(const QString& headline, const QString& text) {
  QDialog box(this);
  box.setObjectName(QStringLiteral("LongMessage"));
  box.setWindowTitle(QApplication::applicationName());
  box.setSizeGripEnabled(true);
  // "Error:program 2 ..." reads "Error: program 2 ..." here.
  QString shown = headline;
  static const QRegularExpression kErrorColon(QStringLiteral("^Error:(?=\\S)"));
  shown.replace(kErrorColon, QStringLiteral("Error: "));
  auto* label = new QLabel(shown, &box);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  auto* details = new QPlainTextEdit(text, &box);
  details->setObjectName(QStringLiteral("LongMessageText"));
  details->setReadOnly(true);
  details->setLineWrapMode(QPlainTextEdit::NoWrap);
  details->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  auto* layout = new QVBoxLayout(&box);
  layout->addWidget(label);
  layout->addWidget(details, 1);
  layout->addWidget(buttons);
  const QFontMetrics fixed(details->font());
  box.resize(FittedToScreen(&box, QSize(100 * fixed.averageCharWidth(), 30 * fixed.height())));
  KeepOnScreen(&box);
  box.exec();
}
RememberedFields MainWindow::fields() const {
  RememberedFields fields;
  fields.generator = generatorEdit_->text();
  fields.program1 = program1Edit_->text();
  fields.program2 = program2Edit_->text();
  fields.inputName = inputNameEdit_->text();
  fields.outputName = outputNameEdit_->text();
  fields.folder = folderEdit_->text();
  fields.timeLimitSecs = timeLimitEdit_->text().toInt();
  fields.ignoreSpaces = ignoreSpacesBox_->isChecked();
  fields.options = options_;
  fields.position = geometry().topLeft();
  fields.width = width();
  return fields;
}

MainWindow::StartedFrom MainWindow::StartedFromArguments(const QStringList& arguments) {
  return arguments.contains(QStringLiteral("--from-menu")) ? StartedFrom::kMenu
                                                           : StartedFrom::kTerminal;
}

void MainWindow::restoreFields(StartedFrom startedFrom) {
  const std::optional<RememberedFields> saved = LoadRememberedFields();
  if (!saved) return;
  if (startedFrom == StartedFrom::kMenu) folderEdit_->setText(MenuStartFolder(*saved));
  generatorEdit_->setText(saved->generator);
  program1Edit_->setText(saved->program1);
  program2Edit_->setText(saved->program2);
  inputNameEdit_->setText(saved->inputName);
  outputNameEdit_->setText(saved->outputName);
  timeLimitEdit_->setText(QString::number(saved->timeLimitSecs));
  ignoreSpacesBox_->setChecked(saved->ignoreSpaces);
  options_ = saved->options;
  // The width the user gave it, within what the layout needs and the
  // screen has room for; the layout decides the height.
  layout()->activate();
  if (saved->width)
    resize(FittedToScreen(this, QSize(*saved->width, height())).width(), height());
  // A position on a screen that is no longer there would hide the window.
  // The client area goes back where it was: unlike the frame's position,
  // which the window manager decides, it is the same before and after the
  // window is mapped, so the window does not creep by its title bar.
  if (saved->position && QGuiApplication::screenAt(*saved->position) != nullptr)
    setGeometry(QRect(*saved->position, size()));
}

void MainWindow::stepTimeLimit(UpDownArrows::Arrow arrow) {
  int limit = timeLimitEdit_->text().toInt();
  limit += arrow == UpDownArrows::Arrow::kUp ? 1 : -1;
  limit = std::clamp<int>(limit, vesk::kTimeLimitRange.low, vesk::kTimeLimitRange.high);
  timeLimitEdit_->setText(QString::number(limit));
}

std::string MainWindow::jobFolder() const {
  const QString typed = folderEdit_->text();
  const QString folder = typed.isEmpty() ? QDir::currentPath()
                                         : QDir::cleanPath(QDir::current().absoluteFilePath(typed));
  return QFile::encodeName(folder).toStdString();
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
  // Enter in a field while a job is prepared or runs, or a second press
  // queued behind the first, starts nothing.
  if (preparing_ != nullptr || running_ != nullptr || !isEnabled()) return;
  statusBar()->clearMessage();
  SaveRememberedFields(fields());
  // The job's names resolve against its folder.
  const std::string here = jobFolder();
  const vesk::JobOptions options = optionsWithFields();
  // Disabling the window takes its keyboard focus; the control that had it
  // gets it back when the job is over. Disabled, it goes on repainting.
  const QPointer<QWidget> focusAfterJob = focusWidget();
  setEnabled(false);
  const vesk::JobReport report = runJob(options, here);
  setEnabled(true);
  if (focusAfterJob) focusAfterJob->setFocus();
  if (interruptedBy_ != 0) {
    QApplication::exit(128 + interruptedBy_);
    return;
  }
  if (closeAfterJob_) {
    close();
    return;
  }
  showOutcome(OutcomeMessageOf(report, options.inputName, here));
  if (report.kept && options.keepAnswers) showDifference(*report.kept);
}

vesk::JobReport MainWindow::runJob(const vesk::JobOptions& options, const std::string& folder) {
  try {
    vesk::Preparation prepared = prepareJob(options, folder);
    if (!prepared.job) return std::move(prepared.refusal);
    return hostJob(*prepared.job, folder);
  } catch (const std::exception& e) {
    // A window, a thread or a descriptor that could not be made: whatever
    // was made is gone by now.
    preparing_ = nullptr;
    running_ = nullptr;
    statusBar()->clearMessage();
    return vesk::RefusedJob(tr("Error:%1").arg(QString::fromLocal8Bit(e.what())).toStdString());
  }
}

// Sources are compiled (or found in the cache) before the Comparing window
// comes up, on a thread of their own: this one goes on with the windows, the
// status line saying what is being done.
vesk::Preparation MainWindow::prepareJob(const vesk::JobOptions& options,
                                         const std::string& folder) {
  PreparingWindow preparing;
  preparing.move(pos() + QPoint(5, 23));
  connect(&preparing, &PreparingWindow::doingChanged, statusBar(),
          [this](const QString& doing) { statusBar()->showMessage(doing); });
  preparing_ = &preparing;
  vesk::Preparation prepared = preparing.prepare(options, folder);
  preparing_ = nullptr;
  statusBar()->clearMessage();
  return prepared;
}

vesk::JobReport MainWindow::hostJob(vesk::PreparedJob& job, const std::string& folder) {
  // Released before the prepared job, so that every child is ended and
  // reaped before its copy goes.
  ComparingWindow window(folder);
  job.FillRecord(window.job().record);
  // Said before "Go!!", where the window shows the job's figures.
  if (const std::optional<vesk::InterpreterCost>& cost = job.CostlyInterpreter())
    window.showNote(QStringLiteral("InterpreterNote"),
                    QFile::decodeName(QByteArray::fromStdString(vesk::StartCostNote(
                        *cost, tr("choose another under Control, Options...").toStdString()))));
  // Just below the main window's top left.
  window.move(pos() + QPoint(5, 23));
  running_ = &window;
  // Not modal to the application: a modal window would keep the window
  // manager's close of this window from reaching closeEvent. This window
  // is disabled instead, and the loop runs until the job's window is done.
  QEventLoop loop;
  connect(&window, &QDialog::finished, &loop, &QEventLoop::quit);
  window.show();
  window.raise();
  window.activateWindow();
  loop.exec();
  running_ = nullptr;
  // The Difference window shows where the kept answers differ.
  return vesk::FinishJob(
      job, window.job(),
      {tr(kStdioHint).toStdString(), false, false, tr(kStdioOffHint).toStdString()});
}

void MainWindow::showOutcome(const OutcomeMessage& outcome) {
  shownOutcome_ = &outcome;
  showMessage(outcome.text);
  shownOutcome_ = nullptr;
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
  OptionsDialog dialog(optionsWithFields(), this, jobFolder());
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
  if (preparing_ != nullptr) {
    // startJob goes on once the preparation has stopped, and quits.
    preparing_->cancel();
    return;
  }
  if (running_ != nullptr) {
    // Closes the window; startJob goes on from its loop and quits.
    running_->halt();
    return;
  }
  SaveRememberedFields(fields());
  QApplication::exit(128 + interruptedBy_);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (preparing_ != nullptr) {
    // Cancelled as "Cancel" does; startJob goes on, then closes.
    closeAfterJob_ = true;
    preparing_->cancel();
    event->ignore();
    return;
  }
  if (running_ != nullptr) {
    // Halted as "Halt" does; startJob tears the job down, then closes.
    closeAfterJob_ = true;
    running_->halt();
    event->ignore();
    return;
  }
  closeAfterJob_ = false;
  SaveRememberedFields(fields());
  event->accept();
}

// The Up and Down keys step the time limit as its arrows do.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == timeLimitEdit_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      stepTimeLimit(key == Qt::Key_Up ? UpDownArrows::Arrow::kUp : UpDownArrows::Arrow::kDown);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Its text in one place: the name and version, the licence, the homepage.
QString MainWindow::aboutText() {
  const QString homepage = QStringLiteral(VESK_HOMEPAGE);
  return QStringLiteral("<p><b>%1</b><br>%2</p><p>%3<br>%4</p><p><a href=\"%5\">%5</a></p>")
      .arg(tr("Vesk Compare"), tr("Version %1").arg(QStringLiteral(VESK_VERSION)),
           tr("Copyright \u00a9 %1").arg(QString::fromUtf8(VESK_COPYRIGHT)),
           tr("Licensed under the %1 licence.").arg(QStringLiteral(VESK_LICENSE)), homepage);
}

// The program's icon, the text, OK; "About Qt" closes it and shows Qt's own.
void MainWindow::showAbout() {
  QMessageBox box(this);
  box.setObjectName(QStringLiteral("AboutBox"));
  box.setWindowTitle(tr("About %1").arg(QApplication::applicationName()));
  box.setTextFormat(Qt::RichText);
  box.setText(aboutText());
  // The link opens in the browser; the text can be selected and copied.
  box.setTextInteractionFlags(Qt::TextBrowserInteraction);
  // As large as Qt's own About boxes show a program's icon.
  if (const QIcon icon = QApplication::windowIcon(); !icon.isNull())
    box.setIconPixmap(icon.pixmap(icon.actualSize(QSize(64, 64))));
  box.setStandardButtons(QMessageBox::Ok);
  QPushButton* const aboutQt = box.addButton(tr("About Qt"), QMessageBox::HelpRole);
  aboutQt->setObjectName(QStringLiteral("AboutQt"));
  box.setDefaultButton(QMessageBox::Ok);
  KeepOnScreen(&box);
  box.exec();
  if (box.clickedButton() == aboutQt) QMessageBox::aboutQt(this);
}

void MainWindow::showManual() {
  if (manual_ == nullptr) {
    const QString path = ManualPath();
    if (path.isEmpty()) {
      showMessage(tr("The manual is not installed: see docs/manual.md in the program's sources."));
      return;
    }
    manual_ = new ManualWindow(path, this);
    manual_->setAttribute(Qt::WA_DeleteOnClose);
  }
  // A window manager gives a new window the focus; without one (or when it
  // was open behind this one) the manual would not get the keys that close
  // it.
  manual_->show();
  manual_->raise();
  manual_->activateWindow();
}
