// Helpers for the window tests: a per-test working directory, a way to act
// inside the Comparing window while "Go~~!" is running a job, and the
// windows' controls found by their object names.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

#include "engine/base/unique_fd.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

class QDialog;
class QWidget;
class ComparingWindow;
class MainWindow;

namespace vesk::uitest {

// How long a test waits for something that should happen, before failing.
using vesk::test::kPatienceMs;

// A fresh temporary directory that is the process's current directory while
// the object lives, so that a job's relative names resolve inside it.
class CurrentTempDir {
 public:
  CurrentTempDir();
  ~CurrentTempDir();
  CurrentTempDir(const CurrentTempDir&) = delete;
  CurrentTempDir& operator=(const CurrentTempDir&) = delete;

  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }

 private:
  std::string previous_;
  vesk::test::TempDir dir_;
};

// A g++ first on PATH, for the life of the object, that compiles for ever
// (until the tool ends it): it starts a helper process of its own, as the
// real driver starts cc1plus, tells the helper's pid through a fifo and
// waits. It answers -v at once, as a compiler the cache can tell. The cache
// of compiled programs is a folder of the object's own.
class SlowCompiler {
 public:
  SlowCompiler();
  SlowCompiler(const SlowCompiler&) = delete;
  SlowCompiler& operator=(const SlowCompiler&) = delete;

  // The helper's pid once the compiler has told it, else 0. Never waits, so
  // the UI thread may ask it from inside QTRY_VERIFY.
  int helper();

 private:
  vesk::test::TempDir dir_;
  vesk::UniqueFd fifo_;
  std::optional<vesk::test::ScopedEnv> path_;
  std::optional<vesk::test::ScopedEnv> cache_;
  int helper_ = 0;
};

// Reports, and ends the test program with, a child that Child did not find:
// a test cannot go on without the control it drives.
[[noreturn]] void NoSuchChild(const QObject& parent, const char* type, const char* objectName,
                              const char* file, int line);

// The child of parent (at any depth) of type T named objectName: a control of
// a window, as the user knows it by its caption and the x11 session test by
// its name. Fails the test, naming what is missing and where it was asked
// for, when there is none. (The builtins give the caller's place, as
// std::source_location would; Debian's clang has no std::source_location.)
template <class T>
T* Child(const QObject& parent, const char* objectName, const char* file = __builtin_FILE(),
         int line = __builtin_LINE()) {
  T* child = parent.findChild<T*>(QString::fromLatin1(objectName));
  if (child == nullptr) {
    NoSuchChild(parent, T::staticMetaObject.className(), objectName, file, line);
  }
  return child;
}

// Types the three programs into main's fields: paths, or fixtures by name.
void SetPrograms(QWidget& main, const QString& generator, const QString& program1,
                 const QString& program2);
void SetFixtures(QWidget& main, const std::string& generator, const std::string& program1,
                 const std::string& program2);

// Presses "Go~~!" of main and returns once the job it starts (if any) is
// over. If a Comparing window comes up (after the preparation), during runs
// with it from inside the loop that startJob runs while the window is up.
// Should during return with the window still up (a check inside it failed),
// "Halt" ends the job, so that no failure leaves the test hanging. Returns
// whether a Comparing window came up.
bool PressGo(MainWindow& main, const std::function<void(ComparingWindow&)>& during);

// Clears what the windows remember, as on a first start. The harness keeps
// it in a temporary folder of the test program's own.
void ForgetRemembered();

// The object names of the widgets that Tab visits in window, in order, as
// QWidget::focusNextPrevChild picks them.
QStringList TabOrder(QWidget* window);

// Runs opening, which opens a modal dialog and returns once it has closed;
// check runs with the dialog up, which is then rejected. A test fails when
// no dialog came up.
void WithModal(const std::function<void()>& opening, const std::function<void(QDialog&)>& check);

}  // namespace vesk::uitest
