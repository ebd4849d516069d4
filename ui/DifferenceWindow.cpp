#include "ui/DifferenceWindow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>

#include "engine/base/unique_fd.h"

namespace {

// The bytes as text: UTF-8 where they are, and every control byte but the
// line feed and the tab as its picture (U+2400 and on), so that each shows.
QString Shown(const std::string& bytes, std::size_t from, std::size_t count) {
  QString text = QString::fromUtf8(bytes.data() + from, static_cast<qsizetype>(count));
  for (QChar& c : text) {
    const char16_t code = c.unicode();
    if (code < 0x20 && code != '\n' && code != '\t') c = QChar(char16_t(0x2400 + code));
    if (code == 0x7f) c = QChar(char16_t(0x2421));
  }
  return text;
}

QString Name(const std::string& path) {
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  return name.section('/', -1);
}

const QColor kLineColour(255, 244, 190);
const QColor kPlaceColour(255, 160, 140);

}  // namespace

FileExcerpt ReadExcerpt(const std::string& path, std::int64_t offset, std::int64_t line) {
  FileExcerpt excerpt;
  excerpt.firstLine = line;
  // Non-blocking, so that a fifo of that name fails at once instead of waiting.
  const vesk::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return excerpt;
  const std::int64_t size = st.st_size;
  offset = std::clamp<std::int64_t>(offset, 0, size);
  const std::int64_t start = std::max<std::int64_t>(0, offset - DifferenceWindow::kBytesAround);
  const std::int64_t end = std::min(size, offset + DifferenceWindow::kBytesAround);

  std::string bytes(static_cast<std::size_t>(end - start), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd.get(), bytes.data() + got, bytes.size() - got,
                              static_cast<off_t>(start + static_cast<std::int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  excerpt.bytesRead = static_cast<std::int64_t>(got);
  const std::size_t point = std::min(static_cast<std::size_t>(offset - start), bytes.size());

  // Before the place: from a line's start when one is in reach, and at most
  // kLinesAround lines before the place's own.
  std::size_t from = 0;
  if (start > 0) {
    const std::size_t feed = bytes.find('\n');
    if (feed != std::string::npos && feed < point) from = feed + 1;
  }
  std::int64_t linesBefore = std::count(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(point), '\n');
  for (; linesBefore > DifferenceWindow::kLinesAround; --linesBefore)
    from = bytes.find('\n', from) + 1;

  // After it: to a line's end when one is in reach, and at most kLinesAround
  // lines after the place's own.
  std::size_t to = bytes.size();
  std::int64_t linesAfter = 0;
  for (std::size_t i = point; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && ++linesAfter > DifferenceWindow::kLinesAround) {
      to = i + 1;
      break;
    }
  }
  if (to == bytes.size() && end < size) {
    const std::size_t feed = bytes.rfind('\n');
    if (feed != std::string::npos && feed >= point) to = feed + 1;
  }

  excerpt.bytes = bytes.substr(from, to - from);
  excerpt.point = point - from;
  excerpt.firstLine = line - linesBefore;
  excerpt.cutBefore = start + static_cast<std::int64_t>(from) > 0;
  excerpt.cutAfter = start + static_cast<std::int64_t>(to) < size;
  return excerpt;
}

DifferenceWindow::DifferenceWindow(const std::string& input, const std::string& answer1,
                                   const std::string& answer2,
                                   const vesk::FirstDifference& difference, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("DifferenceWindow"));
  setWindowTitle(tr("Difference"));
  resize(960, 560);

  auto* layout = new QVBoxLayout(this);
  whereLabel_ =
      new QLabel(QString::fromStdString(vesk::DescribeFirstDifference(
                     difference, tr("program 1").toStdString(), tr("program 2").toStdString())),
                 this);
  whereLabel_->setObjectName(QStringLiteral("Where"));
  whereLabel_->setWordWrap(true);
  whereLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(whereLabel_);

  auto* panes = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(panes, 1);
  const auto pane = [&](const char* name, QLabel*& title, QPlainTextEdit*& text) {
    auto* box = new QWidget(panes);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    title = new QLabel(box);
    title->setObjectName(QStringLiteral("%1Title").arg(QLatin1String(name)));
    text = new QPlainTextEdit(box);
    text->setObjectName(QStringLiteral("%1Text").arg(QLatin1String(name)));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    column->addWidget(title);
    column->addWidget(text, 1);
    panes->addWidget(box);
  };
  pane("Input", inputTitle_, inputText_);
  pane("Answer1", answer1Title_, answer1Text_);
  pane("Answer2", answer2Title_, answer2Text_);

  const bool located = difference.kind == vesk::FirstDifference::Kind::kDiffer ||
                       difference.kind == vesk::FirstDifference::Kind::kEnds;
  showExcerpt(inputText_, inputTitle_, tr("input: %1").arg(Name(input)), ReadExcerpt(input, 0, 1),
              false, 0);
  const std::string* answers[2] = {&answer1, &answer2};
  QPlainTextEdit* edits[2] = {answer1Text_, answer2Text_};
  QLabel* titles[2] = {answer1Title_, answer2Title_};
  for (int i = 0; i < 2; ++i) {
    const vesk::AnswerPoint place = located ? difference.at[i] : vesk::AnswerPoint{};
    showExcerpt(edits[i], titles[i],
                tr("program %1: %2").arg(QString::number(i + 1), Name(*answers[i])),
                ReadExcerpt(*answers[i], place.offset, place.line), located, i + 1);
  }
  scrollToPlaces();
}

void DifferenceWindow::showExcerpt(QPlainTextEdit* edit, QLabel* title, const QString& name,
                                   const FileExcerpt& excerpt, bool highlight, int pane) {
  firstLines_[pane] = excerpt.firstLine;
  bytesRead_ += excerpt.bytesRead;
  title->setText(tr("%1, from line %2").arg(name, QString::number(excerpt.firstLine)));

  const QString before = Shown(excerpt.bytes, 0, excerpt.point);
  // The token at the place (its bytes up to a blank), or its one byte.
  std::size_t tokenEnd = excerpt.point;
  while (tokenEnd < excerpt.bytes.size() &&
         static_cast<unsigned char>(excerpt.bytes[tokenEnd]) > 32)
    ++tokenEnd;
  if (tokenEnd == excerpt.point && tokenEnd < excerpt.bytes.size() &&
      excerpt.bytes[tokenEnd] != '\n')
    ++tokenEnd;
  const QString token = Shown(excerpt.bytes, excerpt.point, tokenEnd - excerpt.point);
  const QString after = Shown(excerpt.bytes, tokenEnd, excerpt.bytes.size() - tokenEnd);
  edit->setPlainText(before + token + after);

  QTextCursor cursor(edit->document());
  cursor.setPosition(static_cast<int>(before.size()));
  edit->setTextCursor(cursor);
  if (!highlight) return;
  QTextEdit::ExtraSelection line;
  line.format.setBackground(kLineColour);
  line.format.setProperty(QTextFormat::FullWidthSelection, true);
  line.cursor = cursor;
  QTextEdit::ExtraSelection place;
  place.format.setBackground(kPlaceColour);
  place.cursor = cursor;
  place.cursor.setPosition(static_cast<int>(before.size() + token.size()),
                           QTextCursor::KeepAnchor);
  edit->setExtraSelections({line, place});
}

// The place in the middle of each answer's pane, so that the lines before it
// show too; the input from its start.
void DifferenceWindow::scrollToPlaces() {
  for (QPlainTextEdit* edit : {answer1Text_, answer2Text_}) {
    edit->ensureCursorVisible();
    edit->centerCursor();
  }
}

void DifferenceWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only now do the panes have their sizes.
  scrollToPlaces();
}
