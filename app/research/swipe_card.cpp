/*
 * Paints a post as a card, with the network mark, handle and score on top, the text below, and a
 * footer of counts, format and age. SwipeCardStyle::paint does the drawing for both the button and
 * the grid delegate, which differ in the compact and selected flags they pass; the excerpt widget
 * lays out its own block but shares the capsule and text helpers. Layout runs top to bottom: each
 * part is placed from the measured size of the one before it. The widgets keep their own copy of
 * the post, while the delegate reads it from the model at each paint.
 */
#include "app/research/swipe_card.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

#include "app/research/research_rules.h"
#include "app/shell/activity_rows.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/format.h"
#include "app/ui/painting.h"
#include "app/ui/tokens.h"
#include "telemetry/capture_sources.h"

namespace larkwell {

namespace {

// Padding between the score text and the capsule's edge. The vertical value also enters the card's
// header height, so the header grows with the capsule.
constexpr double kCapsuleX = 6;
constexpr double kCapsuleY = 2;

QString handleText(const SwipeItem& swipe) {
  return QStringLiteral("@") + QString::fromStdString(swipe.handle);
}

QFont semibold(QFont font) {
  font.setWeight(QFont::DemiBold);
  return font;
}

// Full capsule width, text plus 6 on each side. The weight rule (bold from a score of 3) has to
// match paintOutlier, which sizes its capsule with this result; otherwise the text would sit off
// centre or overrun.
double outlierWidth(std::optional<double> score) {
  if (!score) return 0;
  QFont font = dsCaption();
  font.setWeight(*score >= 3 ? QFont::Bold : QFont::DemiBold);
  return tabularWidth(font, Format::outlier(score)) + 2 * kCapsuleX;
}

// The outlier capsule at the trailing end of `row`; its width (0 without a score).
double paintOutlier(QPainter& painter, const QRectF& row, std::optional<double> score,
                    const QPalette& palette) {
  // Returning 0 lets the caller subtract the result from the handle's room without testing for a
  // score.
  if (!score) return 0;
  QFont font = dsCaption();
  font.setWeight(*score >= 3 ? QFont::Bold : QFont::DemiBold);
  const QString text = Format::outlier(score);
  const QFontMetricsF metrics(font);
  const double width = outlierWidth(score);
  const double height = metrics.height() + 2 * kCapsuleY;
  const QRectF capsule(row.right() - width, row.center().y() - height / 2, width, height);
  // Two thresholds set the look: 0.5 is neutral with a faint fill, 2 takes the published colour
  // with the same 0.1 fill, and 3 or more adds bold text and a 0.18 fill.
  const QColor color =
      *score >= 1 ? DS::Palette::published.resolve(palette) : DS::Palette::neutral(palette);
  QColor fill = color;
  fill.setAlphaF(float(*score >= 3 ? 0.18 : 0.1));
  QPainterPath path;
  path.addRoundedRect(capsule, height / 2, height / 2);
  painter.fillPath(path, fill);
  painter.setPen(color);
  painter.setFont(font);
  paintTabularText(
      painter, QPointF(capsule.left() + kCapsuleX, capsule.top() + kCapsuleY + metrics.ascent()),
      font, text);
  return width;
}

// Lays the text out in `rect` in at most `lines` lines, the last cut with an
// ellipsis; returns the height used.
double paintLines(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                  int lines, const QColor& color) {
  // QTextLayout serves only to find the line breaks; the pieces are then drawn one by one, spaced
  // by the font's line spacing. Of `rect` only the left, top and width are read, so `lines` is
  // what limits the height.
  const QFontMetricsF metrics(font);
  QString flat = text;
  // QTextLayout breaks a line at a LineSeparator, not at a plain newline. The swap is one
  // character for one, so the offsets in `spans` stay valid for `flat`.
  flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(flat, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  int count = 0;
  std::vector<std::pair<int, int>> spans;
  while (count < lines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The width has to be set before the next createLine(), which starts where this line ends.
    line.setLineWidth(rect.width());
    spans.emplace_back(line.textStart(), line.textLength());
    ++count;
  }
  layout.endLayout();
  painter.setPen(color);
  painter.setFont(font);
  for (size_t i = 0; i < spans.size(); ++i) {
    QString piece = flat.mid(spans[i].first, spans[i].second);
    const bool last = i + 1 == spans.size();
    // True only when the line limit stopped the layout early. simplified() turns the remaining
    // breaks into spaces: "a\nb\nc\nd" in three lines ends with "c d", and gets an ellipsis only
    // if that is wider than the rect.
    if (last && spans[i].first + spans[i].second < flat.size()) {
      // The rest of the text on the last line, cut with an ellipsis.
      piece =
          metrics.elidedText(flat.mid(spans[i].first).simplified(), Qt::ElideRight, rect.width());
    }
    // A separator still inside a piece would not draw as a space; at the end of a piece, trimmed()
    // then drops it.
    piece.replace(QChar::LineSeparator, QLatin1Char(' '));
    painter.drawText(QPointF(rect.left(), rect.top() + y + metrics.ascent()), piece.trimmed());
    y += metrics.lineSpacing();
  }
  return y;
}

}  // namespace

namespace SwipeCardStyle {

// paint() does not call this but picks its footer elements by the same conditions, so a change to
// one belongs in the other. The age here is in full, while paint() may shorten it.
QStringList footerTexts(const SwipeItem& swipe, bool compact, Timestamp now) {
  QStringList out;
  if (swipe.metrics.views) out << Format::compact(swipe.metrics.views);
  if (swipe.metrics.likes) out << Format::compact(swipe.metrics.likes);
  if (!compact && swipe.metrics.replies) out << Format::compact(swipe.metrics.replies);
  out << formatLabel(swipe.format);
  if (!compact) out << ActivityRows::relativeTime(sortDate(swipe), now);
  return out;
}

QPixmap networkPixmap(Network network, int size) {
  // Drawn at twice the logical size for sharp high-density screens: size 16 gives 32 by 32 pixels
  // that still measure 16. The ratio is set before the painter opens, so the mark is painted in
  // logical units.
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  // A new QPixmap holds undefined pixels, so it is cleared before the mark is painted.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  NetworkMark::paintMark(painter, network, QPointF(0, 0), size, false, QPalette());
  return pixmap;
}

// Reads as "@handle, score: text", or "@handle: text" without a score. The text is whole here,
// even where the card cuts it.
QString accessibleText(const SwipeItem& swipe) {
  QString text = handleText(swipe);
  if (swipe.outlierScore) text += QStringLiteral(", ") + Format::outlier(swipe.outlierScore);
  return text + QStringLiteral(": ") + QString::fromStdString(swipe.text);
}

void paint(QPainter& painter, const QRectF& rect, const SwipeItem& swipe, bool selected,
           bool compact, Timestamp now, const QPalette& palette) {
  // The delegate passes in the view's own painter, so the pen, font and render hint must be put
  // back for the next item.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double border = selected ? 2 : 1;
  // A stroke is centred on its path; moving the path in by half the border keeps the whole stroke
  // inside `rect`.
  const QRectF frame = rect.adjusted(border / 2, border / 2, -border / 2, -border / 2);
  QPainterPath outline;
  outline.addRoundedRect(frame, 10, 10);
  painter.fillPath(outline, palette.color(QPalette::Base));
  QColor edge = palette.color(QPalette::Text);
  edge.setAlphaF(0.1f);
  painter.setPen(QPen(selected ? palette.color(QPalette::Highlight) : edge, border));
  painter.drawPath(outline);

  // Measured from `rect`, not `frame`, so the content stays put when selection thickens the
  // border.
  const QRectF inner = rect.adjusted(kInset, kInset, -kInset, -kInset);
  const QColor secondary = DS::Palette::neutral(palette);
  // Header: mark, handle, score.
  const QFont handleFont = semibold(dsCaption());
  // At least 16 for the network mark, more when the caption font plus the capsule padding needs
  // it.
  const double headerHeight = std::max(16.0, QFontMetricsF(handleFont).height() + 2 * kCapsuleY);
  const QRectF header(inner.left(), inner.top(), inner.width(), headerHeight);
  NetworkMark::paintMark(painter, swipe.network, QPointF(header.left(), header.center().y() - 8),
                         16, false, palette);
  // The capsule comes before the handle because its width decides where the handle is cut.
  const double badge = paintOutlier(painter, header, swipe.outlierScore, palette);
  const QFontMetricsF handleMetrics(handleFont);
  // Takes off the mark (16), the gap after it (6), a gap before the capsule (4) and the capsule. A
  // 240 wide card has 220 inside, so a 40 wide capsule leaves 154 for the handle.
  const double handleWidth = header.width() - 16 - 6 - 4 - badge;
  painter.setPen(palette.color(QPalette::Text));
  painter.setFont(handleFont);
  painter.drawText(QPointF(header.left() + 22, header.center().y() - handleMetrics.height() / 2 +
                                                   handleMetrics.ascent()),
                   handleMetrics.elidedText(handleText(swipe), Qt::ElideRight, handleWidth));

  // Text.
  const QRectF body(inner.left(), header.bottom() + 8, inner.width(), inner.height());
  const double used =
      paintLines(painter, body, QString::fromStdString(swipe.text),
                 compact ? dsCaption() : dsMeta(), compact ? 3 : 5, palette.color(QPalette::Text));

  // Footer: figures, then the format and the age at the trailing side.
  const QFont footFont = textStyle(TextStyle::caption2);
  const QFontMetricsF foot(footFont);
  // The footer follows the height the text really used, so it moves up under a short post.
  const double y = header.bottom() + 8 + used + 8;
  const double baseline = y + foot.ascent();
  double x = inner.left();
  painter.setFont(footFont);
  painter.setPen(secondary);
  // Draws one glyph and count at x, then moves x past them and a gap of 8. An empty value leaves x
  // alone, so no hole appears; a count of zero is still drawn.
  const auto figure = [&](const char* glyph, std::optional<int64_t> value) {
    if (!value) return;
    const double size = foot.height();
    paintGlyph(painter, glyph, QPointF(x + size / 2, y + size / 2), size, secondary);
    x += size + 2;
    const QString text = Format::compact(value);
    // Set again after paintGlyph so the count does not depend on the painter state it leaves
    // behind.
    painter.setPen(secondary);
    painter.setFont(footFont);
    paintTabularText(painter, QPointF(x, baseline), footFont, text);
    x += tabularWidth(footFont, text) + 8;
  };
  // The icon font has no eye: views read as a bar chart.
  figure("chart.bar", swipe.metrics.views);
  figure("heart", swipe.metrics.likes);
  if (!compact) figure("bubble.left", swipe.metrics.replies);
  const QString format = formatLabel(swipe.format);
  double right = inner.right();
  if (!compact) {
    // The format keeps its full width and the age gives way. With right at 230, x at 120 and a
    // format 40 wide, the age gets 62; an age 50 wide then puts the format's end at 172. The floor
    // of 0 covers counts that already fill the row.
    const double ageRoom = std::max(0.0, right - x - foot.horizontalAdvance(format) - 8);
    const QString age =
        foot.elidedText(ActivityRows::relativeTime(sortDate(swipe), now), Qt::ElideRight, ageRoom);
    const double ageWidth = foot.horizontalAdvance(age);
    painter.setPen(secondary);
    painter.drawText(QPointF(right - ageWidth, baseline), age);
    right -= ageWidth + (age.isEmpty() ? 0 : 8);
  }
  painter.setPen(secondary);
  painter.drawText(QPointF(right - foot.horizontalAdvance(format), baseline), format);
  painter.restore();
}

}  // namespace SwipeCardStyle

// ---- SwipeCardButton ----

SwipeCardButton::SwipeCardButton(SwipeItem swipe, Timestamp now, QWidget* parent)
    : QAbstractButton(parent), swipe_(std::move(swipe)), now_(now) {
  // Reads the member because the `swipe` argument has been moved from by now.
  setAccessibleName(SwipeCardStyle::accessibleText(swipe_));
  setAccessibleDescription(QStringLiteral("Open in the swipe file"));
  setToolTip(QStringLiteral("Open in the swipe file"));
  setCursor(Qt::PointingHandCursor);
  // Paints the post's handle and text: session replay covers it.
  telvar::replayDraws(*this, true, false);
  // The fixed vertical policy holds the height at the hint's, while the width may grow past 180.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SwipeCardButton::sizeHint() const {
  return {180, SwipeCardStyle::kCompactMinHeight};
}

QSize SwipeCardButton::minimumSizeHint() const {
  return {180, SwipeCardStyle::kCompactMinHeight};
}

void SwipeCardButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The compact form draws no age, so now_ has no visible effect here.
  SwipeCardStyle::paint(painter, QRectF(rect()), swipe_, false, true, now_, palette());
}

// ---- SwipeExcerpt ----

SwipeExcerpt::SwipeExcerpt(SwipeItem swipe, QWidget* parent)
    : QWidget(parent), swipe_(std::move(swipe)) {
  setAccessibleRole(this, QAccessible::StaticText);
  setAccessibleName(SwipeCardStyle::accessibleText(swipe_));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  telvar::replayDraws(*this, true, false);
}

QSize SwipeExcerpt::sizeHint() const {
  const QFontMetricsF caption(dsCaption());
  // Adds up what paintEvent lays out: padding 8, header 18, gap 2, three caption lines, padding 8.
  // A line spacing of 15 gives 81. Three lines are reserved even for short text, and rounding up
  // keeps a fraction from being cut off.
  return {240, int(std::ceil(8 + 18 + 2 + 3 * caption.lineSpacing() + 8))};
}

void SwipeExcerpt::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()), 8, 8);
  QColor fill = palette().color(QPalette::Text);
  fill.setAlphaF(0.05f);
  painter.fillPath(outline, fill);
  const QRectF inner = QRectF(rect()).adjusted(8, 8, -8, -8);
  NetworkMark::paintMark(painter, swipe_.network, inner.topLeft(), 16, false, palette());
  const QFont handleFont = semibold(dsCaption());
  const QFontMetricsF metrics(handleFont);
  // Past the 16 wide mark and a gap of 8; the text below starts here too, in line with the handle.
  const double left = inner.left() + 24;
  painter.setFont(handleFont);
  painter.setPen(palette().color(QPalette::Text));
  const QString handle = handleText(swipe_);
  painter.drawText(QPointF(left, inner.top() + 9 - metrics.height() / 2 + metrics.ascent()),
                   handle);
  // paintOutlier aligns to the row's right edge, so a row exactly as wide as the capsule makes it
  // start 6 after the handle.
  paintOutlier(painter,
               QRectF(left + metrics.horizontalAdvance(handle) + 6, inner.top(),
                      outlierWidth(swipe_.outlierScore), 18),
               swipe_.outlierScore, palette());
  paintLines(painter, QRectF(left, inner.top() + 20, inner.right() - left, inner.height()),
             QString::fromStdString(swipe_.text), dsCaption(), 3, DS::Palette::neutral(palette()));
}

// ---- SwipeCardDelegate ----

SwipeCardDelegate::SwipeCardDelegate(std::function<Timestamp()> now, QObject* parent)
    : QStyledItemDelegate(parent), now_(std::move(now)) {}

void SwipeCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  // value() yields a default-constructed item if the role holds no SwipeItem. Selection likewise
  // comes from the model's role, not from the view's state in `option`.
  const auto swipe = index.data(kSwipeRole).value<SwipeItem>();
  const bool selected = index.data(kSelectedRole).toBool();
  // now_ is called on each paint, so ages move on as cards repaint; it must hold a callable, since
  // an empty std::function throws.
  SwipeCardStyle::paint(*painter, QRectF(option.rect), swipe, selected, false, now_(),
                        option.palette);
}

// The same size for every index. setCardWidth only stores the width and signals nothing, so the
// view has to lay out again to pick it up.
QSize SwipeCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return {width_, SwipeCardStyle::kMinHeight};
}

}  // namespace larkwell
