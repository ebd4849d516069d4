#include "ui/FormStyle.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QString>

#include <algorithm>

namespace {

constexpr int kLayoutPixelSize = 11;
// The layout's widths fit "MS Sans Serif", a narrow face. The usual Linux
// substitute, DejaVu Sans, is about a sixth wider: at 11 or 10 pixels
// "Ignore Spaces" no longer fits its check box and "TimeLimit(s):" runs into
// the TimeLimit edit. At 9 pixels every caption fits the room it has.
constexpr int kSubstitutePixelSize = 9;

}  // namespace

QFont FormFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(kLayoutPixelSize);
  if (!QFontInfo(font).exactMatch()) font.setPixelSize(kSubstitutePixelSize);
  return font;
}

QPushButton* PlaceButton(QWidget* parent, const char* name, const QString& caption,
                         const QRect& geometry) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(geometry);
  return button;
}

QLineEdit* PlaceEdit(QWidget* parent, const char* name, const QString& text,
                     const QRect& geometry) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(geometry);
  return edit;
}

QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text,
                   const QRect& geometry) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(geometry);
  FitLabel(label);
  return label;
}

void FitLabel(QLabel* label) {
  const int needed = label->fontMetrics().horizontalAdvance(label->text());
  if (needed > label->width()) label->resize(needed, label->height());
}
