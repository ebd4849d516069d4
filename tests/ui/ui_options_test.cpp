// The Options dialog, and jobs from the main window that use its choices.
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <iterator>
#include <string>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/job/job_record.h"
#include "engine/setup/languages.h"
#include "tests/support/scoped_env.h"
#include "tests/ui/ui_harness.h"
#include "ui/ComparingWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsDialog.h"

using vesk::uitest::Child;
using vesk::uitest::SetFixtures;
using vesk::uitest::SetPrograms;
using vesk::test::Fixture;
using vesk::uitest::CurrentTempDir;
using vesk::uitest::kPatienceMs;
using vesk::uitest::PressGo;
using vesk::uitest::WithModal;

// Checks the Options dialog in two ways: JobOptions go in, widgets are read or changed and
// options() is compared, or the choices are handed to a MainWindow and a job is run from it. Qt
// Test runs the private slots in declaration order; a slot named X_data fills a table of rows and
// X then runs once per row, reading the columns by name with QFETCH. No state is kept in the
// object, so each test builds its own dialog or window. Tests that write files start with a
// CurrentTempDir, and those that run jobs replace showMessage to collect the texts in a list.
// PressGo hands the job's window to a callback and returns whether that window came up.
class OptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void dialogShowsAndGivesBackTheChoices();
  void comparisonAgreesWithIgnoreSpaces_data();
  void comparisonAgreesWithIgnoreSpaces();
  void jobEndsWithTheMessage_data();
  void jobEndsWithTheMessage();
  void furtherChoicesRoundTrip_data();
  void furtherChoicesRoundTrip();
  void fieldsFollowTheirChoice();
  void furtherChoicesReachTheJob_data();
  void furtherChoicesReachTheJob();
  void casesSavedThenReplayed();
  void runtimeErrorsChoice_data();
  void runtimeErrorsChoice();
  void interactorFieldGivesBackItsProgram();
  void memoryLimitStepsAndTakesTyping_data();
  void memoryLimitStepsAndTakesTyping();
  void outputLimitShownTypedAndStepped_data();
  void outputLimitShownTypedAndStepped();
  void browseButtonsFillTheirFields_data();
  void browseButtonsFillTheirFields();
  void browseButtonsFollowTheirFieldsInTabOrder();
  void interactiveJobFromTheWindow();
  void numbersBesideAnInteractorAreRefused();
  void languageFlagsOfThePrograms_data();
  void languageFlagsOfThePrograms();
};

namespace {

// The dialog's OK, refused while the first seed is out of range.
QPushButton* OkButton(const QDialog& dialog) {
  // The button belongs to the dialog's button box, so the pointer is good only while the dialog
  // lives. The dialog is const here because callers just ask whether the button is enabled.
  return Child<QDialogButtonBox>(dialog, "Buttons")->button(QDialogButtonBox::Ok);
}

// What fixture list_gen writes, and the smallest input on which
// sum_skip_neg (which leaves out negative numbers) disagrees with sum_ref.
constexpr const char* kOriginal = "8\n5 3 9 -4 7 1 -6 2\n";
// These two strings are tied to the byte counts in the expected messages: the original is 20 bytes
// long and this one 5, hence "20 -> 5 bytes". With its negatives the original list sums to 17,
// without them to 27; here the sums are -1 and 0. Changing either string means changing the
// messages too.
constexpr const char* kShrunk = "1\n-1\n";

// A job from the main window with some of the further choices made.
struct FurtherRow {
  // The three program fields are bare fixture names, handed to SetFixtures in this order:
  // generator, program 1, program 2.
  const char* gen;
  const char* prog1;
  const char* prog2;
  // A plain function pointer, so the lambdas in the table can capture nothing. It edits the
  // options the main window already has, and whatever a row does not set keeps the window's value.
  void (*choose)(vesk::JobOptions&);
  // Written as text to touch.txt in the job's directory before the job starts.
  const char* touchMiB;  // what fixture touch asks for; null: nothing
  // A text that starts with "Error:" has a second meaning: furtherChoicesReachTheJob then expects
  // that the job's window never comes up and that the directory stays empty.
  const char* message;   // the whole message
  const char* input;     // the input file afterwards; null: not checked
  // Null is itself a check, unlike in the field above: the test fails if the file exists.
  const char* original;  // INPUT.orig afterwards; null: there is none
};

// Rows are found by index, and their names stand apart in furtherChoicesReachTheJob_data, so a row
// added or moved here needs the same done there. In the first row the limit is 64 MiB while touch
// asks for 300, well past it; copy runs under the same limit and must not be the one blamed.
const FurtherRow kFurtherRows[] = {
    {"gen", "copy", "touch", [](vesk::JobOptions& o) { o.memoryLimitMiB = 64; }, "300",
     "Program2 Memory Limit Exceed", nullptr, nullptr},
    {"gen", "copy", "sleep", [](vesk::JobOptions& o) { o.wallLimitSecs = 1; }, nullptr,
     "Program2 Wall Time Exceed", nullptr, nullptr},
    {"seed_gen", "copy", "seed_differ",
     [](vesk::JobOptions& o) {
       // The failure is expected at seed 103 and not at the first seed, 100, so the row also shows
       // that the seed moves on from trial to trial, and that the message and the input file agree
       // on which one failed.
       o.seedArg = true;
       o.seed = 100;
     },
     nullptr, "Difference Data Found!\nseed: 103", "103\n", nullptr},
    // A first seed without seeds passed: the generator gets none.
    {"seed_gen", "copy", "differ", [](vesk::JobOptions& o) { o.seed = 100; }, nullptr,
     "Difference Data Found!", "no seed\n", nullptr},
    {"list_gen", "sum_ref", "sum_skip_neg", [](vesk::JobOptions& o) { o.shrink = true; }, nullptr,
     "Difference Data Found!\nshrunk: 20 -> 5 bytes", kShrunk, kOriginal},
    {"list_gen", "sum_ref", "sum_skip_neg",
     [](vesk::JobOptions& o) {
       // The validator has to hold the shrinking back: without it the same programs get down to 5
       // bytes, with it to 9. Nine bytes is a 2-byte count line plus three one-digit numbers, one
       // of them with a minus sign, two spaces and a newline. The exact input is left unchecked.
       o.shrink = true;
       o.validator = Fixture("valid_at_least_3");
     },
     nullptr, "Difference Data Found!\nshrunk: 20 -> 9 bytes", nullptr, kOriginal},
    {"list_gen", "sum_ref", "sum_skip_neg",
     [](vesk::JobOptions& o) {
       // The validator is looked for before anything runs, so the message is an "Error:" one and
       // no input is left behind.
       o.shrink = true;
       o.validator = "nothing";
     },
     nullptr, "Error:The validator nothing does not exist", nullptr, nullptr},
    // A validator judges every input, whether the job shrinks or not.
    {"list_gen", "sum_ref", "sum_skip_neg", [](vesk::JobOptions& o) { o.validator = "nothing"; },
     nullptr, "Error:The validator nothing does not exist", nullptr, nullptr},
    {"list_gen", "sum_ref", "sum_skip_neg",
     [](vesk::JobOptions& o) { o.validator = Fixture("valid_stdin_at_most_5"); }, nullptr,
     "Generator Invalid Input\nvalidator: n is 8, over 5", kOriginal, nullptr},
    {"print_gen", "crash", "crash", [](vesk::JobOptions& o) { o.stdio = true; }, nullptr,
     "Program1 Runtime Error\nprogram 1 was ended by signal 11 (Segmentation fault)", nullptr,
     nullptr},
    {"print_gen", "crash", "crash",
     [](vesk::JobOptions& o) {
       // The same programs as in the row above, where runtimeErrors is left unset and standard
       // streams alone make the crash a runtime error. Set to false, the same crash is judged by
       // its missing output instead.
       o.stdio = true;
       o.runtimeErrors = false;
     },
     nullptr, "Program1 Has no Output", nullptr, nullptr},
    {"gen", "copy", "exit3", [](vesk::JobOptions& o) { o.runtimeErrors = true; }, nullptr,
     "Program2 Runtime Error\nprogram 2 exited with status 3", nullptr, nullptr},
    {"gen", "cat", "cat", [](vesk::JobOptions& o) { o.stdio = true; }, nullptr,
     "Generator Has no Output\nthe generator printed nothing: for a generator that writes "
     "input.txt itself, uncheck \"Standard input and output\" under Control, Options...",
     nullptr, nullptr},
};

}  // namespace

void OptionsTest::dialogShowsAndGivesBackTheChoices() {
  // The dialog is neither shown nor accepted in this test: options() is read straight from the
  // widgets' present state, so it can be called again after every change.
  vesk::JobOptions given;
  given.stdio = true;
  given.lanes = 3;
  given.check = vesk::AnswerCheck::kChecker;
  given.checker = "judge";
  OptionsDialog dialog(given);
  QVERIFY(Child<QCheckBox>(dialog, "StdioBox")->isChecked());
  QVERIFY(!Child<QCheckBox>(dialog, "KeepBox")->isChecked());
  QCOMPARE(Child<QSpinBox>(dialog, "LanesBox")->value(), 3);
  QCOMPARE(Child<QComboBox>(dialog, "ComparisonBox")->currentText(), QString("Checker program"));
  QCOMPARE(Child<QLineEdit>(dialog, "CheckerEdit")->text(), QString("judge"));
  QVERIFY(Child<QLineEdit>(dialog, "CheckerEdit")->isEnabled());
  // The fields for comparing as numbers are off while a checker is chosen, yet the tolerance still
  // shows its default, so nothing is blank when they come on.
  QVERIFY(!Child<QLineEdit>(dialog, "EpsilonEdit")->isEnabled());
  QVERIFY(!Child<QComboBox>(dialog, "ToleranceBox")->isEnabled());
  QCOMPARE(Child<QComboBox>(dialog, "ToleranceBox")->currentText(),
           QString("Absolute or relative"));
  // Walks the dialog's descendants and demands a tooltip of each button, line edit, spin box and
  // combo box that the user meets directly. A control added without one fails here, with its
  // object name as the message.
  for (QWidget* choice : dialog.findChildren<QWidget*>()) {
    if (!qobject_cast<QAbstractButton*>(choice) && !qobject_cast<QLineEdit*>(choice) &&
        !qobject_cast<QAbstractSpinBox*>(choice) && !qobject_cast<QComboBox*>(choice))
      continue;
    // Only direct children of the dialog or of a group box count. A control placed in some other
    // container would be passed over, so this condition must grow with the layout.
    if (choice->parent() != &dialog && !qobject_cast<QGroupBox*>(choice->parentWidget()))
      continue;  // the parts of a spin box, the dialog's own buttons
    QVERIFY2(!choice->toolTip().isEmpty(), qPrintable(choice->objectName()));
  }

  Child<QCheckBox>(dialog, "StdioBox")->setChecked(false);
  Child<QCheckBox>(dialog, "KeepBox")->setChecked(true);
  Child<QSpinBox>(dialog, "LanesBox")->setValue(0);
  // Zero lanes is a real choice with a wording of its own, and it must come back as 0 from
  // options() further down.
  QCOMPARE(Child<QSpinBox>(dialog, "LanesBox")->text(), QString("One per core"));
  // The enum value is used as the index, so the box must list its entries in the order of
  // vesk::AnswerCheck. The tolerance box relies on the same match with vesk::NumberTolerance.
  Child<QComboBox>(dialog, "ComparisonBox")->setCurrentIndex(int(vesk::AnswerCheck::kNumbers));
  QVERIFY(Child<QLineEdit>(dialog, "EpsilonEdit")->isEnabled());
  QVERIFY(Child<QComboBox>(dialog, "ToleranceBox")->isEnabled());
  QVERIFY(!Child<QLineEdit>(dialog, "CheckerEdit")->isEnabled());
  Child<QLineEdit>(dialog, "EpsilonEdit")->setText("0.25");
  Child<QComboBox>(dialog, "ToleranceBox")->setCurrentIndex(int(vesk::NumberTolerance::kAbsolute));
  QCOMPARE(Child<QComboBox>(dialog, "ToleranceBox")->currentText(), QString("Absolute"));
  vesk::JobOptions chosen = dialog.options();
  QVERIFY(!chosen.stdio);
  QVERIFY(chosen.keepAnswers);
  QCOMPARE(chosen.lanes, 0);
  QVERIFY(chosen.check == vesk::AnswerCheck::kNumbers);
  QCOMPARE(chosen.numbersEpsilon, 0.25);
  QVERIFY(chosen.numbersTolerance == vesk::NumberTolerance::kAbsolute);
  // The checker named before is kept for when it is chosen again.
  QCOMPARE(chosen.checker, std::string("judge"));

  Child<QComboBox>(dialog, "ComparisonBox")->setCurrentIndex(int(vesk::AnswerCheck::kChecker));
  // Blanks alone count as no name: the text is trimmed, and the checker comes back empty although
  // "judge" stood there before.
  Child<QLineEdit>(dialog, "CheckerEdit")->setText("  ");
  chosen = dialog.options();
  // A checker chosen but not named stays chosen: the job then says what is
  // missing instead of comparing some other way.
  QVERIFY(chosen.check == vesk::AnswerCheck::kChecker);
  QVERIFY(chosen.checker.empty());
  // The dialog hands the incomplete choice on, and ProblemsWith is what reports it.
  QVERIFY(!vesk::ProblemsWith(chosen).empty());
}

// The dialog's comparison and the main window's "Ignore Spaces" always
// agree, whichever of them is changed.
void OptionsTest::comparisonAgreesWithIgnoreSpaces_data() {
  QTest::addColumn<bool>("boxBefore");
  // Carried as an int, which Qt Test can store in a column without the enum being registered as a
  // metatype, and which serves directly as the combo box index.
  QTest::addColumn<int>("chosen");  // in the dialog, a vesk::AnswerCheck
  QTest::addColumn<bool>("boxAfter");
  // Needed beside boxAfter because the box is unchecked both for exact comparison and for numbers;
  // this column tells the two apart.
  QTest::addColumn<bool>("numbers");
  QTest::newRow("exact to blank-blind")
      << false << int(vesk::AnswerCheck::kIgnoreBlanks) << true << false;
  QTest::newRow("blank-blind to exact") << true << int(vesk::AnswerCheck::kExact) << false << false;
  QTest::newRow("blank-blind to numbers")
      << true << int(vesk::AnswerCheck::kNumbers) << false << true;
}

// Sets the box in the main window, opens the real dialog through its menu action, changes the
// comparison there and looks at the box again. A second part then goes the other way, from the box
// to the options.
void OptionsTest::comparisonAgreesWithIgnoreSpaces() {
  QFETCH(bool, boxBefore);
  QFETCH(int, chosen);
  QFETCH(bool, boxAfter);
  QFETCH(bool, numbers);
  MainWindow main;
  main.show();
  Child<QCheckBox>(main, "IngoreSpace")->setChecked(boxBefore);
  // Stays -1 if the timer finds no Options dialog, and -1 matches no comparison, so the check
  // after the trigger fails rather than passing by accident.
  int shown = -1;
  // Must be set up before the action is triggered: the modal dialog runs its own event loop inside
  // trigger(), and the timer fires in that loop. Set up afterwards, it would never get the chance
  // to close the dialog.
  QTimer::singleShot(0, &main, [&] {
    auto* dialog = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    shown = Child<QComboBox>(*dialog, "ComparisonBox")->currentIndex();
    Child<QComboBox>(*dialog, "ComparisonBox")->setCurrentIndex(chosen);
    // Accepting ends the dialog's event loop, which lets trigger() return; the capture by
    // reference is fine because the locals are still alive then.
    dialog->accept();
  });
  Child<QAction>(main, "OptionsMENU")->trigger();
  QCOMPARE(shown, int(boxBefore ? vesk::AnswerCheck::kIgnoreBlanks : vesk::AnswerCheck::kExact));
  QCOMPARE(Child<QCheckBox>(main, "IngoreSpace")->isChecked(), boxAfter);
  QCOMPARE(main.jobOptions().check == vesk::AnswerCheck::kNumbers, numbers);

  // Checking the box chooses blank-blind comparison over numbers or a checker.
  vesk::JobOptions options = main.jobOptions();
  // Starts from a checker, the case where checking the box has a choice to override.
  options.check = vesk::AnswerCheck::kChecker;
  options.checker = "judge";
  main.setJobOptions(options);
  // The box is cleared first so that the click below is sure to turn it on. click() emits
  // clicked() as well as toggled(), whereas setChecked() emits just toggled().
  Child<QCheckBox>(main, "IngoreSpace")->setChecked(false);
  Child<QCheckBox>(main, "IngoreSpace")->click();  // as the user checks it
  QVERIFY(Child<QCheckBox>(main, "IngoreSpace")->isChecked());
  QVERIFY(main.jobOptions().check == vesk::AnswerCheck::kIgnoreBlanks);
}

// Jobs that end by themselves in their first trial.
void OptionsTest::jobEndsWithTheMessage_data() {
  // A program name that starts with "@" is a file the test writes into its own directory; any
  // other name is a fixture.
  QTest::addColumn<QString>("gen");
  QTest::addColumn<QString>("prog1");
  QTest::addColumn<QString>("prog2");
  QTest::addColumn<bool>("stdio");
  QTest::addColumn<int>("lanes");
  QTest::addColumn<QString>("input");    // the input file's name
  QTest::addColumn<QString>("message");  // a regular expression for the whole message

  // clang-format off
  QTest::newRow("programs that print, with standard streams")
      << "print_gen" << "cat" << "cat_differ" << true << 1 << "input.txt"
      << "Difference Data Found!";
  // The byte count depends on the generated input, so it is matched as digits. The dots in the
  // menu's "Options..." are escaped, as they would otherwise match any character.
  QTest::newRow("a program that prints, without")
      << "gen" << "print_input" << "copy" << false << 1 << "input.txt"
      << "Program1 Has no Output\nProgram1 wrote [0-9]+ bytes to standard output: for programs "
         "that use standard input and output, check \"Standard input and output\" under "
         "Control, Options\\.\\.\\.";
  // The file is plain text with its execute bit set, so starting it fails on its contents. The
  // job's window does come up in this row: the fault shows only once a trial tries to run the
  // program.
  QTest::newRow("a program that cannot start")
      << "gen" << "@notes.txt" << "copy" << false << 1 << "input.txt"
      << "Error:notes.txt cannot be started: Exec format error";
  QTest::newRow("a C++ source, compiled")
      << "gen" << "@copy.cpp" << "differ" << false << 1 << "input.txt"
      << "Difference Data Found!";
  // The compiler's own words are not fixed, so it is enough that they mention the file. "(.|\n)*"
  // is used because "." alone does not match a line break.
  QTest::newRow("a source that does not compile")
      << "gen" << "@broken.cpp" << "copy" << false << 1 << "input.txt"
      << "Error:program 1 \\(broken.cpp\\) does not compile:\n(.|\n)*broken.cpp(.|\n)*";
  QTest::newRow("two lanes")
      << "gen" << "copy" << "differ" << false << 2 << "input.txt"
      << "Difference Data Found!";
  // The same job as in the row above but for the folder in the input name, which is what gets it
  // refused.
  QTest::newRow("two lanes, an input name with a folder")
      << "gen" << "copy" << "differ" << false << 2 << "sub/input.txt"
      << "Error:With more than one lane, the input and output names must be plain file names";
  // clang-format on
}

// Writes the files that the "@" names stand for, runs one job through the main window, and
// compares its single message with the row's pattern.
void OptionsTest::jobEndsWithTheMessage() {
  QFETCH(QString, gen);
  QFETCH(QString, prog1);
  QFETCH(QString, prog2);
  QFETCH(bool, stdio);
  QFETCH(int, lanes);
  QFETCH(QString, input);
  QFETCH(QString, message);
  // Declared before the window so that it is destroyed after it: locals go in reverse order, and
  // the directory has to outlast what works in it.
  CurrentTempDir dir;
  vesk::test::WriteFile(dir / "notes.txt", "just words\n");
  vesk::test::WriteFile(dir / "copy.cpp",
                        "#include <fstream>\n"
                        "int main() { std::ofstream(\"output.txt\") << "
                        "std::ifstream(\"input.txt\").rdbuf(); }\n");
  vesk::test::WriteFile(dir / "broken.cpp", "int main() { return missing; }\n");
  // Compiled programs are cached here, never in the user's cache.
  const vesk::test::ScopedEnv cache("XDG_CACHE_HOME", dir / "cache");
  // Without the execute bit the start would fail for lack of permission, and the message would not
  // be the "Exec format error" expected.
  QCOMPARE(::chmod((dir / "notes.txt").c_str(), 0755), 0);
  // "@copy.cpp" becomes "copy.cpp", a name relative to the current directory; "copy" becomes the
  // path of the fixture of that name.
  const auto program = [](const QString& name) {
    return name.startsWith('@') ? name.mid(1) : QString::fromStdString(Fixture(name.toStdString()));
  };
  MainWindow main;
  QStringList messages;
  // Collects the texts so that their number and wording can be checked. The list is declared after
  // the window but is captured by reference, so nothing may report a message once the test
  // function has ended.
  main.showMessage = [&](const QString& text) { messages << text; };
  SetPrograms(main, program(gen), program(prog1), program(prog2));
  vesk::JobOptions options = main.jobOptions();
  options.stdio = stdio;
  options.lanes = lanes;
  main.setJobOptions(options);
  Child<QLineEdit>(main, "INF")->setText(input);
  main.show();
  // A source that does not compile, or names lanes cannot share, end the job
  // before its window comes up.
  const bool compiles = !prog1.startsWith("@broken") && !message.contains("lane");
  // PressGo's result is compared with the expectation both ways: a window that comes up for a
  // refused job fails the test just like one that stays away. The callback clicks Pause and then
  // waits for the job to end and its window to close by itself.
  QCOMPARE(PressGo(main,
                   [](ComparingWindow& window) {
                     Child<QPushButton>(window, "Pause")->click();
                     QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kPatienceMs);
                   }),
           compiles);
  QCOMPARE(messages.size(), 1);
  // The anchors make the pattern cover the whole message. They bind tighter than "|", so an
  // alternative in a row's pattern has to stand in parentheses.
  QVERIFY2(QRegularExpression("^" + message + "$").match(messages[0]).hasMatch(),
           qPrintable(messages[0]));
  // Nothing of the job's own is left but what its end keeps.
  QVERIFY(vesk::test::ScratchNamesIn(dir.path()).empty());
}

// The limits, seeds, shrinking and saved cases: what the dialog is given it
// shows, and gives back unchanged when accepted.
void OptionsTest::furtherChoicesRoundTrip_data() {
  // The values streamed into a row must have exactly the column's type, hence 0LL in the rows
  // below and the explicit conversions of the range limits.
  QTest::addColumn<qlonglong>("memoryMiB");
  QTest::addColumn<int>("wallSecs");
  QTest::addColumn<bool>("seedArg");
  QTest::addColumn<QString>("seed");  // empty: none
  QTest::addColumn<bool>("shrink");
  QTest::addColumn<int>("shrinkSecs");
  QTest::addColumn<QString>("validator");
  QTest::addColumn<QString>("cases");
  QTest::addColumn<bool>("replay");

  // clang-format off
  QTest::newRow("the defaults") << 0LL << 0 << false << "" << false << 30 << "" << "" << false;
  QTest::newRow("limits") << 64LL << 5 << false << "" << false << 30 << "" << "" << false;
  // Takes the upper ends from the ranges themselves, so the row follows if they change; a spin box
  // with a smaller maximum would clamp the value and fail.
  QTest::newRow("the largest limits")
      << qlonglong{vesk::kMemoryLimitRange.high} << int(vesk::kWallLimitRange.high) << false << ""
      << false << 30 << "" << "" << false;
  QTest::newRow("seeds, drawn") << 0LL << 0 << true << "" << false << 30 << "" << "" << false;
  // Seed 0 is a seed: the field must show "0", not the empty text that means none is chosen.
  QTest::newRow("seeds from 0") << 0LL << 0 << true << "0" << false << 30 << "" << "" << false;
  // This is 2^63 - 1, the largest signed 64-bit number; fieldsFollowTheirChoice tries the one
  // after it.
  QTest::newRow("seeds from the largest")
      << 0LL << 0 << true << "9223372036854775807" << false << 30 << "" << "" << false;
  QTest::newRow("shrinking with a validator")
      << 0LL << 0 << false << "" << true << 7 << "check_input" << "" << false;
  QTest::newRow("cases saved and replayed")
      << 0LL << 0 << false << "" << false << 30 << "" << "cases" << true;
  QTest::newRow("everything")
      << 128LL << 2 << true << "42" << true << 1 << "v" << "/tmp/cases" << true;
  // clang-format on
}

// Goes through both directions separately. The widgets are compared first, so a mistake in showing
// a value cannot be hidden by the opposite mistake in reading it back.
void OptionsTest::furtherChoicesRoundTrip() {
  QFETCH(qlonglong, memoryMiB);
  QFETCH(int, wallSecs);
  QFETCH(bool, seedArg);
  QFETCH(QString, seed);
  QFETCH(bool, shrink);
  QFETCH(int, shrinkSecs);
  QFETCH(QString, validator);
  QFETCH(QString, cases);
  QFETCH(bool, replay);
  vesk::JobOptions given;
  given.memoryLimitMiB = memoryMiB;
  given.wallLimitSecs = wallSecs;
  given.seedArg = seedArg;
  // Left unset for an empty text; converting it would give 0, which is a first seed and not the
  // absence of one.
  if (!seed.isEmpty()) given.seed = seed.toULongLong();
  given.shrink = shrink;
  given.shrinkSecs = shrinkSecs;
  given.validator = validator.toStdString();
  given.saveCasesDir = cases.toStdString();
  // The replay is chosen by a box and not by a second path: checked, it means the same folder the
  // cases are saved in.
  if (replay) given.replayDir = given.saveCasesDir;

  OptionsDialog dialog(given);
  QCOMPARE(Child<QSpinBox>(dialog, "MemoryBox")->value(), int(memoryMiB));
  // Zero is worded as "None", and a limit carries its unit, as in "64 MiB".
  QCOMPARE(Child<QSpinBox>(dialog, "MemoryBox")->text(),
           memoryMiB == 0 ? QString("None") : QString("%1 MiB").arg(memoryMiB));
  QCOMPARE(Child<QSpinBox>(dialog, "WallBox")->value(), wallSecs);
  QCOMPARE(Child<QCheckBox>(dialog, "SeedArgBox")->isChecked(), seedArg);
  QCOMPARE(Child<QLineEdit>(dialog, "SeedEdit")->text(), seed);
  QCOMPARE(Child<QCheckBox>(dialog, "ShrinkBox")->isChecked(), shrink);
  QCOMPARE(Child<QSpinBox>(dialog, "ShrinkTimeBox")->value(), shrinkSecs);
  QCOMPARE(Child<QLineEdit>(dialog, "ValidatorEdit")->text(), validator);
  QCOMPARE(Child<QLineEdit>(dialog, "CasesEdit")->text(), cases);
  QCOMPARE(Child<QCheckBox>(dialog, "ReplayBox")->isChecked(), replay);
  // None of the rows holds a seed out of range, so OK may not be refused in any of them.
  QVERIFY(OkButton(dialog)->isEnabled());

  const vesk::JobOptions chosen = dialog.options();
  QCOMPARE(chosen.memoryLimitMiB, given.memoryLimitMiB);
  QCOMPARE(chosen.wallLimitSecs, given.wallLimitSecs);
  QCOMPARE(chosen.seedArg, given.seedArg);
  QCOMPARE(chosen.seed, given.seed);
  QCOMPARE(chosen.shrink, given.shrink);
  QCOMPARE(chosen.shrinkSecs, given.shrinkSecs);
  QCOMPARE(chosen.validator, given.validator);
  QCOMPARE(chosen.saveCasesDir, given.saveCasesDir);
  QCOMPARE(chosen.replayDir, given.replayDir);
}

// A field that only matters with a choice can be edited only with it; a
// first seed beyond the largest refuses OK. The validator judges every
// input, so it can always be edited.
void OptionsTest::fieldsFollowTheirChoice() {
  // Starts from default options, with seeds, shrinking and saved cases all off, and then turns
  // them on to see the dependent widgets follow.
  OptionsDialog dialog(vesk::JobOptions{});
  QVERIFY(!Child<QLineEdit>(dialog, "SeedEdit")->isEnabled());
  QVERIFY(!Child<QSpinBox>(dialog, "ShrinkTimeBox")->isEnabled());
  QVERIFY(Child<QLineEdit>(dialog, "ValidatorEdit")->isEnabled());
  QVERIFY(!Child<QCheckBox>(dialog, "ReplayBox")->isEnabled());
  Child<QCheckBox>(dialog, "SeedArgBox")->setChecked(true);
  Child<QCheckBox>(dialog, "ShrinkBox")->setChecked(true);
  // There is no box for saving cases: naming a folder is the choice, and it is what makes the
  // replay box available.
  Child<QLineEdit>(dialog, "CasesEdit")->setText("cases");
  QVERIFY(Child<QLineEdit>(dialog, "SeedEdit")->isEnabled());
  QVERIFY(Child<QSpinBox>(dialog, "ShrinkTimeBox")->isEnabled());
  QVERIFY(Child<QLineEdit>(dialog, "ValidatorEdit")->isEnabled());
  QVERIFY(Child<QCheckBox>(dialog, "ReplayBox")->isEnabled());

  // The second and third rows are neighbours across the limit, 2^63 - 1 and 2^63. The fourth has
  // as many digits and would still fit in an unsigned 64-bit number, so it is the range that
  // refuses it. The last shows that OK comes back after a refusal.
  const struct {
    const char* typed;
    bool accepted;
  } seeds[] = {{"", true},
               {"9223372036854775807", true},
               {"9223372036854775808", false},
               {"9999999999999999999", false},
               {"17", true}};
  for (const auto& row : seeds) {
    // setText() is not held back by a validator, so out-of-range texts reach the field and OK is
    // what has to refuse them.
    Child<QLineEdit>(dialog, "SeedEdit")->setText(row.typed);
    QVERIFY2(OkButton(dialog)->isEnabled() == row.accepted, row.typed);
  }
  // Out of range, but seeds are not passed: nothing to refuse.
  Child<QLineEdit>(dialog, "SeedEdit")->setText("9223372036854775808");
  // Unchecking the box must enable OK again with the text untouched, so OK depends on the box as
  // well as on the field. The unusable number is then not handed on either.
  Child<QCheckBox>(dialog, "SeedArgBox")->setChecked(false);
  QVERIFY(OkButton(dialog)->isEnabled());
  QVERIFY(!dialog.options().seed.has_value());
  // Letters are never taken.
  Child<QCheckBox>(dialog, "SeedArgBox")->setChecked(true);
  Child<QLineEdit>(dialog, "SeedEdit")->clear();
  // Sent as key presses because typed characters do pass through the field's validation: "1" is
  // taken, "a" is dropped, "2" is taken, which leaves "12".
  QTest::keyClicks(Child<QLineEdit>(dialog, "SeedEdit"), "1a2");
  QCOMPARE(Child<QLineEdit>(dialog, "SeedEdit")->text(), QString("12"));
}

void OptionsTest::furtherChoicesReachTheJob_data() {
  // The table holds function pointers and null strings, so just the index travels through the test
  // data.
  QTest::addColumn<int>("row");  // in kFurtherRows
  const char* const names[] = {"a memory limit",
                               "a wall-clock limit",
                               "seeds from 100",
                               "a first seed without seeds passed",
                               "shrinking",
                               "shrinking with a validator",
                               "a validator that is missing",
                               "a validator without shrinking is looked for",
                               "a validator without shrinking judges the input",
                               "runtime errors, with standard streams",
                               "runtime errors turned off",
                               "runtime errors chosen in files mode",
                               "a generator that prints nothing"};
  // Stops the build when a row is added on one side alone. It compares counts, not order, so two
  // swapped names would still compile and mislabel their results.
  static_assert(std::size(names) == std::size(kFurtherRows));
  for (int row = 0; row < int(std::size(names)); ++row) QTest::newRow(names[row]) << row;
}

// Runs the row's job from the main window, then checks the message, the input files and what is
// left in the directory and among the processes.
void OptionsTest::furtherChoicesReachTheJob() {
  QFETCH(int, row);
  const FurtherRow& r = kFurtherRows[row];
  CurrentTempDir dir;
  if (r.touchMiB) vesk::test::WriteFile(dir / "touch.txt", r.touchMiB);
  MainWindow main;
  QStringList messages;
  main.showMessage = [&](const QString& text) { messages << text; };
  SetFixtures(main, r.gen, r.prog1, r.prog2);
  vesk::JobOptions options = main.jobOptions();
  r.choose(options);
  main.setJobOptions(options);
  main.show();
  // Derived from the message instead of being a field of its own, so a row cannot contradict
  // itself.
  const bool refused = QString(r.message).startsWith("Error:");
  const bool cameUp = PressGo(main, [&](ComparingWindow& window) {
    Child<QPushButton>(window, "Pause")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kPatienceMs);
  });
  QCOMPARE(cameUp, !refused);
  // Compares the whole list, which checks the wording and also that there was exactly one message.
  QCOMPARE(messages, QStringList({r.message}));
  if (r.input) QCOMPARE(vesk::test::ReadFile(dir / "input.txt"), std::string(r.input));
  QCOMPARE(vesk::IsRegularFile(dir / "input.txt.orig"), r.original != nullptr);
  if (r.original) QCOMPARE(vesk::test::ReadFile(dir / "input.txt.orig"), std::string(r.original));
  // An empty listing is demanded, so a row expected to be refused cannot also set touchMiB:
  // touch.txt would be found here.
  if (refused) QCOMPARE(vesk::test::ListDir(dir.path()), std::vector<std::string>());
  // The scratch directory is gone; a program's answer set aside under its
  // name may stay.
  for (const std::string& name : vesk::test::ScratchNamesIn(dir.path()))
    QVERIFY2(!vesk::IsDirectory(dir / name), name.c_str());
  // A program stopped for exceeding a limit must be gone and waited for by the time the job has
  // reported.
  QVERIFY(vesk::test::NoChildProcesses());
}

// A failing job keeps its case in the folder chosen; the next job replays it
// before any random trial, and a program that still fails stops at it (and
// keeps no second copy of it).
void OptionsTest::casesSavedThenReplayed() {
  CurrentTempDir dir;
  MainWindow main;
  QStringList messages;
  main.showMessage = [&](const QString& text) { messages << text; };
  SetFixtures(main, "list_gen", "sum_ref", "sum_skip_neg");
  vesk::JobOptions options = main.jobOptions();
  options.shrink = true;
  // Given as a relative name, to see that the message reports it as a full path.
  options.saveCasesDir = "cases";
  main.setJobOptions(options);
  main.show();
  // Runs one job to its end and checks the trial count its window shows. Nothing is returned
  // because QVERIFY and QCOMPARE expand to a bare return on failure, which compiles only in a
  // function returning void.
  const auto run = [&](int trialsShown) {
    // Remains -1 if the callback stops before it reads the counter, so the comparison below cannot
    // pass by chance.
    int counted = -1;
    QVERIFY(PressGo(main, [&](ComparingWindow& window) {
      Child<QPushButton>(window, "Pause")->click();
      QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kPatienceMs);
      // Read inside the callback, after the window has closed itself, so the number is the final
      // one.
      counted = Child<QLabel>(window, "Counters")->text().toInt();
    }));
    QCOMPARE(counted, trialsShown);
  };
  // The first input already makes the programs differ, so one trial is shown; the inputs tried
  // while shrinking are not added to the count.
  run(1);
  // Named as the job reached it: from the current directory.
  const QString cases = QDir::currentPath() + "/cases";
  QCOMPARE(
      messages,
      QStringList({"Difference Data Found!\nshrunk: 20 -> 5 bytes\ncase saved: " + cases + "/1"}));
  // The case keeps both forms under its own number: the shrunk input, which a replay runs, and the
  // one the generator wrote.
  QCOMPARE(vesk::test::ReadFile(dir / "cases/1/input"), std::string(kShrunk));
  QCOMPARE(vesk::test::ReadFile(dir / "cases/1/input.orig"), std::string(kOriginal));

  // The generator now writes inputs on which the two agree: only the saved
  // case can fail, as the first trial.
  Child<QLineEdit>(main, "Generator")->setText(QString::fromStdString(Fixture("gen")));
  // Shrinking is turned off so that the next message consists of the replay's lines and nothing
  // about sizes.
  options.shrink = false;
  options.replayDir = options.saveCasesDir;
  main.setJobOptions(options);
  messages.clear();
  // The case says which it was, and is not saved a second time.
  run(1);
  QCOMPARE(messages, QStringList({"Difference Data Found!\nreplayed: case 1 of cases\n"
                                  "case already saved: " +
                                  cases + "/1"}));
  // The replayed case is left as the input file, as a failing random input would be.
  QCOMPARE(vesk::test::ReadFile(dir / "input.txt"), std::string(kShrunk));
  QCOMPARE(vesk::test::ListDir(dir / "cases"), (std::vector<std::string>{"1"}));

  // Without the replay, the same job runs only random trials.
  options.replayDir.clear();
  main.setJobOptions(options);
  messages.clear();
  QVERIFY(PressGo(main, [&](ComparingWindow& window) {
    Child<QPushButton>(window, "Pause")->click();
    // Two finished trials show that the programs agree on the new generator's inputs. Such a job
    // does not end by itself, so it is halted once that is seen.
    QTRY_VERIFY_WITH_TIMEOUT(window.job().record.finishedTrials >= 2, kPatienceMs);
    Child<QPushButton>(window, "HaltBTN")->click();
  }));
  QCOMPARE(messages, QStringList({"Aborted"}));
  // Being halted is not a failure of the programs, so no case is added.
  QCOMPARE(vesk::test::ListDir(dir / "cases"), (std::vector<std::string>{"1"}));
}

// Runtime errors: as the standard streams say, always or never, shown and
// given back as chosen.
void OptionsTest::runtimeErrorsChoice_data() {
  // An int stands for the optional bool, with -1 for "not chosen", because the test columns here
  // hold plain values. The box lists the same three states in another order: 0 is as the streams
  // say, 1 always, 2 never.
  QTest::addColumn<int>("given");   // -1: not chosen, 0 off, 1 on
  QTest::addColumn<int>("shown");   // the box's index
  QTest::addColumn<int>("chosen");  // the index chosen next
  QTest::addColumn<int>("back");    // as given
  QTest::newRow("not chosen, then always") << -1 << 0 << 1 << 1;
  QTest::newRow("always, then never") << 1 << 1 << 2 << 0;
  QTest::newRow("never, then as the streams say") << 0 << 2 << 0 << -1;
}

void OptionsTest::runtimeErrorsChoice() {
  QFETCH(int, given);
  QFETCH(int, shown);
  QFETCH(int, chosen);
  QFETCH(int, back);
  vesk::JobOptions options;
  // Left unset for -1. Setting false there would mean "never", which is a different choice.
  if (given >= 0) options.runtimeErrors = given == 1;
  OptionsDialog dialog(options);
  auto* box = Child<QComboBox>(dialog, "RuntimeErrorsBox");
  QCOMPARE(box->currentIndex(), shown);
  QVERIFY(!box->toolTip().isEmpty());
  // Checked before the box is touched: opening the dialog must not turn "not chosen" into a
  // definite yes or no.
  QCOMPARE(dialog.options().runtimeErrors, options.runtimeErrors);
  box->setCurrentIndex(chosen);
  // Back from the row's coding: -1 becomes no value, 0 becomes false and 1 becomes true.
  const std::optional<bool> expected =
      back < 0 ? std::nullopt : std::optional<bool>(back == 1);
  QCOMPARE(dialog.options().runtimeErrors, expected);
}

// The interactor's row: last in the Comparison section, with its "...", and
// empty (no interactor) unless named.
void OptionsTest::interactorFieldGivesBackItsProgram() {
  vesk::JobOptions given;
  OptionsDialog dialog(given);
  auto* interactor = Child<QLineEdit>(dialog, "Interactor");
  QVERIFY(interactor->text().isEmpty());
  QVERIFY(interactor->isEnabled());
  QCOMPARE(Child<QPushButton>(dialog, "BrowseInteractor")->text(), QString("..."));
  QVERIFY(dialog.options().interactor.empty());
  // The blanks around the name must be trimmed from the options while the name itself stays as
  // typed.
  interactor->setText("  guess_interactor.cpp ");
  QCOMPARE(dialog.options().interactor, std::string("guess_interactor.cpp"));
  given.interactor = "judge";
  OptionsDialog again(given);
  QCOMPARE(Child<QLineEdit>(again, "Interactor")->text(), QString("judge"));
}

void OptionsTest::memoryLimitStepsAndTakesTyping_data() {
  QTest::addColumn<int>("start");  // MiB; 0: none
  // The last character of typed keys is the key that ends the typing, "\n" for Enter or "\t" for
  // Tab, and is not part of the text. So "512\n" types 512 and presses Enter.
  QTest::addColumn<QString>("keys");  // typed over the whole field, or keys by name
  QTest::addColumn<int>("expected");
  QTest::newRow("typed, then Enter") << 0 << "512\n" << 512;
  QTest::newRow("typed, then Tab") << 256 << "1000\t" << 1000;
  QTest::newRow("typed with its unit") << 0 << "768 MiB\t" << 768;
  QTest::newRow("Up from none") << 0 << "<Up>" << 64;
  QTest::newRow("Up steps 64 MiB") << 512 << "<Up>" << 576;
  QTest::newRow("Down steps 64 MiB") << 512 << "<Down>" << 448;
  // Ten steps of 64 MiB are 640, and 512 + 640 = 1152.
  QTest::newRow("PageUp steps ten times as far") << 512 << "<PageUp>" << 1152;
  QTest::newRow("Down from 64 is none") << 64 << "<Down>" << 0;
  // 32 - 64 would be below zero; the box stops at its minimum of 0, which means no limit.
  QTest::newRow("no lower than none") << 32 << "<Down>" << 0;
}

void OptionsTest::memoryLimitStepsAndTakesTyping() {
  QFETCH(int, start);
  QFETCH(QString, keys);
  QFETCH(int, expected);
  vesk::JobOptions given;
  given.memoryLimitMiB = start;
  OptionsDialog dialog(given);
  dialog.show();
  dialog.activateWindow();
  // The box can take the keyboard focus only in an active window, so the keys wait for that.
  QVERIFY(QTest::qWaitForWindowActive(&dialog, kPatienceMs));
  auto* box = Child<QSpinBox>(dialog, "MemoryBox");
  box->setFocus();
  // Only these three names are known as keys. Any other text in angle brackets would be typed as
  // it stands, less its last character, so a new key has to be added here too.
  if (keys == "<Up>" || keys == "<Down>" || keys == "<PageUp>") {
    const Qt::Key key = keys == "<Up>" ? Qt::Key_Up : keys == "<Down>" ? Qt::Key_Down : Qt::Key_PageUp;
    QTest::keyClick(box, key);
  } else {
    // Selecting first makes the typing replace the old value instead of being added to its digits.
    box->selectAll();
    QTest::keyClicks(box, keys.chopped(1));
    // Enter is the dialog's OK: the value must be in by then.
    QTest::keyClick(box, keys.endsWith('\n') ? Qt::Key_Return : Qt::Key_Tab);
  }
  QCOMPARE(static_cast<int>(dialog.options().memoryLimitMiB), expected);
}

// The output limit: "Default" (none chosen: as the standard streams say),
// "None" (0) or MiB, shown and given back as chosen; typed as text or a
// number, with its unit or without, and stepped from the default to none,
// then by 64 MiB.
void OptionsTest::outputLimitShownTypedAndStepped_data() {
  // -1 is the test's own mark for "none chosen" and never goes into the options; 0 is a real
  // choice, no limit at all.
  QTest::addColumn<int>("start");  // MiB; -1: none chosen
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QString>("keys");  // typed over the whole field, or keys by name; empty: none
  QTest::addColumn<int>("expected");  // -1: none chosen
  // clang-format off
  QTest::newRow("the default") << -1 << "Default" << "" << -1;
  QTest::newRow("none") << 0 << "None" << "" << 0;
  QTest::newRow("a limit") << 256 << "256 MiB" << "" << 256;
  // Written out here as a number and a text, unlike the start value, so a change of the range's
  // upper end has to be repeated in this row.
  QTest::newRow("the largest") << int(vesk::kOutputLimitRange.high) << "1048576 MiB" << "" << 1048576;
  QTest::newRow("typed, then Enter") << -1 << "Default" << "512\n" << 512;
  QTest::newRow("typed with its unit") << 0 << "None" << "768 MiB\t" << 768;
  QTest::newRow("none typed") << 64 << "64 MiB" << "none\t" << 0;
  QTest::newRow("the default typed") << 64 << "64 MiB" << "Default\t" << -1;
  // The digits are judged as they come: 200000 is still within 1048576, the seventh digit would
  // make 2000000 and is not taken, so the field is left at 200000.
  QTest::newRow("beyond the largest is not taken") << 64 << "64 MiB" << "2000000\t" << 200000;
  // The default and "None" lie one step apart although 64 MiB is the step from there on: Up goes
  // from the default to 0 and then to 64, and Down takes the same way back.
  QTest::newRow("Up from the default is none") << -1 << "Default" << "<Up>" << 0;
  QTest::newRow("Up from none") << 0 << "None" << "<Up>" << 64;
  QTest::newRow("Down from 64 is none") << 64 << "64 MiB" << "<Down>" << 0;
  QTest::newRow("Down from none is the default") << 0 << "None" << "<Down>" << -1;
  QTest::newRow("PageUp steps ten times as far") << 512 << "512 MiB" << "<PageUp>" << 1152;
  // clang-format on
}

void OptionsTest::outputLimitShownTypedAndStepped() {
  QFETCH(int, start);
  QFETCH(QString, shown);
  QFETCH(QString, keys);
  QFETCH(int, expected);
  vesk::JobOptions given;
  // Skipped for -1, so the options keep an empty limit, which the dialog has to show as "Default".
  if (start >= 0) given.outputLimitMiB = start;
  OptionsDialog dialog(given);
  dialog.show();
  dialog.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&dialog, kPatienceMs));
  auto* box = Child<QSpinBox>(dialog, "OutputLimitBox");
  QCOMPARE(box->text(), shown);
  QVERIFY(!box->toolTip().isEmpty());
  box->setFocus();
  if (keys == "<Up>" || keys == "<Down>" || keys == "<PageUp>") {
    const Qt::Key key = keys == "<Up>"     ? Qt::Key_Up
                        : keys == "<Down>" ? Qt::Key_Down
                                           : Qt::Key_PageUp;
    QTest::keyClick(box, key);
  } else if (!keys.isEmpty()) {
    box->selectAll();
    QTest::keyClicks(box, keys.chopped(1));
    // Enter is the dialog's OK: the value must be in by then.
    QTest::keyClick(box, keys.endsWith('\n') ? Qt::Key_Return : Qt::Key_Tab);
  }
  const std::optional<std::int64_t> back =
      expected < 0 ? std::nullopt : std::optional<std::int64_t>(expected);
  QCOMPARE(dialog.options().outputLimitMiB, back);
}

void OptionsTest::browseButtonsFillTheirFields_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("title");
  // Decides what the test creates to be chosen, a folder or a file, and also which mode the file
  // dialog must be in.
  QTest::addColumn<bool>("folder");
  QTest::addColumn<bool>("choose");  // false: the dialog is cancelled
  QTest::newRow("checker") << "BrowseChecker" << "CheckerEdit" << "Choose the checker" << false
                           << true;
  QTest::newRow("validator") << "BrowseValidator" << "ValidatorEdit" << "Choose the validator"
                             << false << true;
  QTest::newRow("saved cases, a folder")
      << "BrowseCases" << "CasesEdit" << "Choose the folder for saved cases" << true << true;
  QTest::newRow("interactor") << "BrowseInteractor" << "Interactor" << "Choose the interactor"
                              << false << true;
  QTest::newRow("cancelled: the field stays")
      << "BrowseChecker" << "CheckerEdit" << "Choose the checker" << false << false;
}

// Clicks a real "..." button, answers the file dialog from a timer and then checks the dialog's
// title, mode and filters and the text left in the field.
void OptionsTest::browseButtonsFillTheirFields() {
  QFETCH(QString, button);
  QFETCH(QString, field);
  QFETCH(QString, title);
  QFETCH(bool, folder);
  QFETCH(bool, choose);
  CurrentTempDir dir;
  vesk::uitest::ForgetRemembered();
  vesk::JobOptions given;
  // The checker's field and its button are off unless a checker is chosen, and the click needs the
  // button enabled.
  given.check = vesk::AnswerCheck::kChecker;
  given.shrink = true;
  // All four fields start with a known text, so the cancelled row can tell a field left alone from
  // one that was emptied.
  given.checker = given.validator = given.saveCasesDir = given.interactor = "before";
  OptionsDialog dialog(given);
  dialog.show();
  const QString chosen = QDir::current().absoluteFilePath(folder ? "cases" : "judge.cpp");
  // The target must exist before it is chosen: a file dialog asked for an existing file or folder
  // does not accept a name it cannot find.
  if (folder) {
    QVERIFY(QDir::current().mkdir("cases"));
  } else {
    vesk::test::WriteFile(chosen.toStdString(), "");
  }
  auto* browse = Child<QPushButton>(dialog, button.toLatin1().constData());
  QCOMPARE(browse->text(), QString("..."));
  QVERIFY(browse->isEnabled());
  QStringList filters;
  QString shownTitle;
  bool foldersOnly = false;
  // As the click does not return until the file dialog closes, its answer is queued beforehand. If
  // no file dialog opens, the title stays empty and the comparison below fails.
  QTimer::singleShot(0, &dialog, [&] {
    auto* opened = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (opened == nullptr) return;
    filters = opened->nameFilters();
    shownTitle = opened->windowTitle();
    foldersOnly = opened->fileMode() == QFileDialog::Directory;
    if (choose) {
      opened->selectFile(chosen);
      // accept() is protected in QFileDialog but public in QDialog, so it is called through the
      // base class. It is virtual, and QFileDialog's own version still runs.
      static_cast<QDialog*>(opened)->accept();  // as the Open button does
    } else {
      opened->reject();
    }
  });
  browse->click();
  QCOMPARE(shownTitle, title);
  QCOMPARE(foldersOnly, folder);
  if (!folder) {
    // Every file by default; sources and "*.exe" are choices.
    QCOMPARE(filters, QStringList({"All Files (*)", "Sources (*.cpp *.cc *.cxx *.c *.py *.java *.kt *.rs *.go *.js)",
                                   "Executable Files(*.exe)"}));
  }
  // The field is expected to hold the full path, not one relative to the current directory.
  QCOMPARE(Child<QLineEdit>(dialog, field.toLatin1().constData())->text(),
           choose ? chosen : QString("before"));
}

// Each "..." comes right after its field; a field that is off takes its
// "..." with it.
void OptionsTest::browseButtonsFollowTheirFieldsInTabOrder() {
  vesk::JobOptions given;
  // With default options no checker is chosen, so its button must be missing from the tab order,
  // while the validator's and the cases' fields are on and keep theirs.
  OptionsDialog off(given);
  off.show();
  const QStringList offOrder = vesk::uitest::TabOrder(&off);
  QVERIFY(!offOrder.contains("BrowseChecker"));
  QVERIFY(offOrder.contains("BrowseValidator"));
  QVERIFY(offOrder.contains("BrowseCases"));

  given.check = vesk::AnswerCheck::kChecker;
  given.shrink = true;
  OptionsDialog dialog(given);
  dialog.show();
  const QStringList order = vesk::uitest::TabOrder(&dialog);
  // Field and button belong together by name here; a new browsable field needs its pair added to
  // be checked.
  const std::pair<const char*, const char*> pairs[] = {{"CheckerEdit", "BrowseChecker"},
                                                       {"ValidatorEdit", "BrowseValidator"},
                                                       {"CasesEdit", "BrowseCases"},
                                                       {"Interactor", "BrowseInteractor"}};
  for (const auto& [field, browse] : pairs) {
    // The index is -1 if the field is missing from the order. The bound on the next position is
    // tested before the list is read there, as the field could be the last entry.
    const qsizetype at = order.indexOf(field);
    QVERIFY2(at >= 0 && at + 1 < order.size() && order[at + 1] == browse, field);
    // The row's caption: its access key goes to the field, and the "&"
    // does not show.
    QWidget* const edit = Child<QLineEdit>(dialog, field);
    // Looks for a label whose buddy is the field: QLabel then passes the shortcut of the letter
    // after "&" on to its buddy and hides the "&".
    bool captioned = false;
    for (QLabel* label : dialog.findChildren<QLabel*>())
      captioned = captioned || (label->buddy() == edit && label->text().contains('&'));
    QVERIFY2(captioned, field);
  }
}

// The guessing game from the main window, its interactor chosen in the
// Options dialog's field: the off-by-one search is found, and with the
// answers kept the transcripts stay too.
void OptionsTest::interactiveJobFromTheWindow() {
  CurrentTempDir dir;
  MainWindow main;
  QStringList messages;
  main.showMessage = [&](const QString& text) { messages << text; };
  SetPrograms(main, QString::fromStdString(Fixture("guess_gen")),
              QString::fromStdString(Fixture("guess_search")),
              QString::fromStdString(Fixture("guess_off_by_one")));
  vesk::JobOptions options = main.jobOptions();
  // The dialog serves here as a filter for the options: it is built from the window's, has its
  // widgets changed, and its result is set on the window without the dialog ever being shown.
  OptionsDialog dialog(options);
  Child<QLineEdit>(dialog, "Interactor")
      ->setText(QString::fromStdString(Fixture("guess_interactor")));
  Child<QCheckBox>(dialog, "KeepBox")->setChecked(true);
  main.setJobOptions(dialog.options());
  main.show();
  QVERIFY(PressGo(main, [](ComparingWindow& window) {
    Child<QPushButton>(window, "Pause")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kPatienceMs);
  }));
  QCOMPARE(messages.size(), 1);
  // Just the start is compared, since more lines may follow it.
  QVERIFY2(messages[0].startsWith("Difference Data Found!"), qPrintable(messages[0]));
  // One transcript per program, numbered 1 and 2 as the programs are, beside the other files of
  // the job.
  QVERIFY(QFile::exists(QString::fromStdString(dir / "output.txt.1.transcript")));
  QVERIFY(QFile::exists(QString::fromStdString(dir / "output.txt.2.transcript")));
  QVERIFY(vesk::test::ScratchNamesIn(dir.path()).empty());
}

// The dialog lets numbers within EPS be chosen beside an interactor; the job
// then says why it cannot run, before its window comes up.
void OptionsTest::numbersBesideAnInteractorAreRefused() {
  CurrentTempDir dir;
  MainWindow main;
  QStringList messages;
  main.showMessage = [&](const QString& text) { messages << text; };
  // The same program stands on both sides, so they cannot be what ends the job; the choice of
  // comparison is.
  SetPrograms(main, QString::fromStdString(Fixture("guess_gen")),
              QString::fromStdString(Fixture("guess_search")),
              QString::fromStdString(Fixture("guess_search")));
  OptionsDialog dialog(main.jobOptions());
  Child<QLineEdit>(dialog, "Interactor")
      ->setText(QString::fromStdString(Fixture("guess_interactor")));
  Child<QComboBox>(dialog, "ComparisonBox")->setCurrentIndex(int(vesk::AnswerCheck::kNumbers));
  main.setJobOptions(dialog.options());
  main.show();
  // The callback is empty because it is not expected to run: PressGo must report that no job
  // window came up.
  QVERIFY(!PressGo(main, [](ComparingWindow&) {}));
  QCOMPARE(messages.size(), 1);
  QCOMPARE(messages[0],
           QString("Error:With an interactor there are no answers to compare as numbers within "
                   "EPS (--float): the interactor judges each conversation, and a checker may "
                   "judge its result files"));
  QVERIFY(vesk::test::ScratchNamesIn(dir.path()).empty());
}

void OptionsTest::languageFlagsOfThePrograms_data() {
  // Full command lines are allowed, as in "gen.py 3", so the language has to be found from the
  // program's name with its arguments left aside.
  QTest::addColumn<QStringList>("programs");   // generator, program 1, program 2
  QTest::addColumn<QString>("checker");        // judging, when not empty
  QTest::addColumn<QStringList>("languages");  // whose flags show, in the table's order
  QTest::newRow("C, C++ and Python: their own fields")
      << QStringList({"gen.py 3", "ref.cpp", "sol.c"}) << "" << QStringList();
  // The programs come as Go, Java, Rust, but the lines are expected as Java, Rust, Go: the table's
  // order decides, not that of the programs.
  QTest::newRow("the programs' languages, by commands too")
      << QStringList({"gen.go 5 [1..9]", "Main.java", "sol.rs"}) << ""
      << QStringList({"Java", "Rust", "Go"});
  QTest::newRow("nothing compiled: none")
      << QStringList({"gen.js", "a", "b"}) << "" << QStringList();
  // The checker's language counts along with the programs', here from a command with an argument.
  QTest::newRow("the checker's, as it judges")
      << QStringList({"gen.py", "a.cpp", "b.cpp"}) << "check.kt 1" << QStringList({"Kotlin"});
}

// Opened from the main window, the dialog shows the flags of the other
// languages its programs are in, as the table of languages sets them, a
// line each.
void OptionsTest::languageFlagsOfThePrograms() {
  // Puts the programs into the main window, opens the dialog by its menu action and compares the
  // label's lines with ones built from the table of languages.
  QFETCH(QStringList, programs);
  QFETCH(QString, checker);
  QFETCH(QStringList, languages);
  CurrentTempDir dir;
  MainWindow main;
  main.show();
  SetPrograms(main, programs[0], programs[1], programs[2]);
  if (!checker.isEmpty()) {
    vesk::JobOptions options = main.jobOptions();
    options.check = vesk::AnswerCheck::kChecker;
    options.checker = checker.toStdString();
    main.setJobOptions(options);
  }
  // Built from the active table instead of fixed texts, so it holds whatever flags that table
  // carries. A language without flags is expected to read "none".
  QStringList expected;
  for (const QString& name : languages) {
    for (const vesk::Language& row : vesk::ActiveLanguages().Rows()) {
      if (QString::fromStdString(row.name) != name) continue;
      expected << name + " flags: " +
                      (row.flags.empty() ? QString("none") : QString::fromStdString(row.flags));
    }
  }
  WithModal([&] { Child<QAction>(main, "OptionsMENU")->trigger(); },
            [&](QDialog& dialog) {
              // Searched for directly because its absence is a valid result: with no other
              // language in use there must be no label at all, not an empty one.
              auto* label = dialog.findChild<QLabel*>("LanguageFlagsLabel");
              if (expected.isEmpty()) {
                QVERIFY(label == nullptr);
                return;
              }
              QVERIFY(label != nullptr);
              QCOMPARE(label->text().split('\n'), expected);
              // Means something only because the dialog is really open at this point; in a dialog
              // not shown, no child is visible.
              QVERIFY(label->isVisible());
              QVERIFY(Child<QGroupBox>(dialog, "Sources")->isAncestorOf(label));
            });
}

// Supplies main() with a QApplication and runs the slots of the class. The generated .moc file is
// included below because a Q_OBJECT class defined in a .cpp file needs its meta-object code
// compiled into that same file, after the class.
QTEST_MAIN(OptionsTest)
#include "ui_options_test.moc"
