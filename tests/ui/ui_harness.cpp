#include "tests/ui/ui_harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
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
#include <utility>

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

SlowCompiler::SlowCompiler() {
  const std::string fifo = dir_ / "ready.fifo";
  if (::mkdir((dir_ / "bin").c_str(), 0755) != 0 || ::mkfifo(fifo.c_str(), 0600) != 0)
    throw std::runtime_error("cannot make the slow compiler's folder");
  // Open before the compiler writes, so that its write finds a reader.
  fifo_ = vesk::UniqueFd(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const std::string tellHelper = "echo $! > '" + fifo + "'\n";
  vesk::test::WriteFile(dir_ / "bin/g++",
                        "#!/bin/sh\n"
                        "case \"$1\" in -v) echo 'g++ version 0 (slow)' >&2; exit 0;; esac\n"
                        "sleep 300 &\n" +
                            tellHelper + "wait\n");
  if (!fifo_ || ::chmod((dir_ / "bin/g++").c_str(), 0755) != 0)
    throw std::runtime_error("cannot make the slow compiler");
  const char* path = std::getenv("PATH");
  path_.emplace("PATH", dir_ / "bin" + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
  cache_.emplace("XDG_CACHE_HOME", dir_ / "cache");
}

int SlowCompiler::helper() {
  if (helper_ == 0) {
    char text[32] = {};
    if (::read(fifo_.get(), text, sizeof text - 1) > 0) helper_ = std::atoi(text);
  }
  return helper_;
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

namespace {

// Calls act, in the next event loop to run, once a Comparing window has
// been shown: the loop startJob runs while it is up. (The preparation's
// loop runs before it, with no Comparing window yet.)
class ComparingShown final : public QObject {
 public:
  explicit ComparingShown(std::function<void()> act) : act_(std::move(act)) {
    QApplication::instance()->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !armed_ && qobject_cast<ComparingWindow*>(watched)) {
      armed_ = true;
      QTimer::singleShot(0, this, act_);
    }
    return false;
  }

 private:
  std::function<void()> act_;
  bool armed_ = false;
};

}  // namespace

bool PressGo(MainWindow& main, const std::function<void(ComparingWindow&)>& during) {
  bool cameUp = false;
  // Gone when this call returns, with its timer, so that a window of a
  // later test cannot set it off.
  const ComparingShown shown([&] {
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

void WithModal(const std::function<void()>& opening, const std::function<void(QDialog&)>& check) {
  bool checked = false;
  QObject guard;
  QTimer::singleShot(0, &guard, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog != nullptr);
    checked = true;
    check(*dialog);
    dialog->reject();
  });
  opening();
  QVERIFY(checked);
}

}  // namespace vesk::uitest
