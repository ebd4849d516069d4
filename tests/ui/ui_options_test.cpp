// The Options dialog, and jobs from the main window that use its choices.
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <string>

#include "tests/support/scoped_env.h"
#include "tests/ui/ui_harness.h"
#include "ui/Comparing.h"
#include "ui/OptionsDialog.h"
#include "ui/VeskCompare.h"

using vesk::test::Fixture;
using vesk::uitest::CurrentTempDir;
using vesk::uitest::kPatienceMs;
using vesk::uitest::PressGo;

class OptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void dialogShowsAndGivesBackTheChoices();
  void comparisonAgreesWithIgnoreSpaces_data();
  void comparisonAgreesWithIgnoreSpaces();
  void jobEndsWithTheMessage_data();
  void jobEndsWithTheMessage();
};

void OptionsTest::dialogShowsAndGivesBackTheChoices() {
  TJobOptions given;
  given.Stdio = true;
  given.Lanes = 3;
  given.Checker = "judge";
  TOptionsDialog dialog(given);
  QVERIFY(dialog.StdioBox->isChecked());
  QVERIFY(!dialog.KeepBox->isChecked());
  QCOMPARE(dialog.LanesBox->value(), 3);
  QCOMPARE(dialog.ComparisonBox->currentText(), QString("Checker program"));
  QCOMPARE(dialog.CheckerEdit->text(), QString("judge"));
  QVERIFY(dialog.CheckerEdit->isEnabled());
  QVERIFY(!dialog.EpsilonEdit->isEnabled());
  for (QWidget* choice : dialog.findChildren<QWidget*>()) {
    if (!qobject_cast<QAbstractButton*>(choice) && !qobject_cast<QLineEdit*>(choice) &&
        !qobject_cast<QAbstractSpinBox*>(choice) && !qobject_cast<QComboBox*>(choice))
      continue;
    if (choice->parent() != &dialog && !qobject_cast<QGroupBox*>(choice->parentWidget()))
      continue;  // the parts of a spin box, the dialog's own buttons
    QVERIFY2(!choice->toolTip().isEmpty(), qPrintable(choice->objectName()));
  }

  dialog.StdioBox->setChecked(false);
  dialog.KeepBox->setChecked(true);
  dialog.LanesBox->setValue(0);
  QCOMPARE(dialog.LanesBox->text(), QString("One per core"));
  dialog.ComparisonBox->setCurrentIndex(int(TComparisonChoice::kNumbers));
  QVERIFY(dialog.EpsilonEdit->isEnabled());
  QVERIFY(!dialog.CheckerEdit->isEnabled());
  dialog.EpsilonEdit->setText("0.25");
  TJobOptions chosen = dialog.Options();
  QVERIFY(!chosen.Stdio);
  QVERIFY(chosen.KeepAnswers);
  QCOMPARE(chosen.Lanes, 0);
  QCOMPARE(chosen.NumbersEpsilon, std::optional<double>(0.25));
  QVERIFY(chosen.Checker.isEmpty());
  QVERIFY(!dialog.IgnoreSpaces());

  dialog.ComparisonBox->setCurrentIndex(int(TComparisonChoice::kChecker));
  dialog.CheckerEdit->setText("  ");
  chosen = dialog.Options();
  QVERIFY(!chosen.NumbersEpsilon.has_value());
  QVERIFY(chosen.Checker.isEmpty());
}

// The dialog's comparison and the main window's "Ignore Spaces" always
// agree, whichever of them is changed.
void OptionsTest::comparisonAgreesWithIgnoreSpaces_data() {
  QTest::addColumn<bool>("boxBefore");
  QTest::addColumn<int>("chosen");  // in the dialog, a TComparisonChoice
  QTest::addColumn<bool>("boxAfter");
  QTest::addColumn<bool>("numbers");
  QTest::newRow("exact to blank-blind")
      << false << int(TComparisonChoice::kIgnoreBlanks) << true << false;
  QTest::newRow("blank-blind to exact") << true << int(TComparisonChoice::kExact) << false << false;
  QTest::newRow("blank-blind to numbers")
      << true << int(TComparisonChoice::kNumbers) << false << true;
}

void OptionsTest::comparisonAgreesWithIgnoreSpaces() {
  QFETCH(bool, boxBefore);
  QFETCH(int, chosen);
  QFETCH(bool, boxAfter);
  QFETCH(bool, numbers);
  TVeskCompareMain main;
  main.show();
  main.IngoreSpace->setChecked(boxBefore);
  int shown = -1;
  QTimer::singleShot(0, &main, [&] {
    auto* dialog = qobject_cast<TOptionsDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    shown = dialog->ComparisonBox->currentIndex();
    dialog->ComparisonBox->setCurrentIndex(chosen);
    dialog->accept();
  });
  main.OptionsMENU->trigger();
  QCOMPARE(shown, int(boxBefore ? TComparisonChoice::kIgnoreBlanks : TComparisonChoice::kExact));
  QCOMPARE(main.IngoreSpace->isChecked(), boxAfter);
  QCOMPARE(main.Options.NumbersEpsilon.has_value(), numbers);

  // Checking the box chooses blank-blind comparison over numbers or a checker.
  main.Options.Checker = "judge";
  main.IngoreSpace->setChecked(false);
  main.IngoreSpace->click();  // as the user checks it
  QVERIFY(main.IngoreSpace->isChecked());
  QVERIFY(!main.Options.NumbersEpsilon.has_value());
  QVERIFY(main.Options.Checker.isEmpty());
}

// Jobs that end by themselves in their first trial.
void OptionsTest::jobEndsWithTheMessage_data() {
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
  QTest::newRow("a program that prints, without")
      << "gen" << "print_input" << "copy" << false << 1 << "input.txt"
      << "Program1 Has no Output\nProgram1 wrote [0-9]+ bytes to standard output: for programs "
         "that use standard input and output, check \"Standard input and output\" under "
         "Control, Options\\.\\.\\.";
  QTest::newRow("a program that cannot start")
      << "gen" << "@notes.txt" << "copy" << false << 1 << "input.txt"
      << "Error:notes.txt cannot be started: Exec format error";
  QTest::newRow("a C++ source, compiled")
      << "gen" << "@copy.cpp" << "differ" << false << 1 << "input.txt"
      << "Difference Data Found!";
  QTest::newRow("a source that does not compile")
      << "gen" << "@broken.cpp" << "copy" << false << 1 << "input.txt"
      << "Error:program 1 \\(broken.cpp\\) does not compile:\n(.|\n)*broken.cpp(.|\n)*";
  QTest::newRow("two lanes")
      << "gen" << "copy" << "differ" << false << 2 << "input.txt"
      << "Difference Data Found!";
  QTest::newRow("two lanes, an input name with a folder")
      << "gen" << "copy" << "differ" << false << 2 << "sub/input.txt"
      << "Error:With more than one lane, the input and output names must be plain file names";
  // clang-format on
}

void OptionsTest::jobEndsWithTheMessage() {
  QFETCH(QString, gen);
  QFETCH(QString, prog1);
  QFETCH(QString, prog2);
  QFETCH(bool, stdio);
  QFETCH(int, lanes);
  QFETCH(QString, input);
  QFETCH(QString, message);
  CurrentTempDir dir;
  vesk::test::WriteFile(dir / "notes.txt", "just words\n");
  vesk::test::WriteFile(dir / "copy.cpp",
                        "#include <fstream>\n"
                        "int main() { std::ofstream(\"output.txt\") << "
                        "std::ifstream(\"input.txt\").rdbuf(); }\n");
  vesk::test::WriteFile(dir / "broken.cpp", "int main() { return missing; }\n");
  // Compiled programs are cached here, never in the user's cache.
  const vesk::test::ScopedEnv cache("XDG_CACHE_HOME", dir / "cache");
  QCOMPARE(::chmod((dir / "notes.txt").c_str(), 0755), 0);
  const auto program = [](const QString& name) {
    return name.startsWith('@') ? name.mid(1) : QString::fromStdString(Fixture(name.toStdString()));
  };
  TVeskCompareMain main;
  QStringList messages;
  main.ShowMessage = [&](const QString& text) { messages << text; };
  main.Generator->setText(program(gen));
  main.Prog1Name->setText(program(prog1));
  main.Prog2Name->setText(program(prog2));
  main.Options.Stdio = stdio;
  main.Options.Lanes = lanes;
  main.INF->setText(input);
  main.show();
  // A source that does not compile, or names lanes cannot share, end the job
  // before its window comes up.
  const bool compiles = !prog1.startsWith("@broken") && !message.contains("lane");
  QCOMPARE(PressGo(main,
                   [](TCompMain& window) {
                     window.Pause->click();
                     QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kPatienceMs);
                   }),
           compiles);
  QCOMPARE(messages.size(), 1);
  QVERIFY2(QRegularExpression("^" + message + "$").match(messages[0]).hasMatch(),
           qPrintable(messages[0]));
  // Nothing of the job's own is left but what its end keeps.
  QVERIFY(vesk::test::ScratchNamesIn(dir.path()).empty());
}

QTEST_MAIN(OptionsTest)
#include "ui_options_test.moc"
