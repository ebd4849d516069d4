// Every access key (Alt and a caption's underlined letter) is used once in
// each window: a field's caption, a check box, a button, a section's title,
// the menu bar's titles; and each letter once in each menu.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "tests/ui/ui_harness.h"
#include "ui/ComparingWindow.h"
#include "ui/DifferenceWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsDialog.h"

using vesk::test::TempDir;
using vesk::test::WriteFile;
using vesk::uitest::Child;
using vesk::uitest::WithModal;

namespace {

// Each access key of the window's own controls (not those of windows of
// their own inside it), with the captions that use it. A label's key works
// only with a buddy, which the form layouts give their captions.
QMap<QString, QStringList> AccessKeys(const QWidget* window) {
  QMap<QString, QStringList> keys;
  const auto add = [&](const QString& caption) {
    const QKeySequence key = QKeySequence::mnemonic(caption);
    if (!key.isEmpty()) keys[key.toString()] << caption;
  };
  for (const QWidget* widget : window->findChildren<QWidget*>()) {
    if (widget->window() != window) continue;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) add(button->text());
    if (const auto* label = qobject_cast<const QLabel*>(widget); label && label->buddy())
      add(label->text());
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) add(group->title());
    if (const auto* bar = qobject_cast<const QMenuBar*>(widget)) {
      for (const QAction* title : bar->actions()) add(title->text());
    }
  }
  return keys;
}

// No key of the window's is used twice; nor a letter in any of its menus.
void CheckOnce(const QWidget* window) {
  const QString name = window->objectName();
  const QMap<QString, QStringList> keys = AccessKeys(window);
  for (auto key = keys.begin(); key != keys.end(); ++key)
    QVERIFY2(key.value().size() == 1,
             qPrintable(QStringLiteral("%1: %2 is %3")
                            .arg(name, key.key(), key.value().join(QStringLiteral(", ")))));
  for (const QMenu* menu : window->findChildren<QMenu*>()) {
    QMap<QString, QStringList> letters;
    for (const QAction* item : menu->actions()) {
      const QKeySequence key = QKeySequence::mnemonic(item->text());
      if (!key.isEmpty()) letters[key.toString()] << item->text();
    }
    for (auto key = letters.begin(); key != letters.end(); ++key)
      QVERIFY2(key.value().size() == 1,
               qPrintable(QStringLiteral("%1's menu %2: %3 is %4")
                              .arg(name, menu->title(), key.key(),
                                   key.value().join(QStringLiteral(", ")))));
  }
}

}  // namespace

class AccessKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { vesk::uitest::ForgetRemembered(); }
  void mainWindow();
  void optionsDialog();
  void comparingWindow();
  void differenceWindow();
  void messages();
  // The check itself: a window with a key used twice fails it.
  void twiceFound();
};

void AccessKeysTest::mainWindow() {
  MainWindow main;
  main.show();
  CheckOnce(&main);
  // It has keys to check: the menu bar's.
  QVERIFY(AccessKeys(&main).contains(QStringLiteral("Alt+C")));
}

void AccessKeysTest::optionsDialog() {
  MainWindow main;
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main, vesk::uitest::kPatienceMs));
  WithModal([&] { Child<QAction>(main, "OptionsMENU")->trigger(); },
            [](QDialog& dialog) {
              QCOMPARE(dialog.objectName(), QString("OptionsDialog"));
              CheckOnce(&dialog);
              QVERIFY(AccessKeys(&dialog).size() > 10);
            });
}

void AccessKeysTest::comparingWindow() {
  ComparingWindow window({});
  window.show();
  CheckOnce(&window);
}

void AccessKeysTest::differenceWindow() {
  TempDir dir;
  WriteFile(dir / "input.txt", "1\n");
  WriteFile(dir / "answer.1", "1\n");
  WriteFile(dir / "answer.2", "2\n");
  DifferenceWindow window(dir / "input.txt", dir / "answer.1", dir / "answer.2",
                          vesk::Locate(dir / "answer.1", dir / "answer.2", {}));
  window.show();
  CheckOnce(&window);
}

void AccessKeysTest::messages() {
  MainWindow main;
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main, vesk::uitest::kPatienceMs));
  QString compilerMessages = "Error:program 2 does not compile";
  for (int k = 0; k < 10; ++k) compilerMessages += QStringLiteral("\nprog2.cpp:%1: error").arg(k);
  for (const QString& text : {QStringLiteral("Accepted"), compilerMessages})
    WithModal([&] { main.showMessage(text); }, [](QDialog& dialog) { CheckOnce(&dialog); });
  WithModal([&] { Child<QAction>(main, "AboutMENU")->trigger(); },
            [](QDialog& dialog) { CheckOnce(&dialog); });
  WithModal([&] { Child<QPushButton>(main, "BrowseGen")->click(); },
            [](QDialog& dialog) { CheckOnce(&dialog); });
}

void AccessKeysTest::twiceFound() {
  QWidget window;
  window.setObjectName(QStringLiteral("Twice"));
  new QPushButton(QStringLiteral("&Interactor"), &window);
  auto* label = new QLabel(QStringLiteral("Shrink a failing &input"), &window);
  label->setBuddy(new QPushButton(QStringLiteral("&&plain"), &window));
  const QMap<QString, QStringList> keys = AccessKeys(&window);
  QCOMPARE(keys.value(QStringLiteral("Alt+I")).size(), 2);
  QCOMPARE(keys.size(), 1);  // "&&" is a plain "&"
}

QTEST_MAIN(AccessKeysTest)
#include "ui_access_keys_test.moc"
