#include "tests/ui/ui_harness.h"

#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <filesystem>
#include <stdexcept>

#include "ui/Comparing.h"
#include "ui/VeskCompare.h"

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

bool PressGo(TVeskCompareMain& main, const std::function<void(TCompMain&)>& during) {
  bool cameUp = false;
  // Fires in the first event loop that runs after the click: the Comparing
  // window's modal loop, if GoClick got that far. Bound to a guard object
  // that goes when this call returns, so a timer that never got to fire (no
  // job ran) cannot fire in a later test.
  QObject guard;
  QTimer::singleShot(0, &guard, [&] {
    QPointer<TCompMain> window = qobject_cast<TCompMain*>(QApplication::activeModalWidget());
    if (!window) return;
    cameUp = true;
    during(*window);
    if (window && window->isVisible()) window->HaltBTN->click();
  });
  main.Go->click();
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
