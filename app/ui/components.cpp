/*
 * Measures and paints the small widgets that the views are built from. A widget's size hint and
 * its paint event work from the same fonts, spacings and helper structures, so a change to one
 * needs the same change in the other or text gets cut off. Colours are resolved while painting, so
 * a new palette needs little more than a repaint. Network marks, alone or stacked, go through one
 * static function that takes a ready image from a per-thread cache when the painter only moves and
 * scales evenly, and otherwise draws the mark afresh.
 */
#include "app/ui/components.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/ui/accessibility.h"
#include "app/ui/format.h"
#include "app/ui/painting.h"
#include "app/ui/plain_text.h"
#include "core/rules/network_catalog.h"
#include "telemetry/capture_sources.h"

namespace larkwell {

namespace {

// Rounds up, never to the nearest, so a fraction of a point is not cut from the text: 41.2 by 15
// becomes 42 by 15.
QSize ceilSize(double width, double height) {
  return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

using DS::Palette::withAlpha;

// Glyphs at the small symbol scale: the text's line height (the icon font
// draws each glyph inside a margin of its own).
double smallGlyphSize(const QFont& font) {
  return QFontMetricsF(font).height();
}

// A radius of half the height makes the ends half circles. The pen and brush stay changed
// afterwards, so callers set their own before drawing more.
void paintCapsule(QPainter& painter, const QRectF& rect, const QColor& fill) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  const double radius = rect.height() / 2;
  painter.drawRoundedRect(rect, radius, radius);
}

// A glyph (or nothing) followed by one line of text, vertically centred.
struct GlyphAndText {
  QFont font;
  // Null means text alone. The pointer is kept as it is, so the characters must outlive the widget
  // that holds it.
  const char* glyph;
  QString text;
  double spacing;

  double glyphWidth() const { return glyph ? smallGlyphSize(font) : 0; }
  QSizeF size() const {
    const QFontMetricsF metrics(font);
    // The gap counts only with a glyph: a 14-point glyph, a spacing of 4 and a 40-point text make
    // 58, the text alone 40.
    const double lead = glyph ? glyphWidth() + spacing : 0;
    return {lead + metrics.horizontalAdvance(text), std::max(metrics.height(), glyphWidth())};
  }
  // `origin` is the top-left corner of the box that size() measures, not the text's baseline.
  void paint(QPainter& painter, QPointF origin, const QColor& color) const {
    const QFontMetricsF metrics(font);
    const double height = size().height();
    double x = origin.x();
    if (glyph) {
      paintGlyph(painter, glyph, QPointF(x + glyphWidth() / 2, origin.y() + height / 2),
                 glyphWidth(), color);
      x += glyphWidth() + spacing;
    }
    painter.setFont(font);
    painter.setPen(color);
    // drawText wants the baseline, hence the ascent. The centring term is zero while the glyph is
    // as tall as the line, and matters once the two heights differ.
    const double baseline = origin.y() + (height - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPointF(x, baseline), text);
  }
};

}  // namespace

// The tone comes last because it is always set: a fixed colour or a pair still carries the neutral
// default, which would win if it were asked first.
QColor ComponentColor::resolve(const QPalette& palette) const {
  if (fixed_) return *fixed_;
  if (pair_) return pair_->resolve(palette);
  return DS::Palette::tone(tone_, palette);
}

// ---- StatusLabel -----------------------------------------------------------

namespace {
constexpr double kDot = 6;
constexpr double kStatusSpacing = 4;
}  // namespace

StatusLabel::StatusLabel(const QString& text, ComponentColor color, const char* glyph,
                         QWidget* parent)
    : QWidget(parent), text_(text), color_(color), glyph_(glyph) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleRole(this, QAccessible::StaticText);
  setAccessibleName(text);
  telvar::replayDraws(*this, true, false);
}

StatusLabel::StatusLabel(PostStatus status, QWidget* parent)
    : StatusLabel(statusStyle(status).text, statusStyle(status).tone, statusStyle(status).glyph,
                  parent) {}

QSize StatusLabel::sizeHint() const {
  const GlyphAndText content{dsCaptionStrong(), glyph_, text_, kStatusSpacing};
  QSizeF size = content.size();
  // Without a glyph the content measures its text alone, so the dot and its gap are added here: a
  // 50-point text asks for 6 + 4 + 50 = 60. paintEvent moves the text right by the same 10.
  if (!glyph_) size = QSizeF(kDot + kStatusSpacing + size.width(), std::max(size.height(), kDot));
  return ceilSize(size.width(), size.height());
}

void StatusLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = color_.resolve(palette());
  const GlyphAndText content{dsCaptionStrong(), glyph_, text_, kStatusSpacing};
  double x = 0;
  if (!glyph_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, (height() - kDot) / 2, kDot, kDot));
    x = kDot + kStatusSpacing;
  }
  content.paint(painter, QPointF(x, (height() - content.size().height()) / 2), color);
}

// ---- NetworkMark -----------------------------------------------------------

namespace {

void paintMonogram(QPainter& painter, Network network, const QRectF& rect, double pixelSize,
                   const QColor& color) {
  QFont font = QGuiApplication::font();
  font.setBold(true);
  // A font's pixel size must be above zero, and a tiny mark could round down to 0, hence the floor
  // of 1 here and below.
  font.setPixelSize(std::max(1, qRound(pixelSize)));
  const QString text = NetworkStyle::monogram(network);
  // Shrinks to fit, down to half its size.
  const double width = QFontMetricsF(font).horizontalAdvance(text);
  // A text 30 wide in a 20-wide rect scales by 0.67, taking 12 pixels to 8. One 50 wide would need
  // 0.4 but stops at 0.5, so it can still be wider than the rect.
  if (width > rect.width()) {
    const double scale = std::max(0.5, rect.width() / width);
    font.setPixelSize(std::max(1, qRound(pixelSize * scale)));
  }
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(rect, Qt::AlignCenter, text);
  painter.restore();
}

// The corner follows the tile's width, 10.4 for a tile of 40, so marks of all sizes keep one
// shape. The stack's rings and the brand mark use this outline too and would part from the tiles
// if they had their own.
QPainterPath tileOutline(const QRectF& rect) {
  QPainterPath path;
  const double radius = 0.26 * rect.width();
  path.addRoundedRect(rect, radius, radius);
  return path;
}

}  // namespace

namespace {

struct MarkColors {
  QColor fill;  // invalid for a bare mark
  QColor glyph;
};

MarkColors markColors(Network network, bool bare, const QPalette& palette) {
  // The invalid colour carries "bare" onwards: drawMark() tests it to leave out the tile, and the
  // cache key stores it as 0.
  if (bare) return {QColor(), DS::Palette::neutral(palette)};
  const Appearance appearance = appearanceOf(palette);
  return {NetworkStyle::markFill(network).resolve(appearance),
          NetworkStyle::markGlyph(network).resolve(appearance)};
}

void drawMark(QPainter& painter, Network network, QPointF origin, double size,
              const MarkColors& colors) {
  const QRectF frame(origin, QSizeF(size, size));
  // Saved and restored so that the caller's render hints, pen and font come through unchanged; the
  // stack draws its rings with the same painter.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF glyphRect = frame;
  double monogramSize = size * 0.6;
  if (colors.fill.isValid()) {
    painter.fillPath(tileOutline(frame), colors.fill);
    // With a tile, a fifth is left free on each side: a mark of 20 keeps a 12-point square for its
    // glyph, and its monogram starts at 8.4 instead of the bare mark's 12.
    glyphRect = frame.adjusted(0.2 * size, 0.2 * size, -0.2 * size, -0.2 * size);
    monogramSize = size * 0.42;
  }
  if (NetworkStyle::hasGlyph(network)) {
    paintNetworkArt(painter, network, glyphRect, colors.glyph);
  } else {
    paintMonogram(painter, network, glyphRect, monogramSize, colors.glyph);
  }
  painter.restore();
}

// A mark drawn once into an image, for the device scale and the part of a
// device pixel it starts at, so it lands on the same pixels as the drawing
// it stands for. Lists draw the same few marks in every row on every paint.
struct MarkKey {
  Network network;
  QRgb fill, glyph;
  // Whole numbers, so that equal marks compare and hash alike without floating-point noise: a size
  // of 18 is kept as 1152 and a scale of 1.25 as 80. dx and dy count parts of a device pixel in
  // units of 1 / kSubpixel.
  int size64, scale64, dx, dy;
  bool operator==(const MarkKey&) const = default;
};

// The fields are listed by hand, while the comparison above takes in new ones by itself. One left
// out here only makes more keys collide; it cannot return the wrong image.
size_t qHash(const MarkKey& k, size_t seed = 0) {
  return qHashMulti(seed, int(k.network), k.fill, k.glyph, k.size64, k.scale64, k.dx, k.dy);
}

// 32nds of a device pixel: the marks' antialiasing cannot tell them apart.
constexpr int kSubpixel = 32;
// A few sizes and colours of each network at a few offsets; past this the
// cache starts over rather than growing with every place a mark was drawn.
constexpr qsizetype kMostMarks = 512;

// The reference points into the cache and lasts only until the next call on this thread, which may
// clear or rehash it. Draw with it at once and do not keep it.
const QImage& markImage(const MarkKey& key, Network network, double size, double scale,
                        const MarkColors& colors) {
  // One cache a thread: images, unlike pixmaps, may be drawn off the GUI
  // thread, and no lock is needed.
  thread_local QHash<MarkKey, QImage> cache;
  if (const auto found = cache.constFind(key); found != cache.constEnd()) return *found;
  // Cleared before the insertion, so the new image is always there to be returned.
  if (cache.size() >= kMostMarks) cache.clear();
  // The two spare pixels hold the offset within a pixel and the softened edge. A size of 18 at
  // scale 1.25 covers 22.5 pixels, so the image is 23 + 2 = 25 wide.
  const int side = int(std::ceil(size * scale)) + 2;
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds whatever was in memory, and the mark does not cover its corners.
  image.fill(Qt::transparent);
  // Set before the painter opens, so that drawMark() works in the same logical points as on
  // screen.
  image.setDevicePixelRatio(scale);
  {
    // The block ends this painter before its image is moved into the cache.
    QPainter painter(&image);
    // The offset goes from parts of a device pixel to logical points: a dx of 16 is half a pixel,
    // which at scale 2 is 0.25 points.
    drawMark(painter, network,
             QPointF(double(key.dx) / kSubpixel / scale, double(key.dy) / kSubpixel / scale), size,
             colors);
  }
  return *cache.insert(key, std::move(image));
}

}  // namespace

void NetworkMark::paintMark(QPainter& painter, Network network, QPointF origin, double size,
                            bool bare, const QPalette& palette) {
  const MarkColors colors = markColors(network, bare, palette);
  // Drawn as an image only where it maps pixel for pixel: a painter that
  // moves (and scales by the screen's ratio) but does not rotate or stretch.
  const QTransform device = painter.deviceTransform();
  const double scale = device.m11();
  // Drawn directly: monograms, anything rotated, sheared, mirrored or unevenly scaled, and marks
  // over 256, whose images would be heavy to keep (about 1 MB each at scale 2).
  if (!NetworkStyle::hasGlyph(network) || device.type() > QTransform::TxScale ||
      scale != device.m22() || scale <= 0 || size <= 0 || size > 256) {
    drawMark(painter, network, origin, size, colors);
    return;
  }
  const QPointF at = device.map(origin);
  // floor() keeps the remainder from 0 up to 1 on the negative side as well: 10.5 splits into 10
  // and a dx of 16, and -0.25 into -1 and a dx of 24. Cutting towards zero would give a negative
  // offset and push the mark out of its image.
  const QPointF whole(std::floor(at.x()), std::floor(at.y()));
  MarkKey key{network,
              colors.fill.isValid() ? colors.fill.rgba() : 0,
              colors.glyph.rgba(),
              int(std::lround(size * 64)),
              int(std::lround(scale * 64)),
              int(std::lround((at.x() - whole.x()) * kSubpixel)),
              int(std::lround((at.y() - whole.y()) * kSubpixel))};
  // At the point that maps to the whole device pixel the image starts at.
  painter.drawImage(device.inverted().map(whole), markImage(key, network, size, scale, colors));
}

void NetworkMark::TEST_paintDrawn(QPainter& painter, Network network, QPointF origin, double size,
                                  bool bare, const QPalette& palette) {
  drawMark(painter, network, origin, size, markColors(network, bare, palette));
}

NetworkMark::NetworkMark(Network network, double size, bool bare, QWidget* parent)
    : QWidget(parent), network_(network), size_(size), bare_(bare) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleRole(this, QAccessible::Graphic);
  setAccessibleName(QString::fromStdString(NetworkCatalog::displayName(network)));
}

QSize NetworkMark::sizeHint() const {
  return ceilSize(size_, size_);
}

void NetworkMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintMark(painter, network_, QPointF(0, 0), size_, bare_, palette());
}

// ---- NetworkMarkStack ------------------------------------------------------

NetworkMarkStack::NetworkMarkStack(std::vector<Network> networks, double size, int limit,
                                   QWidget* parent)
    : QWidget(parent), networks_(std::move(networks)), size_(size), limit_(std::max(0, limit)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleRole(this, QAccessible::Graphic);
  std::vector<QString> names;
  for (Network network : networks_) {
    names.push_back(QString::fromStdString(NetworkCatalog::displayName(network)));
  }
  setAccessibleName(Format::joined(names));
}

// The constructor raises a negative limit to 0, so the result lies between 0 and the number of
// networks and can bound the index in paintEvent.
int NetworkMarkStack::drawnCount() const {
  return std::min(int(networks_.size()), limit_);
}

QSize NetworkMarkStack::sizeHint() const {
  const int n = drawnCount();
  // The formula below would still give 0.22 of a mark's width for no marks at all.
  if (n == 0) return {0, 0};
  // Each mark after the first adds 0.78 of its size: three of 20 take 20 + 2 * 15.6 = 51.2, so 52.
  // paintEvent steps by the same factor.
  return ceilSize(size_ + (n - 1) * size_ * 0.78, size_);
}

void NetworkMarkStack::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double step = size_ * 0.78;
  QPen ring(palette().color(QPalette::Window), 1);
  // Left to right, each mark with its ring before the next, so a later tile covers the right edge
  // and ring of the one before it.
  for (int i = 0; i < drawnCount(); ++i) {
    const QPointF origin(i * step, 0);
    NetworkMark::paintMark(painter, networks_[size_t(i)], origin, size_, false, palette());
    // A ring inside the outline in the window colour, so overlapping tiles
    // read as cut out of each other.
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    // Moved in by half the pen's width, so that the 1-point line falls wholly inside the tile and
    // is not cut at the widget's edge.
    painter.drawPath(
        tileOutline(QRectF(origin, QSizeF(size_, size_)).adjusted(0.5, 0.5, -0.5, -0.5)));
  }
}

// ---- PanelSection ----------------------------------------------------------

PanelSection::PanelSection(const QString& title, QWidget* accessory, QWidget* content,
                           QWidget* parent)
    : QWidget(parent) {
  setAccessibleRole(this, QAccessible::Grouping);
  setAccessibleName(title);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* header = new QHBoxLayout();
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(0);
  title_ = PlainText::label(title);
  title_->setFont(dsSection());
  setAccessibleRole(title_, QAccessible::Heading);
  title_->setAccessibleName(title);
  header->addWidget(title_, 0, Qt::AlignVCenter);
  // The header's own spacing is 0, so this is the only gap: 8 points by preference, growing to
  // push the accessory to the trailing end.
  header->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  if (accessory) header->addWidget(accessory, 0, Qt::AlignVCenter);
  // The header had no widget to give its items until now; this call makes the title and accessory
  // children of the section.
  column->addLayout(header);
  // Both the accessory and the content may be null; the section is then just its title, or its
  // title and the other one.
  if (content) column->addWidget(content);
}

// ---- Tag -------------------------------------------------------------------

namespace {
constexpr double kTagSpacing = 3;
// The padding inside a capsule, on each side. The outlier badge uses these two as well, so a
// change here resizes both.
constexpr double kCapsuleX = 6;
constexpr double kCapsuleY = 2;

// Measuring and painting both take the font from here; a weight set in only one of them would make
// the text miss its capsule.
QFont tagFont() {
  QFont font = dsCaption();
  font.setWeight(QFont::Medium);
  return font;
}
}  // namespace

Tag::Tag(const QString& text, ComponentColor color, const char* glyph, QWidget* parent)
    : QWidget(parent), text_(text), color_(color), glyph_(glyph) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleRole(this, QAccessible::StaticText);
  setAccessibleName(text);
  telvar::replayDraws(*this, true, false);
}

QSize Tag::sizeHint() const {
  const QSizeF size = GlyphAndText{tagFont(), glyph_, text_, kTagSpacing}.size();
  // A content of 40 by 14 makes a capsule of 52 by 18. paintEvent starts the content at kCapsuleX
  // to match.
  return ceilSize(size.width() + 2 * kCapsuleX, size.height() + 2 * kCapsuleY);
}

void Tag::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = color_.resolve(palette());
  paintCapsule(painter, QRectF(rect()), withAlpha(color, 0.1));
  const GlyphAndText content{tagFont(), glyph_, text_, kTagSpacing};
  content.paint(painter, QPointF(kCapsuleX, (height() - content.size().height()) / 2), color);
}

// ---- EmptyState ------------------------------------------------------------

EmptyState::EmptyState(const QString& title, const char* glyph, const QString& message,
                       const QString& actionTitle, std::function<void()> action, QWidget* parent)
    : QWidget(parent) {
  setAccessibleRole(this, QAccessible::Grouping);
  setAccessibleName(title);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(6);
  // This stretch and its equal at the end share the spare height, which keeps the group in the
  // middle of the panel.
  column->addStretch(1);
  auto* icon = new GlyphIcon(glyph, 40, Tone::neutral);
  column->addWidget(icon, 0, Qt::AlignHCenter);
  column->addSpacing(4);
  QLabel* titleLabel = PlainText::label(title);
  titleLabel->setFont(dsTitle());
  titleLabel->setAlignment(Qt::AlignHCenter);
  column->addWidget(titleLabel, 0, Qt::AlignHCenter);
  message_ = new WrappedText(message);
  column->addWidget(message_);
  column->addSpacing(8);
  button_ = new QPushButton(PlainText::title(actionTitle));
  button_->setDefault(true);
  // The title as given, since the button's own text has its ampersands escaped and would be read
  // out with them doubled.
  button_->setAccessibleName(actionTitle);
  connect(button_, &QPushButton::clicked, this, [action = std::move(action)] {
    // Calling an empty std::function throws, so a panel built without an action has a button that
    // does nothing.
    if (action) action();
  });
  column->addWidget(button_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  // Needs message_ to exist. Later palette changes arrive through changeEvent().
  colourMessage();
}

void EmptyState::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The label has an explicit text colour, which no longer follows the panel's palette by itself,
  // so it is worked out again here.
  if (event->type() == QEvent::PaletteChange) colourMessage();
}

void EmptyState::colourMessage() {
  // The message in the secondary colour of whichever palette the panel has.
  QPalette messagePalette = message_->palette();
  messagePalette.setColor(QPalette::WindowText, DS::Palette::neutral(palette()));
  // Only the label's palette changes, so the panel gets no new PaletteChange event and this does
  // not run in a loop.
  message_->setPalette(messagePalette);
}

// ---- WrappedText ----

WrappedText::WrappedText(const QString& text, int maxWidth, QWidget* parent) : QLabel(parent) {
  PlainText::setText(*this, text);
  // Word wrap also makes QLabel tell layouts that its height depends on its width; without it
  // heightForWidth() would not be consulted.
  setWordWrap(true);
  setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  setMaximumWidth(maxWidth);
}

int WrappedText::heightForWidth(int width) const {
  // With a maximum of 320 in a column of 600, the layout asks about 600 but the label gets 320.
  // Answering for 600 would count too few lines and cut off the last ones.
  return QLabel::heightForWidth(std::min(width, maximumWidth()));
}

QSize WrappedText::sizeHint() const {
  // The whole maximum width, which a centred column item gets when it has it.
  if (maximumWidth() >= QWIDGETSIZE_MAX) return QLabel::sizeHint();
  // Even a short text asks for the full maximum width, and the height is the one its lines need
  // there.
  return {maximumWidth(), heightForWidth(maximumWidth())};
}

// ---- TabularLabel ----

TabularLabel::TabularLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  PlainText::setText(*this, text);
}

QSize TabularLabel::sizeHint() const {
  const QMargins margins = contentsMargins();
  // QLabel would measure the digits at their natural advances, narrower than the equal ones
  // paintEvent draws, and the end of the text could be lost.
  return ceilSize(tabularWidth(font(), text()) + margins.left() + margins.right(),
                  QFontMetricsF(font()).height() + margins.top() + margins.bottom());
}

void TabularLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  const QRectF box = contentsRect();
  const QFontMetricsF metrics(font());
  const double width = tabularWidth(font(), text());
  double x = box.left();
  if (alignment() & Qt::AlignRight) x = box.right() + 1 - width;
  if (alignment() & Qt::AlignHCenter) x = box.left() + (box.width() - width) / 2;
  // y is the baseline, not the top. In a box 30 high, a line of 16 with an ascent of 12 has it at
  // 12, or at 7 + 12 = 19 when centred.
  double y = box.top() + metrics.ascent();
  if (alignment() & Qt::AlignVCenter)
    y = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
  paintTabularText(painter, QPointF(x, y), font(), text());
}

// ---- OutlierBadge ----------------------------------------------------------

const QString OutlierBadge::kHelp =
    QStringLiteral("Views or likes divided by the account's usual (median of recent posts)");

OutlierBadge::OutlierBadge(std::optional<double> score, QWidget* parent) : QWidget(parent) {
  telvar::replayDraws(*this, true, false);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleRole(this, QAccessible::StaticText);
  setToolTip(kHelp);
  setAccessibleDescription(kHelp);
  // Last, as it may hide the badge, and it sets the accessible name that goes with the role above.
  setScore(score);
}

void OutlierBadge::setScore(std::optional<double> score) {
  // Stored first: the size hint, colours, weight and painting all read it.
  score_ = score;
  setAccessibleName(score ? Format::outlier(score) : QString());
  // With nothing to report it shows nothing and takes no space. A badge that
  // was never hidden shows with its parent; showing it here could make it a
  // window of its own.
  if (!score) {
    hide();
  } else if (isHidden() && parentWidget() && testAttribute(Qt::WA_WState_ExplicitShowHide)) {
    // An earlier show() or hide(), such as the one above, sets that attribute. It tells a badge
    // hidden for want of a score, which comes back here, from one not shown yet, which waits for
    // its parent.
    show();
  }
  // The size depends on the score, through its text and weight and down to nothing without one, so
  // the layout has to ask again.
  updateGeometry();
  update();
}

QColor OutlierBadge::textColor() const {
  // Exactly 1 already counts as green; below it, or with no score, the neutral colour is used.
  if (score_ && *score_ >= 1) return DS::Palette::published.resolve(palette());
  return DS::Palette::neutral(palette());
}

QFont::Weight OutlierBadge::weight() const {
  // The same limit of 3, itself included, raises the fill in fillOpacity(); keep the two in step.
  return score_ && *score_ >= 3 ? QFont::Bold : QFont::DemiBold;
}

double OutlierBadge::fillOpacity() const {
  return score_ && *score_ >= 3 ? 0.18 : 0.1;
}

// Stands in for QWidget::font() within this class, so setFont() on a badge does not change its
// text.
QFont OutlierBadge::font() const {
  QFont font = dsCaption();
  font.setWeight(weight());
  return font;
}

QSize OutlierBadge::sizeHint() const {
  if (!score_) return {0, 0};
  const QFont f = font();
  return ceilSize(tabularWidth(f, Format::outlier(score_)) + 2 * kCapsuleX,
                  QFontMetricsF(f).height() + 2 * kCapsuleY);
}

void OutlierBadge::paintEvent(QPaintEvent*) {
  if (!score_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = textColor();
  QColor fill = color;
  // Multiplied, not replaced, so a colour that is already translucent stays so: 0.5 with a fill of
  // 0.1 gives 0.05.
  fill.setAlphaF(float(color.alphaF() * fillOpacity()));
  paintCapsule(painter, QRectF(rect()), fill);
  const QFont f = font();
  const QFontMetricsF metrics(f);
  painter.setPen(color);
  paintTabularText(painter,
                   QPointF(kCapsuleX, (height() - metrics.height()) / 2 + metrics.ascent()), f,
                   Format::outlier(score_));
}

// ---- BrandMark -------------------------------------------------------------

ProminentButton::ProminentButton(const QString& text, const char* glyph, QWidget* parent)
    : QPushButton(PlainText::title(text), parent), label_(text), glyph_(glyph) {
  setAccessibleName(text);
  setCursor(Qt::PointingHandCursor);
}

QColor ProminentButton::fillColor() const {
  const QColor fill = DS::Palette::accentFill(palette());
  // Tested before the pressed state, so a disabled button looks the same held down or not.
  if (!isEnabled()) return withAlpha(fill, 0.4);
  // darker(112) divides the colour's brightness by 1.12, so 224 becomes 200.
  return isDown() ? fill.darker(112) : fill;
}

QColor ProminentButton::textColor() const {
  const QColor text = DS::Palette::onAccent(palette());
  return isEnabled() ? text : withAlpha(text, 0.7);
}

QSize ProminentButton::sizeHint() const {
  // The style's height, so it lines up with the buttons beside it, and 12
  // points either side of the glyph and title.
  const GlyphAndText content{font(), glyph_, label_, 6};
  const QSize plain = QPushButton::sizeHint();
  // The larger of the two wins: a content of 80 asks for 104 and beats a style width of 90, while
  // a style width of 120 would stand.
  return ceilSize(std::max(double(plain.width()), content.size().width() + 24),
                  std::max(double(plain.height()), content.size().height()));
}

// Draws the whole button without calling the base class, so whatever the style would add, such as
// its focus mark, has to be drawn here.
void ProminentButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Edge to edge as the style's own buttons beside it.
  const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fillColor());
  painter.drawRoundedRect(frame, 5, 5);
  if (hasFocus()) {
    // The focus ring inside the fill, in the colour of its text.
    painter.setPen(QPen(withAlpha(textColor(), 0.7), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame.adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
  }
  // label_ and not text(): this drawing takes an ampersand literally, so the escaped title would
  // show two. It is set once, in the constructor, so a later setText() does not change the title
  // drawn.
  const GlyphAndText content{font(), glyph_, label_, 6};
  const QSizeF size = content.size();
  content.paint(
      painter,
      QPointF(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2),
      textColor());
}

BrandMark::BrandMark(double size, QWidget* parent) : QWidget(parent), size_(size) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  hideFromAccessibility(this);
}

QSize BrandMark::sizeHint() const {
  return ceilSize(size_, size_);
}

void BrandMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF frame(0, 0, size_, size_);
  painter.fillPath(tileOutline(frame), Brand::fill(frame));
  // The same inset of a fifth as a network mark on its tile, so a mark of 50 has its art in a
  // square of 30. The palette is not passed in for either the tile or the art.
  paintBrandArt(painter, frame.adjusted(0.2 * size_, 0.2 * size_, -0.2 * size_, -0.2 * size_),
                QColor(Brand::ink));
}

// ---- GlyphIcon -------------------------------------------------------------

GlyphIcon::GlyphIcon(const char* glyph, double size, ComponentColor color, QWidget* parent)
    : QWidget(parent), glyph_(glyph), size_(size), color_(color) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  hideFromAccessibility(this);
}

QSize GlyphIcon::sizeHint() const {
  return ceilSize(size_, size_);
}

void GlyphIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Drawn about the centre of the widget's real area at a set size, so extra room leaves the glyph
  // centred and does not enlarge it.
  paintGlyph(painter, glyph_, QRectF(rect()).center(), size_, color_.resolve(palette()));
}

}  // namespace larkwell
