/*
 * Each maker hands its new control to the parent, which owns and deletes it, and returns the
 * pointer for the caller to place in a layout.
 */
#include "ui/NamedWidgets.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

QPushButton* MakeButton(QWidget* parent, const char* objectName, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(objectName));
  return button;
}

QLineEdit* MakeEdit(QWidget* parent, const char* objectName, const QString& text) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(QString::fromLatin1(objectName));
  return edit;
}

QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(objectName));
  return label;
}

int TextWidth(const QWidget* widget, const QString& text) {
  // This is the text's advance alone; a control with a frame or padding needs that much more.
  return widget->fontMetrics().horizontalAdvance(text);
}
