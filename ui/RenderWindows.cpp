// vesk_render OUTPUT_DIR: draws the windows as they first appear, without a
// display, into OUTPUT_DIR/main_window.png, OUTPUT_DIR/control_menu.png (the
// main window with its "Control" menu open), OUTPUT_DIR/options_dialog.png,
// OUTPUT_DIR/preparing_window.png (as a source compiles),
// OUTPUT_DIR/comparing_window.png and OUTPUT_DIR/difference_window.png (on a
// small example of kept answers).
// At a scale factor other than 1 (QT_SCALE_FACTOR=2), the names end in
// "@2x" and the pictures have that many device pixels to a logical one.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

#include "engine/compare/first_difference.h"
#include "ui/ComparingWindow.h"
#include "ui/DifferenceWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsDialog.h"
#include "ui/PreparingWindow.h"

namespace {

bool SavePicture(const QPixmap& picture, qreal scale, const QDir& out, const QString& name) {
  const QString path =
      out.filePath(scale == 1 ? name + ".png" : QStringLiteral("%1@%2x.png").arg(name).arg(scale));
  const bool saved = picture.save(path, "PNG");
  const char* const said = saved ? QT_TRANSLATE_NOOP("vesk_render", "wrote %1")
                                 : QT_TRANSLATE_NOOP("vesk_render", "cannot write %1");
  std::printf("%s\n", qPrintable(QCoreApplication::translate("vesk_render", said).arg(path)));
  return saved;
}

bool Save(QWidget& window, const QDir& out, const QString& name) {
  window.show();
  return SavePicture(window.grab(), window.devicePixelRatioF(), out, name);
}

// The main window with a menu of its bar open below the menu's title, as one
// picture as tall as both need.
bool SaveWithMenu(QMainWindow& window, const char* menuName, const QDir& out,
                  const QString& name) {
  window.show();
  auto* menu = window.findChild<QMenu*>(QString::fromLatin1(menuName));
  if (menu == nullptr) return false;
  const QRect title = window.menuBar()->actionGeometry(menu->menuAction());
  const QPoint at = window.menuBar()->mapTo(&window, title.bottomLeft() + QPoint(0, 1));
  menu->popup(window.mapToGlobal(at));
  const QPixmap windowPicture = window.grab();
  const QPixmap menuPicture = menu->grab();
  const qreal scale = window.devicePixelRatioF();
  const QSize size(std::max(window.width(), at.x() + menu->width()),
                   std::max(window.height(), at.y() + menu->height()));
  QPixmap picture(size * scale);
  picture.setDevicePixelRatio(scale);
  picture.fill(Qt::white);
  {
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, windowPicture);
    painter.drawPixmap(at, menuPicture);
  }
  menu->hide();
  return SavePicture(picture, scale, out, name);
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
  // The same drawing everywhere, with or without a display, on a screen
  // large enough for every window to open at the size it asks for (the
  // offscreen platform's own is 800x600, where the Options dialog would
  // scroll).
  QTemporaryDir platformFolder;
  const QString screenFile = platformFolder.filePath(QStringLiteral("screen.json"));
  if (QFile file(screenFile); file.open(QIODevice::WriteOnly))
    file.write(R"({"screens": [{"name": "render", "width": 7680, "height": 4320}]})");
  qputenv("QT_QPA_PLATFORM",
          QFile::encodeName(QStringLiteral("offscreen:configfile=") + screenFile));
  QApplication application(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "%s\n",
                 qPrintable(QCoreApplication::translate("vesk_render", "cannot create %1")
                                .arg(QString::fromLocal8Bit(argv[1]))));
    return 1;
  }

  MainWindow mainWindow;
  // A folder of the reader's kind, not the one the pictures were drawn in.
  if (auto* folder = mainWindow.findChild<QLineEdit*>(QStringLiteral("Folder")))
    folder->setText(QStringLiteral("/home/you/contest"));
  // As a job's source compiles.
  PreparingWindow preparing;
  preparing.showDoing(QStringLiteral("Compiling program 2 (sol.cpp)..."));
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
  OptionsDialog options(mainWindow.jobOptions());
  // Its sections' scroll area settles its bars (none, here) once it is up.
  const auto settle = [](QWidget& window) {
    window.show();
    QApplication::processEvents();
    return true;
  };
  const bool ok = Save(mainWindow, out, QStringLiteral("main_window")) &&
                  SaveWithMenu(mainWindow, "ControlMENU", out, QStringLiteral("control_menu")) &&
                  settle(options) && Save(options, out, QStringLiteral("options_dialog")) &&
                  Save(preparing, out, QStringLiteral("preparing_window")) &&
                  Save(comparing, out, QStringLiteral("comparing_window")) &&
                  Save(difference, out, QStringLiteral("difference_window"));
  return ok ? 0 : 1;
}
