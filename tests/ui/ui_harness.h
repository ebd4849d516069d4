// Helpers for the window tests: a per-test working directory, and a way to
// act inside the modal Comparing window while "Go~~!" is running a job.
#pragma once

#include <QStringList>

#include <functional>
#include <string>

#include "tests/support/test_support.h"

class QWidget;
class TCompMain;
class TVeskCompareMain;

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

// Presses "Go~~!" of main and returns once GoClick has returned. If a
// Comparing window comes up, during runs with it from inside its modal loop.
// Should during return with the window still up (a check inside it failed),
// "Halt" ends the job, so that no failure leaves the test hanging. Returns
// whether a Comparing window came up.
bool PressGo(TVeskCompareMain& main, const std::function<void(TCompMain&)>& during);

// Clears what the windows remember, as on a first start. The harness keeps
// it in a temporary folder of the test program's own.
void ForgetRemembered();

// The object names of the widgets that Tab visits in window, in order, as
// QWidget::focusNextPrevChild picks them.
QStringList TabOrder(QWidget* window);

}  // namespace vesk::uitest
