// What both windows share in their look: the form font, and controls placed
// at fixed positions and sizes (the windows have no layouts).
#pragma once

#include <QFont>

class QLabel;
class QLineEdit;
class QPushButton;
class QRect;
class QString;
class QWidget;

// The windows' font: "MS Sans Serif" at 11 pixels, the face and size the
// layout was measured for. Where that family is missing and the platform
// substitutes its own sans face, the substitute is used at a smaller pixel
// size, so that every caption fits the room it has (see FormStyle.cpp).
QFont FormFont();

// A button and an edit at exactly the given geometry, in parent's
// coordinates, with their component names as object names.
QPushButton* PlaceButton(QWidget* parent, const char* name, const QString& caption,
                         const QRect& geometry);
QLineEdit* PlaceEdit(QWidget* parent, const char* name, const QString& text,
                     const QRect& geometry);

// A label placed at the given left, top and height. Like a self-sizing
// label, it is widened when its text needs more room than the given width
// (which was measured for "MS Sans Serif"); it never gets narrower.
QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry);
// Widens label to its current text if needed; call after changing the text.
void FitLabel(QLabel* label);
