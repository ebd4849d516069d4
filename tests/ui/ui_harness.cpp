#include "tests/ui/ui_harness.h"

#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "ui/ComparingWindow.h"
#include "ui/MainWindow.h"

namespace {

// Qt is not built with ThreadSanitizer, and threads of its global pool (which
// draws parts of the windows) share Qt strings through atomics it cannot see.
// One pool thread that never expires has no sibling to appear to race with.
void OnePooledThread() {
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  QThreadPool::globalInstance()->setExpiryTimeout(-1);
}
Q_COREAPP_STARTUP_FUNCTION(OnePooledThread)

// What the windows remember goes to a folder of the test's own, never to
// the user's configuration; it starts empty, so every window starts from the
// defaults.
void OwnSettingsFolder() {
  static QTemporaryDir folder;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
}
Q_COREAPP_STARTUP_FUNCTION(OwnSettingsFolder)

}  // namespace

namespace vesk::uitest {

CurrentTempDir::CurrentTempDir() : previous_(std::filesystem::current_path().string()) {
  if (::chdir(dir_.path().c_str()) != 0) throw std::runtime_error("cannot enter " + dir_.path());
}

CurrentTempDir::~CurrentTempDir() {
  // Leave before the directory is removed.
  [[maybe_unused]] const int ignored = ::chdir(previous_.c_str());
}

void NoSuchChild(const QObject& parent, const char* type, const char* objectName,
                 const char* file, int line) {
  const QString message =
      QStringLiteral("no %1 named \"%2\" in %3")
          .arg(QLatin1String(type), QLatin1String(objectName), parent.objectName());
  QTest::qFail(qPrintable(message), file, line);
  // Going on would only dereference the missing control.
  std::fflush(stdout);
  std::abort();
}

void SetPrograms(QWidget& main, const QString& generator, const QString& program1,
                 const QString& program2) {
  Child<QLineEdit>(main, "Generator")->setText(generator);
  Child<QLineEdit>(main, "Prog1Name")->setText(program1);
  Child<QLineEdit>(main, "Prog2Name")->setText(program2);
}

void SetFixtures(QWidget& main, const std::string& generator, const std::string& program1,
                 const std::string& program2) {
  const auto path = [](const std::string& name) {
    return QString::fromStdString(vesk::test::Fixture(name));
  };
  SetPrograms(main, path(generator), path(program1), path(program2));
}

bool PressGo(MainWindow& main, const std::function<void(ComparingWindow&)>& during) {
  bool cameUp = false;
  // Fires in the first event loop that runs after the click: the loop
  // startJob runs while the Comparing window is up, if it got that far. Bound to a guard object
  // that goes when this call returns, so a timer that never got to fire (no
  // job ran) cannot fire in a later test.
  QObject guard;
  QTimer::singleShot(0, &guard, [&] {
    QPointer<ComparingWindow> window = main.runningJob();
    if (!window) return;
    cameUp = true;
    during(*window);
    if (window && window->isVisible()) Child<QPushButton>(*window, "HaltBTN")->click();
  });
  Child<QPushButton>(main, "Go")->click();
  return cameUp;
}

void ForgetRemembered() {
  QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VeskCompare"),
            QStringLiteral("VeskCompare"))
      .clear();
}

QStringList TabOrder(QWidget* window) {
  QStringList names;
  for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window) &&
        w->window() == window)
      names << w->objectName();
  }
  return names;
}

}  // namespace vesk::uitest
