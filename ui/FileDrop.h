// Files dropped from a file manager onto a line edit.
#pragma once

#include <QObject>

class QLineEdit;

// Watches edit: a drag that carries one local file is accepted, and dropping
// it puts the file's full path into the edit in place of its text. Anything
// else dragged there is left to the edit (text is inserted as typed).
class FileDrop final : public QObject {
  Q_OBJECT

 public:
  explicit FileDrop(QLineEdit* edit);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* edit_;
};
