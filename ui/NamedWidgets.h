// Controls made with their object names (the names the tests and the x11
// session script find them by), for the windows' layouts to place, in the
// platform's own font.
#pragma once

class QLabel;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

QPushButton* MakeButton(QWidget* parent, const char* objectName, const QString& caption);
QLineEdit* MakeEdit(QWidget* parent, const char* objectName, const QString& text);
QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text);

// The width text takes in widget's font, as a minimum for a control that
// must show it whole without growing (a count, a status).
int TextWidth(const QWidget* widget, const QString& text);
