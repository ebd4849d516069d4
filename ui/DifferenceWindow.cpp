#include "ui/DifferenceWindow.h"

#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/GroupedNumber.h"
#include "ui/NumberedText.h"
#include "ui/OnScreen.h"

namespace {

// The bytes as text: UTF-8 where they are, and every control byte but the
// line feed and the tab as its picture (U+2400 and on), so that each shows.
QString Shown(const std::string& bytes, std::size_t from, std::size_t count) {
  // Bytes that are not valid UTF-8 come out as the replacement character, so the text can differ
  // in length from count.
  QString text = QString::fromUtf8(bytes.data() + from, static_cast<qsizetype>(count));
  for (QChar& c : text) {
    const char16_t code = c.unicode();
    // A carriage return, 0x0D, becomes U+240D. Left as it was, the editor would take it for a line
    // break and the positions computed from this text would no longer match.
    if (code < 0x20 && code != '\n' && code != '\t') c = QChar(char16_t(0x2400 + code));
    if (code == 0x7f) c = QChar(char16_t(0x2421));
  }
  return text;
}

QString Name(const std::string& path) {
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  return name.section('/', -1);
}

// WCAG 2's contrast ratio of two colours, 1 to 21; 4.5 is its least for
// text that must be read.
constexpr double kReadableContrast = 4.5;

double Luminance(const QColor& colour) {
  const auto linear = [](double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
  };
  const QColor rgb = colour.toRgb();
  return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Mix(const QColor& from, const QColor& to, double share) {
  const QColor a = from.toRgb(), b = to.toRgb();
  const auto channel = [share](int x, int y) {
    return static_cast<int>(std::lround(x + (y - x) * share));
  };
  return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                channel(a.blue(), b.blue()));
}

// A highlight that reads in any theme: the pane's base tinted towards the
// palette's highlight by share, under whichever of the text and the
// highlighted text reads better on it. Themes' own highlight pairs are
// often below the readable contrast (Fusion's white on blue is 3.7:1), and a
// fixed tint under the theme's text colour is unreadable in a dark theme, so
// the tint is weakened until the text reads, a step at a time.
// percent is the most; the least is 5%, which still marks the line.
void SetReadableTint(QTextCharFormat& format, const QPalette& palette, int percent) {
  const QColor base = palette.color(QPalette::Active, QPalette::Base);
  const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
  const QColor texts[2] = {palette.color(QPalette::Active, QPalette::Text),
                           palette.color(QPalette::Active, QPalette::HighlightedText)};
  QColor background, text;
  for (; percent >= 5; percent -= 5) {
    background = Mix(base, highlight, percent / 100.0);
    text = Contrast(texts[0], background) >= Contrast(texts[1], background) ? texts[0] : texts[1];
    if (Contrast(text, background) >= kReadableContrast) break;
  }
  format.setBackground(background);
  format.setForeground(text);
}

// How far the differing line and the place on it are tinted towards the
// highlight, at most, in percent.
constexpr int kLineTint = 30;
constexpr int kPlaceTint = 75;

}  // namespace

DifferenceWindow::DifferenceWindow(const std::string& input, const std::string& answer1,
                                   const std::string& answer2,
                                   const vesk::FirstDifference& difference, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("DifferenceWindow"));
  setWindowTitle(tr("Difference"));
  resize(FittedToScreen(this, QSize(960, 560)));
  KeepOnScreen(this);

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
  const char* const names[3] = {"Input", "Answer1", "Answer2"};
  for (int i = 0; i < 3; ++i) {
    auto* box = new QWidget(panes);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    const QString name = QLatin1String(names[i]);
    titles_[i] = new QLabel(box);
    titles_[i]->setObjectName(name + QStringLiteral("Title"));
    texts_[i] = new NumberedText(box);
    texts_[i]->setObjectName(name + QStringLiteral("Text"));
    texts_[i]->setReadOnly(true);
    texts_[i]->setLineWrapMode(QPlainTextEdit::NoWrap);
    texts_[i]->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A theme chosen while the window is up: the highlights follow it.
    connect(texts_[i], &NumberedText::paletteChanged, this, [this, i] { highlightPlace(i); });
    mores_[i] = new QLabel(box);
    mores_[i]->setObjectName(name + QStringLiteral("More"));
    mores_[i]->setFont(texts_[i]->font());
    mores_[i]->hide();
    column->addWidget(titles_[i]);
    column->addWidget(texts_[i], 1);
    column->addWidget(mores_[i]);
    panes->addWidget(box);
  }

  const bool located = difference.kind == vesk::FirstDifference::Kind::kDiffer ||
                       difference.kind == vesk::FirstDifference::Kind::kEnds;
  showExcerpt(0, tr("input: %1").arg(Name(input)), vesk::ReadExcerpt(input, 0, 1), false);
  const std::string* answers[2] = {&answer1, &answer2};
  for (int i = 0; i < 2; ++i) {
    const vesk::AnswerPoint place = located ? difference.at[i] : vesk::AnswerPoint{};
    showExcerpt(i + 1, tr("program %1: %2").arg(QString::number(i + 1), Name(*answers[i])),
                vesk::ReadExcerpt(*answers[i], place.offset, place.line), located);
  }

  for (int i = 0; i < 2; ++i) {
    bars_[0][i] = texts_[i + 1]->verticalScrollBar();
    bars_[1][i] = texts_[i + 1]->horizontalScrollBar();
    for (int direction = 0; direction < 2; ++direction) {
      connect(bars_[direction][i], &QScrollBar::valueChanged, this,
              [this, direction, i](int value) { followScroll(direction, i, value); });
    }
  }
  scrollToPlaces();
}

void DifferenceWindow::showExcerpt(int pane, const QString& name,
                                   const vesk::FileExcerpt& excerpt, bool highlight) {
  NumberedText* const edit = texts_[pane];
  firstLines_[pane] = excerpt.firstLine;
  bytesRead_ += excerpt.bytesRead;
  titles_[pane]->setText(tr("%1, from line %2").arg(name, QString::number(excerpt.firstLine)));
  edit->setFirstLine(excerpt.firstLine);
  if (excerpt.cutAfter) {
    const QString count = GroupedNumber(excerpt.linesAfter);
    if (!excerpt.linesAfterExact) {
      mores_[pane]->setText(tr("\u2026 at least %1 more lines").arg(count));
    } else if (excerpt.linesAfter == 1) {
      mores_[pane]->setText(tr("\u2026 1 more line"));
    } else {
      mores_[pane]->setText(tr("\u2026 %1 more lines").arg(count));
    }
    mores_[pane]->show();
  }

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
  places_[pane] = cursor;
  places_[pane].setPosition(static_cast<int>(before.size() + token.size()),
                            QTextCursor::KeepAnchor);
  highlightPlace(pane);
}

void DifferenceWindow::highlightPlace(int pane) {
  if (places_[pane].isNull()) return;
  const QPalette palette = texts_[pane]->palette();
  QTextEdit::ExtraSelection line;
  SetReadableTint(line.format, palette, kLineTint);
  line.format.setProperty(QTextFormat::FullWidthSelection, true);
  line.cursor = places_[pane];
  line.cursor.clearSelection();
  QTextEdit::ExtraSelection place;
  SetReadableTint(place.format, palette, kPlaceTint);
  place.cursor = places_[pane];
  texts_[pane]->setExtraSelections({line, place});
}

// The place in the middle of each answer's pane, so that the lines before it
// show too; the input from its start.
void DifferenceWindow::scrollToPlaces() {
  // Centring moves the bars, and with following on, placing one answer would shift the other.
  following_ = false;
  for (int i = 1; i < 3; ++i) {
    texts_[i]->ensureCursorVisible();
    texts_[i]->centerCursor();
  }
  for (int direction = 0; direction < 2; ++direction) {
    for (int i = 0; i < 2; ++i) lastValues_[direction][i] = bars_[direction][i]->value();
  }
  following_ = true;
}

void DifferenceWindow::followScroll(int direction, int pane, int value) {
  if (!following_) return;
  // Movement is passed on, not position, so the answers keep their offset: with the bars at 10 and
  // 14, a move to 13 takes the other to 17.
  const int moved = value - lastValues_[direction][pane];
  lastValues_[direction][pane] = value;
  QScrollBar* const other = bars_[direction][1 - pane];
  // The other bar's own signal comes back here while following is off, and
  // stops there: no echo back to this one.
  following_ = false;
  other->setValue(other->value() + moved);
  // Read back because setValue clamps to the bar's range: if the other ends at 15, it stops there,
  // and its next movement must count from 15, not 17.
  lastValues_[direction][1 - pane] = other->value();
  following_ = true;
}

void DifferenceWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only now do the panes have their sizes.
  scrollToPlaces();
}
