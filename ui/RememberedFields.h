// What the main window remembers from one start of the program to the next:
// its fields, the options, its position and its width, kept with QSettings in the
// user's configuration folder ($XDG_CONFIG_HOME/VeskCompare/VeskCompare.conf).
#pragma once

#include <QPoint>
#include <QString>

#include <optional>

#include "engine/setup/job_options.h"

struct RememberedFields {
  QString generator;
  QString program1;
  QString program2;
  QString inputName;
  QString outputName;
  // The job's folder, as its field showed it; empty before it was kept.
  QString folder;
  int timeLimitSecs = 1;
  bool ignoreSpaces = false;
  // The Options dialog's choices; the main window's fields above stand for
  // the programs, the names, the time limit and blank-blind comparison.
  vesk::JobOptions options;
  // The top left of the main window's client area (inside the window
  // manager's frame), where it is put back exactly; none before the first
  // save.
  std::optional<QPoint> position;
  // The main window's width (its height is its layout's); none before the
  // first save.
  std::optional<int> width;
};

// What was saved last, every number within its range; nullopt when nothing
// was, so the defaults stay. Reads what earlier versions saved.
std::optional<RememberedFields> LoadRememberedFields();
// Saves every field, replacing what was there.
void SaveRememberedFields(const RememberedFields& fields);

// The folder the "..." dialog last chose a file in; empty when none.
QString LastBrowseFolder();
void SaveLastBrowseFolder(const QString& folder);
