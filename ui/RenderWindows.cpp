// vesk_render OUTPUT_DIR: draws the windows as they first appear, without a
// display, into OUTPUT_DIR/main_window.png, OUTPUT_DIR/comparing_window.png
// and OUTPUT_DIR/difference_window.png (on a small example of kept answers).
// At a scale factor other than 1 (QT_SCALE_FACTOR=2), the names end in
// "@2x" and the pictures have that many device pixels to a logical one.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

#include "engine/compare/first_difference.h"
#include "ui/ComparingWindow.h"
#include "ui/DifferenceWindow.h"
#include "ui/MainWindow.h"

namespace {

bool Save(QWidget& window, const QDir& out, const QString& name) {
  window.show();
  const qreal scale = window.devicePixelRatioF();
  const QString path =
      out.filePath(scale == 1 ? name + ".png" : QStringLiteral("%1@%2x.png").arg(name).arg(scale));
  const bool saved = window.grab().save(path, "PNG");
  const char* const said = saved ? QT_TRANSLATE_NOOP("vesk_render", "wrote %1")
                                 : QT_TRANSLATE_NOOP("vesk_render", "cannot write %1");
  std::printf("%s\n", qPrintable(QCoreApplication::translate("vesk_render", said).arg(path)));
  return saved;
}

// The demo's problem, maximum subarray sum, with three cases: the input and
// the two kept answers, written into dir.
void WriteExample(const QDir& dir) {
  const char* files[][2] = {
      {"input.txt", "3\n3\n3 -1 1\n3\n-8 -3 -5\n2\n5 7\n"},
      {"output.txt.1", "3\n-3\n12\n"},
      {"output.txt.2", "3\n0\n12\n"},
  };
  for (const auto& [name, text] : files) {
    QFile file(dir.filePath(QString::fromLatin1(name)));
    if (file.open(QIODevice::WriteOnly)) file.write(text);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "%s\n",
                 qPrintable(QCoreApplication::translate("vesk_render", "usage: %1 OUTPUT_DIR")
                                .arg(QString::fromLocal8Bit(argv[0]))));
    return 2;
  }
  // The same drawing everywhere, with or without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "%s\n",
                 qPrintable(QCoreApplication::translate("vesk_render", "cannot create %1")
                                .arg(QString::fromLocal8Bit(argv[1]))));
    return 1;
  }

  MainWindow mainWindow;
  // A window with an empty job record, as job setup shows it before "Go!!".
  ComparingWindow comparing({});
  QTemporaryDir example;
  const QDir files(example.path());
  WriteExample(files);
  const auto path = [&](const char* name) {
    return QFile::encodeName(files.filePath(QString::fromLatin1(name))).toStdString();
  };
  const std::string answer1 = path("output.txt.1"), answer2 = path("output.txt.2");
  DifferenceWindow difference(path("input.txt"), answer1, answer2,
                              vesk::Locate(answer1, answer2, {}));
  difference.resize(720, 300);
  const bool ok = Save(mainWindow, out, QStringLiteral("main_window")) &&
                  Save(comparing, out, QStringLiteral("comparing_window")) &&
                  Save(difference, out, QStringLiteral("difference_window"));
  return ok ? 0 : 1;
}
