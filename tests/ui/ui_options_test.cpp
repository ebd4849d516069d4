// The Options dialog, and jobs from the main window that use its choices.
#include <sys/stat.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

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
  void jobEndsWithTheMessage_data();
  void jobEndsWithTheMessage();
};

void OptionsTest::dialogShowsAndGivesBackTheChoices() {
  TJobOptions given;
  given.Stdio = true;
  given.NumbersEpsilon = 0.25;
  given.Checker = "judge";
  TOptionsDialog dialog(given);
  QVERIFY(dialog.StdioBox->isChecked());
  QVERIFY(!dialog.KeepBox->isChecked());
  QVERIFY(dialog.NumbersBox->isChecked());
  QCOMPARE(dialog.EpsilonEdit->text(), QString("0.25"));
  QCOMPARE(dialog.CheckerEdit->text(), QString("judge"));
  for (QWidget* choice : {static_cast<QWidget*>(dialog.StdioBox),
                          static_cast<QWidget*>(dialog.KeepBox),
                          static_cast<QWidget*>(dialog.NumbersBox),
                          static_cast<QWidget*>(dialog.CheckerEdit)}) {
    QVERIFY2(!choice->toolTip().isEmpty(), qPrintable(choice->objectName()));
  }

  dialog.StdioBox->setChecked(false);
  dialog.KeepBox->setChecked(true);
  dialog.NumbersBox->setChecked(false);
  QVERIFY(!dialog.EpsilonEdit->isEnabled());
  dialog.CheckerEdit->setText("  ");
  const TJobOptions chosen = dialog.Options();
  QVERIFY(!chosen.Stdio);
  QVERIFY(chosen.KeepAnswers);
  QVERIFY(!chosen.NumbersEpsilon.has_value());
  QVERIFY(chosen.Checker.isEmpty());
}

// Jobs that end by themselves in their first trial.
void OptionsTest::jobEndsWithTheMessage_data() {
  QTest::addColumn<QString>("gen");
  QTest::addColumn<QString>("prog1");
  QTest::addColumn<QString>("prog2");
  QTest::addColumn<bool>("stdio");
  QTest::addColumn<QString>("message");  // a regular expression for the whole message

  QTest::newRow("programs that print, with standard streams")
      << "print_gen" << "cat" << "cat_differ" << true << "Difference Data Found!";
  QTest::newRow("a program that prints, without")
      << "gen" << "print_input" << "copy" << false
      << "Program1 Has no Output\nProgram1 wrote [0-9]+ bytes to standard output: for programs "
         "that use standard input and output, check \"Standard input and output\" under "
         "Control, Options\\.\\.\\.";
  QTest::newRow("a program that cannot start")
      << "gen" << "@notes.txt" << "copy" << false
      << "Error:notes.txt cannot be started: Exec format error";
  QTest::newRow("a C++ source, compiled") << "gen" << "@copy.cpp" << "differ" << false
                                          << "Difference Data Found!";
  QTest::newRow("a source that does not compile")
      << "gen" << "@broken.cpp" << "copy" << false
      << "Error:program 1 \\(broken.cpp\\) does not compile:\n(.|\n)*broken.cpp(.|\n)*";
}

void OptionsTest::jobEndsWithTheMessage() {
  QFETCH(QString, gen);
  QFETCH(QString, prog1);
  QFETCH(QString, prog2);
  QFETCH(bool, stdio);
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
  main.show();
  // A source that does not compile ends the job before its window comes up.
  const bool compiles = !prog1.startsWith("@broken");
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
