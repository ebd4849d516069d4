// The "..." beside a field: a file (or folder) dialog whose choice fills it.
#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// Opens a dialog titled title over parent and puts the chosen file's path
// (a folder's, when folder) into edit; nothing changes when it is cancelled.
void BrowseInto(QWidget* parent, QLineEdit* edit, const QString& title, bool folder = false);
