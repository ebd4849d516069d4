// vesk_render OUTPUT_DIR: draws both windows as they first appear, without a
// display, into OUTPUT_DIR/main_window.png and OUTPUT_DIR/comparing_window.png.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTextStream>

#include <cstdio>

#include "ui/Comparing.h"
#include "ui/VeskCompare.h"

namespace {

bool Save(QWidget& window, const QString& path) {
  window.show();
  const bool saved = window.grab().save(path, "PNG");
  std::printf("%s %s\n", saved ? "wrote" : "cannot write", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  // The same drawing everywhere, with or without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }

  TVeskCompareMain mainWindow;
  // A window with an empty job record, as job setup shows it before "Go!!".
  TCompMain comparing({});
  const bool ok = Save(mainWindow, out.filePath(QStringLiteral("main_window.png"))) &&
                  Save(comparing, out.filePath(QStringLiteral("comparing_window.png")));
  return ok ? 0 : 1;
}
