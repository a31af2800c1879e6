/*
 * Shows a saved post as a compact block: network mark, handle, outlier badge and a few lines of
 * text cut with an ellipsis. Measuring, cutting and drawing all go through the same wrap helper,
 * so the lines counted are the lines painted. LineLimitedText uses these functions to fit its text
 * to its current width, SwipeExcerpt sets it beside the other parts, and SwipeExcerptButton makes
 * the whole block clickable. Height depends on width at each level, so every widget here sets the
 * height-for-width policy.
 */
#include "app/ui/swipe_excerpt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/format.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"
#include "core/foundation/unicode.h"
#include "telemetry/capture_sources.h"

namespace larkwell {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// `text` wrapped at `width` as every function here wraps it.
void wrap(QTextLayout& layout, double width, int limit = -1) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  // With a limit, stops at one line more than allowed, which is enough to know that the text is
  // too long: a limit of 3 lays out at most 4 lines, however long the text. A negative limit lays
  // out everything.
  while (limit < 0 || layout.lineCount() <= limit) {
    QTextLine line = layout.createLine();
    // An invalid line means that the text is used up.
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
}

// QTextLayout lays out a single paragraph and does not break at a newline; the Unicode line
// separator makes it start a new line.
QString withLineSeparators(QString text) {
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return text;
}

// Lines `text` takes at `width`, counting no further than `limit` + 1.
int lineCount(const QString& text, const QFont& font, double width, int limit) {
  QTextLayout layout(withLineSeparators(text), font);
  wrap(layout, width, limit);
  return layout.lineCount();
}

}  // namespace

WrappedExtent wrappedExtent(const QString& text, const QFont& font, double width) {
  QTextLayout layout(withLineSeparators(text), font);
  // A width of 0 or less, as before a first layout, is raised to 1.
  wrap(layout, std::max(1.0, width));
  WrappedExtent out;
  out.lines = layout.lineCount();
  if (out.lines > 0) out.lastWidth = layout.lineAt(out.lines - 1).naturalTextWidth();
  return out;
}

// Starts at the top left of the rectangle and wraps at its width; the height is not used, so the
// text must have been fitted beforehand.
void drawWrapped(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font) {
  QTextLayout layout(withLineSeparators(text), font);
  wrap(layout, std::max(1.0, rect.width()));
  layout.draw(&painter, rect.topLeft());
}

QString fitToLines(const QString& text, const QFont& font, double width, int lines) {
  if (lines <= 0 || text.isEmpty()) return {};
  width = std::max(1.0, width);
  // Text that fits is returned unchanged. Past this line the whole text is known to be too long,
  // which the search below relies on.
  if (lineCount(text, font, width, lines) <= lines) return text;
  // The longest start of whole characters that fits with the ellipsis.
  const std::string utf8 = text.toStdString();
  // Cuts by grapheme, so an emoji or an accented letter is not split, and drops trailing spaces so
  // that the ellipsis follows a word directly.
  const auto start = [&utf8](std::size_t count) {
    QString piece = QString::fromStdString(Unicode::graphemePrefix(utf8, count));
    while (!piece.isEmpty() && piece.back().isSpace()) piece.chop(1);
    return piece + kEllipsis;
  };
  std::size_t low = 0;                              // fits (an ellipsis alone is the least shown)
  std::size_t high = Unicode::graphemeCount(utf8);  // does not fit
  // Halves the gap while low fits and high does not. If 6 of 10 characters fit, middle is 5
  // (fits), 7 (does not), then 6 (fits), and the search ends with low 6 and high 7.
  while (high - low > 1) {
    const std::size_t middle = low + (high - low) / 2;
    if (lineCount(start(middle), font, width, lines) <= lines) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return start(low);
}

// ---- LineLimitedText ----

LineLimitedText::LineLimitedText(QString text, const QFont& font, int lines, QWidget* parent)
    : QWidget(parent), full_(std::move(text)), lines_(lines) {
  setFont(font);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  hideFromAccessibility(this);
  telvar::replayDraws(*this, true, false);
}

QString LineLimitedText::fitted(int width) const {
  // Remembers the result for one width, as the search is costly and layout and painting ask
  // repeatedly. The width alone is the key, so this relies on the text, font and line limit
  // staying the same.
  if (width != cachedWidth_) {
    cachedWidth_ = width;
    cached_ = fitToLines(full_, font(), width, lines_);
  }
  return cached_;
}

QString LineLimitedText::shownText() const {
  return fitted(width());
}

int LineLimitedText::heightForWidth(int width) const {
  const QString shown = fitted(width);
  const int count = shown.isEmpty() ? 0 : std::min(lines_, lineCount(shown, font(), width, lines_));
  // Rounded up so that the last line is not clipped: two lines of 14.4 make 28.8, which becomes
  // 29.
  return int(std::ceil(count * QFontMetricsF(font()).lineSpacing()));
}

QSize LineLimitedText::sizeHint() const {
  // Asks for the text on one line up to 260 pixels; longer text wraps from there.
  const int width = std::min(260, QFontMetrics(font()).horizontalAdvance(full_) + 1);
  return {width, heightForWidth(std::max(1, width))};
}

QSize LineLimitedText::minimumSizeHint() const {
  // Room for a few letters and the ellipsis on one line; empty text takes no height.
  return {QFontMetrics(font()).horizontalAdvance(QStringLiteral("Mmm\u2026")),
          full_.isEmpty() ? 0 : QFontMetrics(font()).lineSpacing()};
}

void LineLimitedText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(DS::Palette::neutral(palette()));
  painter.setFont(font());
  drawWrapped(painter, QRectF(rect()), shownText(), font());
}

// ---- SwipeExcerpt ----

QString SwipeExcerpt::accessibleText(const SwipeItem& swipe) {
  // Without a score the part after the handle is left out, as in "@ann: Hello".
  QString text = QStringLiteral("@") + QString::fromStdString(swipe.handle);
  if (swipe.outlierScore) text += QStringLiteral(", ") + Format::outlier(swipe.outlierScore);
  return text + QStringLiteral(": ") + QString::fromStdString(swipe.text);
}

SwipeExcerpt::SwipeExcerpt(SwipeItem swipe, QWidget* parent)
    : QWidget(parent), swipe_(std::move(swipe)) {
  setObjectName(QStringLiteral("swipe-excerpt"));
  setAccessibleRole(this, QAccessible::StaticText);
  // Holds the full text, including what the ellipsis cuts off on screen.
  setAccessibleName(accessibleText(swipe_));
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(8);
  auto* mark = new NetworkBadge(swipe_.network, 16, this);
  // Keeps the mark level with the handle when the text below takes more lines.
  row->addWidget(mark, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout();
  column->setSpacing(2);
  auto* author = new QHBoxLayout();
  author->setSpacing(6);
  auto* handle =
      PlainText::label(QStringLiteral("@") + QString::fromStdString(swipe_.handle), this);
  handle->setFont(dsCaptionStrong());
  author->addWidget(handle);
  auto* badge = new OutlierBadge(swipe_.outlierScore, this);
  author->addWidget(badge);
  author->addStretch(1);
  column->addLayout(author);
  // This part hides itself from accessibility in its own constructor, so it is not in the list
  // below.
  body_ = new LineLimitedText(QString::fromStdString(swipe_.text), dsCaption(), kLines, this);
  column->addWidget(body_);
  row->addLayout(column, 1);
  // One text for the whole block: its parts say nothing on their own.
  for (QWidget* part : std::initializer_list<QWidget*>{mark, handle, badge})
    hideFromAccessibility(part);
}

void SwipeExcerpt::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()), 8, 8);
  // A faint wash of the text colour, so the block stands out on light and dark palettes alike.
  QColor fill = palette().color(QPalette::WindowText);
  fill.setAlphaF(0.05f);
  painter.fillPath(outline, fill);
}

// ---- SwipeExcerptButton ----

SwipeExcerptButton::SwipeExcerptButton(SwipeItem swipe, QWidget* parent) : QAbstractButton(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  excerpt_ = new SwipeExcerpt(std::move(swipe), this);
  // Clicks on the label are the button's.
  excerpt_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(excerpt_);
  // The button takes the focus, so it carries the excerpt's description itself.
  setAccessibleName(excerpt_->accessibleName());
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QSize SwipeExcerptButton::sizeHint() const {
  // QAbstractButton has no content to measure; the size comes from the layout that holds the
  // excerpt.
  return layout()->sizeHint();
}

QSize SwipeExcerptButton::minimumSizeHint() const {
  return layout()->minimumSize();
}

int SwipeExcerptButton::heightForWidth(int width) const {
  return layout()->totalHeightForWidth(width);
}

void SwipeExcerptButton::paintEvent(QPaintEvent*) {
  // The excerpt paints itself, so the button adds just the focus frame. Child widgets are painted
  // after their parent, and the frame shows through the excerpt's nearly transparent fill.
  if (!hasFocus()) return;
  QStylePainter painter(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

}  // namespace larkwell
