/*
 * Builds a modal form over a private copy of a job's options and, when asked, reads the controls
 * back into a fresh copy. The constructor makes the controls section by section from that copy,
 * puts them in a scroll area above OK and Cancel, wires the fields that enable others, and then
 * sizes the window. That order matters: the wiring and the reading dereference controls that the
 * section builders create. Optional values travel as combo box indexes, a -1 or an empty field,
 * and the reading step reverses the same mappings. Nothing is written to the stored copy after
 * construction, so a cancelled dialog leaves no trace in it.
 */
#include "ui/OptionsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/setup/job_files.h"
#include "engine/setup/job_options.h"
#include "engine/setup/languages.h"
#include "ui/BrowseDialog.h"
#include "ui/OnScreen.h"

namespace {

// The parent given here is only the first one: adding the field to a section's form reparents it
// to that section's group box. Creation order still decides where it comes in the Tab order.
QLineEdit* Edit(QWidget* parent, const char* name, const QString& text, const QString& tip) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setToolTip(tip);
  return edit;
}

// The state is set here, before any signal of the box is connected, so filling the dialog triggers
// no slot. connectFields() makes up for that by calling the enabling methods itself.
QCheckBox* Check(QWidget* parent, const char* name, const QString& caption, bool checked,
                 const QString& tip) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(checked);
  box->setToolTip(tip);
  return box;
}

// A row's caption whose access key goes to the field that follows; a row of
// a field and its "..." needs it said, as the form cannot tell which.
QLabel* Buddy(QWidget* parent, const QString& caption, QWidget* field) {
  // The label takes no focus itself; its access key is handed to the buddy. Without one, the key
  // of a row whose field is a layout would have no field to go to.
  auto* label = new QLabel(caption, parent);
  label->setBuddy(field);
  return label;
}

// A titled section whose rows are laid out as a form.
QFormLayout* Section(QVBoxLayout* into, QWidget* parent, const char* name, const QString& title) {
  // The group and the form's later rows end up as descendants of the widget that holds the
  // columns, through the layouts. The scrolling in layOut() relies on this when it asks whether a
  // focused widget lies inside the sections.
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(QString::fromLatin1(name));
  into->addWidget(group);
  return new QFormLayout(group);
}

// MiB, or none (0), or the default (its lowest value, -1, shown as its
// special value text): a spin box holds one special value of its own, so
// this one shows and reads the second, and its unit, itself. The arrows step
// from the default to none, then by 64 MiB.
class OutputLimitBox final : public QSpinBox {
 public:
  OutputLimitBox(QWidget* parent, QString none, QString unit)
      : QSpinBox(parent), none_(std::move(none)), unit_(std::move(unit)) {}

  // Replaces the base class's plain addition, since the distance of a step depends on where it
  // starts. Up twice from -1 gives 0, then 64; down from 30 gives 0, not -34, and down again gives
  // -1. Typed values are not rounded to multiples: up from 100 gives 164.
  void stepBy(int steps) override {
    int value = this->value();
    // Steps are taken one by one because the first may differ from the rest: PageUp asks for ten,
    // which from -1 means one step to 0 and nine of 64, so 576, before the clamp to the range.
    for (; steps > 0; --steps) value = value < 0 ? 0 : value + kStep;
    for (; steps < 0; ++steps) value = value <= 0 ? -1 : std::max(0, value - kStep);
    setValue(std::clamp(value, minimum(), maximum()));
    selectAll();
  }

 protected:
  // The unit is joined on here and not set as the box's suffix, since a suffix would also follow
  // the word for 0. The lowest value is displayed by the base class through its special value
  // text, without this method's result.
  QString textFromValue(int value) const override {
    return value == 0 ? none_ : QString::number(value) + unit_;
  }
  int valueFromText(const QString& text) const override {
    // Starting from the current value means that text which yields no number, such as an empty
    // field, leaves the box as it was instead of turning it into 0.
    int value = this->value();
    Read(text, value);
    return value;
  }
  // Uses the same parser as valueFromText(), so what may be typed and what it is worth cannot
  // drift apart. The number parsed here is thrown away; only the state counts.
  QValidator::State validate(QString& text, int&) const override {
    int value = 0;
    return Read(text, value);
  }

 private:
  static constexpr int kStep = 64;

  // What text says, in value: the default, none, or a number with its unit
  // or without; Intermediate while a start of one of them is typed.
  QValidator::State Read(const QString& text, int& value) const {
    const QString typed = text.trimmed();
    // An empty field must be allowed while typing, or the user could not clear it to enter
    // something else.
    if (typed.isEmpty()) return QValidator::Intermediate;
    const std::pair<const QString&, int> words[] = {{specialValueText(), minimum()}, {none_, 0}};
    for (const auto& [word, meaning] : words) {
      if (typed.compare(word, Qt::CaseInsensitive) == 0) {
        value = meaning;
        return QValidator::Acceptable;
      }
    }
    for (const auto& [word, meaning] : words) {
      if (word.startsWith(typed, Qt::CaseInsensitive)) return QValidator::Intermediate;
    }
    // From here the text has to begin with digits. "128 MiB" splits into 128 and "MiB", and so
    // does "128mib", as blanks around the unit and its case do not matter.
    qsizetype digits = 0;
    while (digits < typed.size() && typed[digits].isDigit()) ++digits;
    const QString unit = unit_.trimmed();
    const QString after = typed.mid(digits).trimmed();
    // The order of the tests matters: an empty rest and the whole unit are also starts of the
    // unit, so they must be accepted before the prefix test. "128" and "128 MiB" are acceptable,
    // "128 M" is intermediate, "128 G" is invalid.
    const QValidator::State state =
        after.isEmpty() || after.compare(unit, Qt::CaseInsensitive) == 0 ? QValidator::Acceptable
        : unit.startsWith(after, Qt::CaseInsensitive)                    ? QValidator::Intermediate
                                                                         : QValidator::Invalid;
    bool valid = false;
    // A number too long for an int makes the conversion fail, which is refused below just like one
    // above the maximum.
    const int number = typed.left(digits).toInt(&valid);
    if (digits == 0 || state == QValidator::Invalid || !valid || number > maximum())
      return QValidator::Invalid;
    // Reached only by a usable number, so a refused text leaves the caller's value alone. An
    // unfinished unit still sets it: "128 M" yields 128.
    value = number;
    return state;
  }

  QString none_;
  QString unit_;
};

// The sections, framed by nothing, asking for their whole size: a scroll
// area's own hint is at most a few dozen lines of text, and the dialog
// bounds its size to the screen itself.
class SectionsArea final : public QScrollArea {
 public:
  explicit SectionsArea(QWidget* parent) : QScrollArea(parent) {
    // With no frame the area needs no room beyond its widget's, which lets sizeHint() pass the
    // widget's hint on unchanged.
    setFrameShape(QFrame::NoFrame);
    // Lets the sections grow and shrink with the viewport; otherwise they would keep their own
    // size when the dialog is made larger.
    setWidgetResizable(true);
    // Tab goes from field to field, never to the area.
    setFocusPolicy(Qt::NoFocus);
  }

  QSize sizeHint() const override {
    // Before setWidget() there is nothing to measure, so the base class's hint stands in.
    return widget() != nullptr ? widget()->sizeHint() : QScrollArea::sizeHint();
  }
};

}  // namespace

// options_ and folder_ are set before the body runs because the section builders read them.
// fitToScreen() comes last, as the size hint it measures exists only once the layouts are filled.
OptionsDialog::OptionsDialog(const vesk::JobOptions& options, QWidget* parent,
                             const std::string& folder)
    : QDialog(parent), options_(options), folder_(folder) {
  setObjectName(QStringLiteral("OptionsDialog"));
  setWindowTitle(tr("Options"));
  QWidget* const sections = makeSections();
  const QScrollArea* const scroll = layOut(sections);
  connectFields();
  fitToScreen(scroll);
}

// Two columns: what every trial runs with on the left, what is done with a
// failing one on the right.
QWidget* OptionsDialog::makeSections() {
  auto* sections = new QWidget(this);
  sections->setObjectName(QStringLiteral("Sections"));
  auto* columns = new QHBoxLayout(sections);
  // The dialog's own layout already puts margins around the scroll area, so a second set here
  // would only indent the columns.
  columns->setContentsMargins(0, 0, 0, 0);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  // Made in this order, which is the order Tab goes in.
  addRunning(left);
  addLimits(left);
  addComparison(left);
  addSources(left);
  addSeeds(right);
  addValidation(right);
  addShrinking(right);
  addCases(right);
  // The stretch takes up the spare height of the shorter column, keeping its sections together at
  // the top instead of spread out.
  left->addStretch();
  right->addStretch();
  return sections;
}

// The buttons below both columns. The columns scroll when the screen has no
// room for them whole, the buttons staying in view.
QScrollArea* OptionsDialog::layOut(QWidget* sections) {
  auto* scroll = new SectionsArea(this);
  scroll->setObjectName(QStringLiteral("SectionsArea"));
  // The area takes ownership of the sections here and becomes their ancestor in place of the
  // dialog.
  scroll->setWidget(sections);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("Buttons"));
  // Must be set before connectFields(), whose first call of enableFurtherFields() already switches
  // this button on or off.
  okButton_ = buttons->button(QDialogButtonBox::Ok);
  // Without the access keys some desktops' themes give them (Alt+O, Alt+C),
  // which the sections' own would share; Enter and Escape do the same.
  okButton_->setText(tr("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
  // Accepting only closes the dialog with its result; the choices stay in the controls, where
  // options() reads them afterwards.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* window = new QVBoxLayout(this);
  // The stretch factor gives extra height to the scroll area, so the buttons keep their natural
  // height.
  window->addWidget(scroll, 1);
  window->addWidget(buttons);
  // A field reached by Tab or by its access key is scrolled into view.
  connect(qApp, &QApplication::focusChanged, this, [scroll, sections](QWidget*, QWidget* now) {
    // The signal covers the whole application: the new widget is null when focus leaves it, and
    // may belong to another window or be one of the buttons. Only a descendant of the sections can
    // be scrolled to.
    if (now != nullptr && sections->isAncestorOf(now)) scroll->ensureWidgetVisible(now);
  });
  return scroll;
}

void OptionsDialog::connectFields() {
  // Connected after the index was set in addComparison(), so the initial choice sent no signal to
  // this slot; the direct call that follows brings the fields in line with it.
  connect(comparisonBox_, &QComboBox::currentIndexChanged, this,
          &OptionsDialog::enableComparisonFields);
  enableComparisonFields();
  for (QCheckBox* box : {seedArgBox_, shrinkBox_})
    connect(box, &QCheckBox::toggled, this, &OptionsDialog::enableFurtherFields);
  // textChanged fires on each edit, so OK and the replay box follow the typing and do not wait for
  // the field to lose focus.
  for (QLineEdit* edit : {firstSeedEdit_, casesFolderEdit_})
    connect(edit, &QLineEdit::textChanged, this, &OptionsDialog::enableFurtherFields);
  enableFurtherFields();
}

// The size the sections ask for, within the screen; when it is not tall
// enough, wider by the scroll bar that then shows.
void OptionsDialog::fitToScreen(const QScrollArea* scroll) {
  // Applies the style and its fonts first; a hint taken before that could be measured with other
  // metrics than those the dialog is shown with.
  ensurePolished();
  const QSize whole = sizeHint();
  QSize size = FittedToScreen(this, whole);
  // A reduced height means a vertical scroll bar will take width from the columns. For a hint of
  // 900 by 1000 cut to a height of 800, with a bar 15 wide, the second request is 915 by 1000,
  // again bounded by the screen.
  if (size.height() < whole.height())
    size = FittedToScreen(this, whole + QSize(scroll->verticalScrollBar()->sizeHint().width(), 0));
  resize(size);
  KeepOnScreen(this);
}

void OptionsDialog::addRunning(QVBoxLayout* column) {
  QFormLayout* running = Section(column, this, "Running", tr("Running"));
  lanesBox_ = new QSpinBox(this);
  lanesBox_->setObjectName(QStringLiteral("LanesBox"));
  // The range goes in before the value, because setValue() clamps to the range in force and a new
  // spin box stops at 99. The other spin boxes here keep the same order.
  lanesBox_->setRange(int(vesk::kLanesRange.low), int(vesk::kLanesRange.high));
  lanesBox_->setSpecialValueText(tr("One per core"));
  lanesBox_->setValue(options_.lanes);
  lanesBox_->setToolTip(
      tr("How many trials run at once, each in a folder of its own inside the scratch folder. "
         "0 runs one per processor core. With more than one, the input and output names must be "
         "plain file names."));
  running->addRow(tr("&Lanes:"), lanesBox_);
  stdioBox_ = Check(this, "StdioBox", tr("&Standard input and output"), options_.stdio,
                    tr("The generator prints the test, and each program reads it on "
                       "standard input and prints its answer. The input and output "
                       "files keep their names, so the failing case still ends up in "
                       "the input file."));
  running->addRow(stdioBox_);
  runtimeErrorsBox_ = new QComboBox(this);
  runtimeErrorsBox_->setObjectName(QStringLiteral("RuntimeErrorsBox"));
  runtimeErrorsBox_->addItems({tr("With standard input and output"), tr("Always"), tr("Never")});
  // Three states in one optional: unset is index 0, true is 1, false is 2. The items above must
  // stay in this order, as options() turns the index back by number.
  runtimeErrorsBox_->setCurrentIndex(!options_.runtimeErrors ? 0 : *options_.runtimeErrors ? 1 : 2);
  runtimeErrorsBox_->setToolTip(
      tr("When a program ended by a signal or with an exit status other than 0 ends the job as "
         "\"Runtime Error\", as judges count it, and the message names the signal or status. "
         "By default only with standard input and output: programs that write files are judged "
         "by their answers alone."));
  running->addRow(tr("R&untime errors:"), runtimeErrorsBox_);
}

void OptionsDialog::addLimits(QVBoxLayout* column) {
  QFormLayout* limits = Section(column, this, "Limits", tr("Limits"));
  memoryLimitBox_ = new QSpinBox(this);
  memoryLimitBox_->setObjectName(QStringLiteral("MemoryBox"));
  // The special text shows at the range's lowest value, so the low end has to be 0 for "None" to
  // mean no limit. The suffix is not added to that text.
  memoryLimitBox_->setRange(0, static_cast<int>(vesk::kMemoryLimitRange.high));
  memoryLimitBox_->setSpecialValueText(tr("None"));
  memoryLimitBox_->setSuffix(tr(" MiB"));
  memoryLimitBox_->setValue(static_cast<int>(options_.memoryLimitMiB));
  // The arrows and Up/Down step by 64 MiB, PageUp/PageDown by ten times
  // that; any other value is typed.
  memoryLimitBox_->setSingleStep(64);
  memoryLimitBox_->setToolTip(
      tr("A program whose resident memory goes over this many MiB ends the job as \"Memory Limit "
         "Exceed\". Where the tool may make a cgroup, each lane gets one and the kernel counts the "
         "program with every process it starts; elsewhere each process's address space is "
         "bounded, which counts more than what is resident, so stay well under it. 0: no limit."));
  limits->addRow(tr("&Memory limit:"), memoryLimitBox_);
  wallLimitBox_ = new QSpinBox(this);
  wallLimitBox_->setObjectName(QStringLiteral("WallBox"));
  wallLimitBox_->setRange(0, static_cast<int>(vesk::kWallLimitRange.high));
  wallLimitBox_->setSpecialValueText(tr("None"));
  wallLimitBox_->setSuffix(tr(" s"));
  wallLimitBox_->setValue(options_.wallLimitSecs);
  wallLimitBox_->setToolTip(
      tr("A program still running after this many seconds of real time ends the job as \"Wall "
         "Time Exceed\", even while it waits and uses no CPU time. 0: no limit."));
  limits->addRow(tr("&Wall-clock limit:"), wallLimitBox_);
  // Held through a plain QSpinBox pointer; the stepping, text and validation still reach the
  // subclass, since they are virtual.
  outputLimitBox_ = new OutputLimitBox(this, tr("None"), tr(" MiB"));
  outputLimitBox_->setObjectName(QStringLiteral("OutputLimitBox"));
  outputLimitBox_->setRange(-1, static_cast<int>(vesk::kOutputLimitRange.high));
  outputLimitBox_->setSpecialValueText(tr("Default"));
  // An unset limit and a limit of 0 are different choices: unset becomes -1 and reads "Default", 0
  // reads "None", and 256 reads "256 MiB". options() keeps them apart in the same way.
  outputLimitBox_->setValue(options_.outputLimitMiB ? static_cast<int>(*options_.outputLimitMiB)
                                                    : -1);
  outputLimitBox_->setToolTip(
      tr("A program or generator that writes more than this many MiB into a file (what it "
         "prints, with standard input and output, or a file it writes) ends the job as \"Output "
         "Limit Exceed\"; what it printed is not kept. Default: %1 MiB with standard input and "
         "output, where the tool writes what the programs print into files, else none. None: no "
         "limit.")
          .arg(vesk::kStdioOutputLimitMiB));
  limits->addRow(tr("&Output limit:"), outputLimitBox_);
}

void OptionsDialog::addComparison(QVBoxLayout* column) {
  QFormLayout* comparison = Section(column, this, "Comparison", tr("Comparison"));
  comparisonBox_ = new QComboBox(this);
  comparisonBox_->setObjectName(QStringLiteral("ComparisonBox"));
  // The position of an item is its meaning: the index is cast to and from the enum, so an item
  // added or moved here needs the same change in vesk::AnswerCheck. The tolerance items below
  // depend on vesk::NumberTolerance likewise.
  comparisonBox_->addItems(
      {tr("Exact"), tr("Ignoring blanks"), tr("Numbers within EPS"), tr("Checker program")});
  comparisonBox_->setToolTip(
      tr("Exact: the answers must be the same byte for byte. Ignoring blanks: spaces, tabs and "
         "line ends do not count (the same as \"Ignore Spaces\" in the main window). Numbers "
         "within EPS: token by token, numbers agree within EPS. Checker program: a program of "
         "yours judges program 2's answer."));
  comparisonBox_->setCurrentIndex(static_cast<int>(options_.check));
  comparison->addRow(tr("&Compare:"), comparisonBox_);

  epsilonEdit_ = Edit(this, "EpsilonEdit", QString::number(options_.numbersEpsilon),
                      tr("Answers are compared token by token; two numbers agree when "
                         "they differ by at most EPS, as the tolerance below says. "
                         "Numbers equal in value always agree, and with EPS 0 only they "
                         "do, however many digits they have; two NaNs agree. Blanks never "
                         "count."));
  auto* validator = new QDoubleValidator(0, 1e300, 30, epsilonEdit_);
  // Scientific notation lets small tolerances be typed as 1e-9. The validator does not hold OK
  // back, so unfinished text such as "1e-" can still be there when options() reads the field.
  validator->setNotation(QDoubleValidator::ScientificNotation);
  epsilonEdit_->setValidator(validator);
  comparison->addRow(tr("&EPS:"), epsilonEdit_);
  toleranceBox_ = new QComboBox(this);
  toleranceBox_->setObjectName(QStringLiteral("ToleranceBox"));
  toleranceBox_->addItems({tr("Absolute or relative"), tr("Absolute"), tr("Relative")});
  toleranceBox_->setToolTip(
      tr("How two numbers a (program 1's, the reference) and b (program 2's) agree within EPS. "
         "Absolute or relative: |a - b| <= EPS, or |a - b| <= EPS times the larger of |a| and "
         "|b| (as --float). Absolute: |a - b| <= EPS (as --float-abs). Relative: |a - b| <= EPS "
         "times |a| (as --float-rel)."));
  toleranceBox_->setCurrentIndex(static_cast<int>(options_.numbersTolerance));
  comparison->addRow(tr("Toler&ance:"), toleranceBox_);
  // Paths are kept in the options as bytes in the file system's encoding, so they are decoded for
  // display and encoded again by options(). The flags, which are not file names, go through UTF-8
  // instead.
  checkerEdit_ =
      Edit(this, "CheckerEdit", QFile::decodeName(QByteArray::fromStdString(options_.checker)),
           tr("A program that judges program 2's answer instead of the "
              "comparison, run as CHECKER INPUT ANSWER2 ANSWER1: exit "
              "status 0 accepts, 1 or 2 is a difference, anything else "
              "ends the job as \"Checker Failed\"."));
  comparison->addRow(
      Buddy(this, tr("C&hecker program:"), checkerEdit_),
      browsableRow(checkerEdit_, browseCheckerButton_, "BrowseChecker", tr("Choose the checker")));
  keepAnswersBox_ = Check(this, "KeepBox", tr("Keep &both answers and show where they differ"),
                          options_.keepAnswers,
                          tr("After a difference, both answers stay beside the input file "
                             "(the output name with .1 and .2) and a window shows the input "
                             "and the answers at the first difference."));
  comparison->addRow(keepAnswersBox_);
  // Last in its section, so that the rows above keep their place in the
  // Tab order.
  interactorEdit_ =
      Edit(this, "Interactor", QFile::decodeName(QByteArray::fromStdString(options_.interactor)),
           tr("An interactive problem: each program converses with this program instead of "
              "reading the input file. It runs as INTERACTOR INPUT RESULT, its output going to "
              "the program's input and the program's output to its input; exit status 0 "
              "accepts, 1 or 2 rejects (program 2 rejected is a difference), anything else "
              "ends the job as \"Interactor Failed\". A checker program, when chosen, then "
              "judges its two result files; numbers within EPS cannot be chosen with it. "
              "Empty: no interactor."));
  comparison->addRow(Buddy(this, tr("&Interactor:"), interactorEdit_),
                     browsableRow(interactorEdit_, browseInteractorButton_, "BrowseInteractor",
                                  tr("Choose the interactor")));
}

void OptionsDialog::addSources(QVBoxLayout* column) {
  QFormLayout* sources = Section(column, this, "Sources", tr("Sources"));
  cxxFlagsEdit_ = Edit(this, "CxxFlagsEdit", QString::fromStdString(options_.cxxFlags),
                       tr("A program named by a .cpp, .cc or .cxx source is compiled "
                          "with g++ and these flags, once a job (and kept in a cache "
                          "for the next)."));
  sources->addRow(tr("C&++ flags:"), cxxFlagsEdit_);
  cFlagsEdit_ = Edit(this, "CFlagsEdit", QString::fromStdString(options_.cFlags),
                     tr("A program named by a .c source is compiled with gcc and "
                        "these flags."));
  sources->addRow(tr("C &flags:"), cFlagsEdit_);
  // The other languages' flags are set in their table, not here. A broken
  // user file of languages refuses the job, and says why: nothing is shown
  // from it.
  if (vesk::ActiveLanguagesProblem().empty()) {
    std::vector<std::string> programs;
    // Worked out once from the options and folder given at construction, so the lines do not
    // follow edits made in the dialog.
    const vesk::JobPrograms named = vesk::NamedPrograms(options_, folder_);
    for (const vesk::ProgramRoleNames& role : vesk::kProgramRoles)
      programs.push_back(named[role.role].named);
    QStringList lines;
    for (const vesk::Language* language :
         vesk::LanguagesCompiling(vesk::ActiveLanguages(), programs)) {
      const QString flags = QString::fromStdString(language->flags).trimmed();
      // Both texts go in through one arg() call, so a percent sign and digit inside a language's
      // name is not taken for the second placeholder. Blank flags read "none", which keeps the
      // line from ending at the colon.
      lines << tr("%1 flags: %2")
                   .arg(QString::fromStdString(language->name),
                        flags.isEmpty() ? tr("none") : flags);
    }
    if (!lines.isEmpty()) {
      languageFlagsLabel_ = new QLabel(lines.join('\n'), this);
      languageFlagsLabel_->setObjectName(QStringLiteral("LanguageFlagsLabel"));
      // Flags are free text; as plain text, characters such as < and & show as they are and are
      // not read as markup.
      languageFlagsLabel_->setTextFormat(Qt::PlainText);
      languageFlagsLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
      sources->addRow(languageFlagsLabel_);
    }
  }
  sanitizeCheck_ =
      Check(this, "sanitizeCheck", tr("Build C and C++ with the saniti&zers"), options_.sanitize,
            tr("C and C++ sources are compiled with AddressSanitizer and "
               "UndefinedBehaviorSanitizer after the flags above: an out-of-bounds access or "
               "undefined behaviour in program 1 or 2 fails the trial as its runtime error, "
               "with the sanitizer's report among the notes. The programs run several times "
               "slower."));
  sources->addRow(sanitizeCheck_);
  pythonEdit_ =
      Edit(this, "PythonEdit", QFile::decodeName(QByteArray::fromStdString(options_.python)),
           tr("The interpreter of a program named by a .py script: a name looked up on PATH, "
              "or a path. Every run of a script pays its start out of the time limit; "
              "empty: python3."));
  sources->addRow(tr("P&ython interpreter:"), pythonEdit_);
}

void OptionsDialog::addSeeds(QVBoxLayout* column) {
  QFormLayout* seeds = Section(column, this, "Seeds", tr("Seeds"));
  seedArgBox_ =
      Check(this, "SeedArgBox", tr("Pass the trial's seed to the &generator"), options_.seedArg,
            tr("The generator is run with one argument, the trial's seed: "
               "the first seed plus the trial's number less one. After a "
               "failing job the message names the failing trial's seed, so "
               "that it can be made again."));
  seeds->addRow(seedArgBox_);
  // No seed is shown as an empty field and not as 0, because 0 is itself a seed that can be asked
  // for.
  firstSeedEdit_ =
      Edit(this, "SeedEdit", options_.seed ? QString::number(*options_.seed) : QString(),
           tr("The first trial's seed, 0 to 9223372036854775807; left empty, "
              "it is drawn at random when the job starts."));
  firstSeedEdit_->setPlaceholderText(tr("drawn at random"));
  // The pattern limits only the length and the characters. Nineteen digits can still pass the top
  // of the range, as 9999999999999999999 does, so seedTyped() checks the value as well.
  firstSeedEdit_->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]{0,19}")), firstSeedEdit_));
  seeds->addRow(tr("Fi&rst seed:"), firstSeedEdit_);
}

// Its own section: it judges every input, whether or not the job shrinks.
void OptionsDialog::addValidation(QVBoxLayout* column) {
  QFormLayout* validation = Section(column, this, "Validation", tr("Validation"));
  validatorEdit_ =
      Edit(this, "ValidatorEdit", QFile::decodeName(QByteArray::fromStdString(options_.validator)),
           tr("Optional: a program that judges every input before the programs run: the "
              "generator's, a saved case's and each smaller one tried while shrinking. It "
              "reads the input on its standard input (and as the input file); exit status 0 "
              "accepts. Any other status ends the job as \"Generator Invalid Input\" with the "
              "first line it printed, the input kept; a crash, a limit or a validator that "
              "cannot start is \"Validator Failed\"."));
  validation->addRow(Buddy(this, tr("&Validator:"), validatorEdit_),
                     browsableRow(validatorEdit_, browseValidatorButton_, "BrowseValidator",
                                  tr("Choose the validator")));
}

void OptionsDialog::addShrinking(QVBoxLayout* column) {
  QFormLayout* shrinking = Section(column, this, "Shrinking", tr("Shrinking"));
  shrinkBox_ = Check(this, "ShrinkBox", tr("Shrin&k a failing input"), options_.shrink,
                     tr("After a difference, or program 2 over its limit or without "
                        "output, look for a smaller input that fails the same way and "
                        "leave the smallest as the input file; the original is kept "
                        "beside it with .orig after its name. With a validator, a smaller "
                        "input counts only when the validator accepts it."));
  shrinking->addRow(shrinkBox_);
  shrinkTimeBox_ = new QSpinBox(this);
  shrinkTimeBox_->setObjectName(QStringLiteral("ShrinkTimeBox"));
  shrinkTimeBox_->setRange(int(vesk::kShrinkTimeRange.low), int(vesk::kShrinkTimeRange.high));
  shrinkTimeBox_->setSuffix(tr(" s"));
  shrinkTimeBox_->setValue(options_.shrinkSecs);
  shrinkTimeBox_->setToolTip(
      tr("The search ends after this many seconds, keeping the smallest input found so far."));
  shrinking->addRow(tr("Shrink &time:"), shrinkTimeBox_);
}

void OptionsDialog::addCases(QVBoxLayout* column) {
  QFormLayout* cases = Section(column, this, "Cases", tr("Saved cases"));
  casesFolderEdit_ =
      Edit(this, "CasesEdit", QFile::decodeName(QByteArray::fromStdString(options_.saveCasesDir)),
           tr("Optional: a folder where each job that ends on a failure "
              "keeps its case in a new numbered folder: the input (and the "
              "original, when shrunk), the kept answers, the seed and the "
              "outcome."));
  cases->addRow(Buddy(this, tr("Save cases i&n:"), casesFolderEdit_),
                browsableRow(casesFolderEdit_, browseCasesButton_, "BrowseCases",
                             tr("Choose the folder for saved cases"), true));
  // The box stands only for whether a replay folder was given, not which one: options() takes the
  // path from the folder field above, so the two always name the same folder once read back.
  replayBox_ =
      Check(this, "ReplayBox", tr("Re&play the saved cases first"), !options_.replayDir.empty(),
            tr("Before the first random trial, every case saved in the "
               "folder runs again as a trial, the generator skipped; the "
               "first that still fails ends the job."));
  cases->addRow(replayBox_);
}

// browse is a reference to the dialog's member pointer and is filled in here, so
// enableComparisonFields() can reach the button later. The row returned has no parent yet; the
// form it is added to takes it over.
QHBoxLayout* OptionsDialog::browsableRow(QLineEdit* edit, QPushButton*& browse, const char* name,
                                         const QString& title, bool folder) {
  // Made right after its field, so that Tab goes from the field to it.
  browse = new QPushButton(tr("..."), this);
  browse->setObjectName(QString::fromLatin1(name));
  browse->setToolTip(title);
  browse->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Fixed to the text plus three average characters, for example 12 + 3 * 7 = 33 pixels, which
  // leaves the rest of the row to the field. A push button's usual minimum width would be far
  // larger than three dots need.
  browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(browse->text()) +
                        3 * browse->fontMetrics().averageCharWidth());
  auto* row = new QHBoxLayout;
  row->addWidget(edit);
  row->addWidget(browse);
  // The title is captured by value, as the reference passed in is gone by the time the button is
  // clicked.
  connect(browse, &QPushButton::clicked, this,
          [this, edit, title, folder] { BrowseInto(this, edit, title, folder); });
  return row;
}

vesk::AnswerCheck OptionsDialog::comparisonChoice() const {
  return static_cast<vesk::AnswerCheck>(comparisonBox_->currentIndex());
}

// Disabled fields keep their text, so switching the comparison back and forth loses nothing, and
// options() still reads them. The tolerance follows the EPS field and the browse button follows
// the checker field, which leaves one condition for each pair.
void OptionsDialog::enableComparisonFields() {
  epsilonEdit_->setEnabled(comparisonChoice() == vesk::AnswerCheck::kNumbers);
  toleranceBox_->setEnabled(epsilonEdit_->isEnabled());
  checkerEdit_->setEnabled(comparisonChoice() == vesk::AnswerCheck::kChecker);
  browseCheckerButton_->setEnabled(checkerEdit_->isEnabled());
}

// The result says whether the text is usable, not whether there is a seed. Empty gives true and no
// seed, "42" gives true and 42, and 9999999999999999999 gives false and no seed.
bool OptionsDialog::seedTyped(std::optional<std::uint64_t>& seed) const {
  // Cleared first, so a caller that ignores the result, as options() does, never keeps an older
  // seed next to refused text.
  seed.reset();
  if (firstSeedEdit_->text().isEmpty()) return true;
  bool valid = false;
  const qulonglong typed = firstSeedEdit_->text().toULongLong(&valid);
  // Nineteen digits fit in 64 unsigned bits but not in the signed range, hence the unsigned parse
  // and comparison.
  if (!valid || typed > static_cast<qulonglong>(vesk::kSeedRange.high)) return false;
  seed = typed;
  return true;
}

void OptionsDialog::enableFurtherFields() {
  firstSeedEdit_->setEnabled(seedArgBox_->isChecked());
  shrinkTimeBox_->setEnabled(shrinkBox_->isChecked());
  // A folder field holding only blanks counts as empty here, matching the trimming done in
  // options().
  replayBox_->setEnabled(!casesFolderEdit_->text().trimmed().isEmpty());
  std::optional<std::uint64_t> seed;
  // With seeds off, text out of range does not block OK, since the field is then greyed out and
  // the user could not correct it. The parsed seed itself is not needed here.
  okButton_->setEnabled(!seedArgBox_->isChecked() || seedTyped(seed));
}

vesk::JobOptions OptionsDialog::options() const {
  // Starting from the options given carries over whatever the dialog has no control for, as well
  // as values a field fails to supply.
  vesk::JobOptions options = options_;
  const auto fileName = [](const QLineEdit* edit) {
    return QFile::encodeName(edit->text().trimmed()).toStdString();
  };
  options.stdio = stdioBox_->isChecked();
  // The reverse of the mapping in addRunning(): index 0 must clear the optional and not store
  // false, or the default would turn into "Never".
  switch (runtimeErrorsBox_->currentIndex()) {
    case 1: options.runtimeErrors = true; break;
    case 2: options.runtimeErrors = false; break;
    default: options.runtimeErrors.reset(); break;
  }
  options.keepAnswers = keepAnswersBox_->isChecked();
  options.lanes = lanesBox_->value();
  options.check = comparisonChoice();
  bool valid = false;
  const double epsilon = epsilonEdit_->text().toDouble(&valid);
  // Text that is no number, such as an empty field or "1e-", leaves the EPS that was given instead
  // of making it 0, which would demand equal values.
  if (valid) options.numbersEpsilon = epsilon;
  options.numbersTolerance = static_cast<vesk::NumberTolerance>(toleranceBox_->currentIndex());
  // Kept while another check is chosen; chosen but empty, the job is refused
  // and says so.
  options.checker = fileName(checkerEdit_);
  options.interactor = fileName(interactorEdit_);
  options.memoryLimitMiB = memoryLimitBox_->value();
  options.wallLimitSecs = wallLimitBox_->value();
  // Only -1 means no choice; 0 is stored, as it explicitly asks for no limit.
  if (const int outputMiB = outputLimitBox_->value(); outputMiB >= 0) {
    options.outputLimitMiB = outputMiB;
  } else {
    options.outputLimitMiB.reset();
  }
  options.seedArg = seedArgBox_->isChecked();
  // Kept while seeds are off, for when they are on again; out of range
  // (OK is refused then) it is none.
  seedTyped(options.seed);
  options.shrink = shrinkBox_->isChecked();
  options.shrinkSecs = shrinkTimeBox_->value();
  options.validator = fileName(validatorEdit_);
  options.saveCasesDir = fileName(casesFolderEdit_);
  // A ticked box can be greyed out when the folder field is empty; the replay folder then comes
  // out empty too, which means no replay.
  options.replayDir = replayBox_->isChecked() ? options.saveCasesDir : std::string();
  // Flags left empty are the default ones.
  const QString cxxFlags = cxxFlagsEdit_->text().trimmed();
  const QString cFlags = cFlagsEdit_->text().trimmed();
  options.cxxFlags = cxxFlags.isEmpty() ? std::string(vesk::kDefaultCxxFlags) : cxxFlags.toStdString();
  options.cFlags = cFlags.isEmpty() ? std::string(vesk::kDefaultCFlags) : cFlags.toStdString();
  options.sanitize = sanitizeCheck_->isChecked();
  options.python = fileName(pythonEdit_);
  // An emptied interpreter field falls back to the default name, so the job is not handed an empty
  // program name.
  if (options.python.empty()) options.python = vesk::kDefaultPython;
  return options;
}
