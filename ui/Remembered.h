// What the main window remembers from one start of the program to the next:
// its fields, the options and its position, kept with QSettings in the
// user's configuration folder ($XDG_CONFIG_HOME/VeskCompare/VeskCompare.conf).
#pragma once

#include <QPoint>
#include <QString>

#include <optional>

#include "engine/setup/job_options.h"

struct TRemembered {
  QString Generator;
  QString Prog1;
  QString Prog2;
  QString InputName;
  QString OutputName;
  int TimeLimitSecs = 1;
  bool IgnoreSpaces = false;
  // The Options dialog's choices; the main window's fields above stand for
  // the programs, the names, the time limit and blank-blind comparison.
  vesk::JobOptions Options;
  std::optional<QPoint> Position;  // the main window's; none before the first job
};

// What was saved last, every number within its range; nullopt when nothing
// was, so the defaults stay. Reads what earlier versions saved.
std::optional<TRemembered> LoadRemembered();
// Saves every field, replacing what was there.
void SaveRemembered(const TRemembered& remembered);

// The folder the "..." dialog last chose a file in; empty when none.
QString LastFolder();
void SaveLastFolder(const QString& folder);
