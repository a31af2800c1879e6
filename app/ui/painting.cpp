#include "app/ui/painting.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/preview/layout.h"
#include "core/preview/preview_fonts.h"

namespace larkwell {

QFont glyphFont(double pixelSize) {
  PreviewFonts::ensureLoaded();
  QFont font(QString::fromLatin1(PreviewFonts::kIconFamily));
  font.setPixelSize(std::max(1, qRound(pixelSize)));
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

namespace {

// A glyph as drawn at one size on devices of one resolution: its font, text
// and metrics, which cost more to make than to draw (a chip or a list row
// draws its status glyph on every paint).
struct PaintedGlyph {
  char32_t code = 0;
  int pixels = 0;
  int dpiX = 0;
  int dpiY = 0;
  QFont font;
  QString text;
  double advance = 0;
  double ascent = 0;
  double descent = 0;
};

const PaintedGlyph& paintedGlyph(char32_t code, double size, QPaintDevice* device) {
  // A few glyphs at a few sizes; the threads that draw keep their own.
  thread_local std::vector<PaintedGlyph> made;
  const int pixels = std::max(1, qRound(size));
  const int dpiX = device ? device->logicalDpiX() : 0;
  const int dpiY = device ? device->logicalDpiY() : 0;
  for (const PaintedGlyph& g : made) {
    if (g.code == code && g.pixels == pixels && g.dpiX == dpiX && g.dpiY == dpiY) return g;
  }
  if (made.size() >= 64) made.clear();
  PaintedGlyph g{code, pixels, dpiX, dpiY, glyphFont(size), QString::fromUcs4(&code, 1)};
  const QFontMetricsF metrics(g.font, device);
  g.advance = metrics.horizontalAdvance(g.text);
  g.ascent = metrics.ascent();
  g.descent = metrics.descent();
  made.push_back(std::move(g));
  return made.back();
}

}  // namespace

void paintGlyph(QPainter& painter, const char* name, QPointF center, double size,
                const QColor& color) {
  const PaintedGlyph& glyph = paintedGlyph(layout::glyphCodePoint(name), size, painter.device());
  painter.save();
  painter.setFont(glyph.font);
  painter.setPen(color);
  const double baseline = center.y() + (glyph.ascent - glyph.descent) / 2;
  paintShapedText(painter, QPointF(center.x() - glyph.advance / 2, baseline), glyph.text);
  painter.restore();
}

namespace {

struct ShapedText {
  QString text;
  QFont font;
  Qt::LayoutDirection direction;
  std::unique_ptr<QTextLayout> layout;
};

}  // namespace

void paintShapedText(QPainter& painter, QPointF baseline, const QString& text) {
  if (text.isEmpty() || painter.pen().style() == Qt::NoPen) return;
  // Most recently drawn last; the threads that draw keep their own.
  thread_local std::vector<ShapedText> shaped;
  // The painter's font is the one resolved for its device, as drawText uses.
  const QFont& font = painter.font();
  const Qt::LayoutDirection direction = painter.layoutDirection();
  auto found = std::find_if(shaped.rbegin(), shaped.rend(), [&](const ShapedText& s) {
    return s.direction == direction && s.text == text && s.font == font;
  });
  if (found == shaped.rend()) {
    if (shaped.size() >= 48) shaped.erase(shaped.begin());
    auto layout = std::make_unique<QTextLayout>(text, font, painter.device());
    // One line from its start, in the order drawText gives the runs.
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) line.setPosition(QPointF(0, 0));
    layout->endLayout();
    shaped.push_back({text, font, direction, std::move(layout)});
  } else if (found != shaped.rbegin()) {
    std::rotate(found.base() - 1, found.base(), shaped.end());
  }
  const QTextLayout& layout = *shaped.back().layout;
  if (layout.lineCount() < 1) return;
  // The line's baseline at `baseline`: the layout places its glyphs from
  // the line's top, one ascent above.
  layout.draw(&painter, QPointF(baseline.x(), baseline.y() - layout.lineAt(0).ascent()));
}

namespace {

// Artwork is drawn in a unit square mapped onto the largest square that fits
// the rectangle, centred.
void toUnitSquare(QPainter& painter, const QRectF& rect) {
  const double side = std::min(rect.width(), rect.height());
  painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
  painter.scale(side, side);
}

QPen stroke(const QColor& color, double width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

}  // namespace

void paintNetworkArt(QPainter& painter, Network network, const QRectF& rect, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  toUnitSquare(painter, rect);
  painter.setBrush(Qt::NoBrush);
  switch (network) {
    case Network::x: {
      // A broad stroke falling to the right crossed by a thin one.
      QPainterPath broad;
      broad.moveTo(0.06, 0.06);
      broad.lineTo(0.34, 0.06);
      broad.lineTo(0.94, 0.94);
      broad.lineTo(0.66, 0.94);
      broad.closeSubpath();
      painter.fillPath(broad, color);
      painter.setPen(stroke(color, 0.09));
      painter.drawLine(QPointF(0.86, 0.08), QPointF(0.14, 0.92));
      break;
    }
    case Network::instagram: {
      // A camera: rounded body, lens, viewfinder dot.
      painter.setPen(stroke(color, 0.1));
      painter.drawRoundedRect(QRectF(0.08, 0.08, 0.84, 0.84), 0.26, 0.26);
      painter.drawEllipse(QPointF(0.5, 0.5), 0.19, 0.19);
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawEllipse(QPointF(0.73, 0.27), 0.06, 0.06);
      break;
    }
    case Network::threads: {
      // An open loop around a small ring, like a thread's curl.
      painter.setPen(stroke(color, 0.1));
      painter.drawArc(QRectF(0.1, 0.1, 0.8, 0.8), -30 * 16, 300 * 16);
      painter.drawEllipse(QPointF(0.5, 0.52), 0.15, 0.17);
      painter.drawLine(QPointF(0.65, 0.52), QPointF(0.85, 0.7));
      break;
    }
    case Network::tiktok: {
      // A music note: head, stem and flag.
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawEllipse(QPointF(0.38, 0.72), 0.2, 0.18);
      painter.setPen(stroke(color, 0.13));
      painter.setBrush(Qt::NoBrush);
      painter.drawLine(QPointF(0.55, 0.1), QPointF(0.55, 0.7));
      QPainterPath flag;
      flag.moveTo(0.55, 0.1);
      flag.quadTo(0.62, 0.32, 0.88, 0.34);
      painter.drawPath(flag);
      break;
    }
    case Network::facebook: {
      // A lower-case f.
      painter.setPen(stroke(color, 0.15));
      QPainterPath f;
      f.moveTo(0.52, 0.92);
      f.lineTo(0.52, 0.34);
      f.cubicTo(0.52, 0.16, 0.62, 0.1, 0.78, 0.12);
      painter.drawPath(f);
      painter.drawLine(QPointF(0.32, 0.46), QPointF(0.74, 0.46));
      break;
    }
    case Network::youtube:
    case Network::bluesky:
    case Network::nostr:
    case Network::discord:
    case Network::devto:
    case Network::fixture:
      break;
  }
  painter.restore();
}

void paintBrandArt(QPainter& painter, const QRectF& rect, const QColor& color) {
  // A rising stroke from a resting line: a lark taking off from the ground.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  toUnitSquare(painter, rect);
  painter.setPen(stroke(color, 0.16));
  painter.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(0.1, 0.86);
  path.lineTo(0.9, 0.86);
  painter.drawPath(path);
  QPainterPath wing;
  wing.moveTo(0.14, 0.56);
  wing.quadTo(0.38, 0.62, 0.5, 0.44);
  wing.quadTo(0.66, 0.2, 0.9, 0.14);
  painter.drawPath(wing);
  painter.restore();
}

namespace {

double digitCell(const QFontMetricsF& metrics) {
  double cell = 0;
  for (char c = '0'; c <= '9'; ++c) cell = std::max(cell, metrics.horizontalAdvance(QChar(c)));
  return cell;
}

// Calls `piece(text, isDigit)` for each ASCII digit alone and for each run of
// other characters as a whole (kept whole so pairs and shaping survive).
template <class Piece>
void forEachPiece(const QString& text, Piece piece) {
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) continue;
    if (i > start) piece(text.mid(start, i - start), false);
    piece(text.mid(i, 1), true);
    start = i + 1;
  }
  if (start < text.size()) piece(text.mid(start), false);
}

}  // namespace

double tabularWidth(const QFont& font, const QString& text) {
  const QFontMetricsF metrics(font);
  const double cell = digitCell(metrics);
  double width = 0;
  forEachPiece(text, [&](const QString& piece, bool digit) {
    width += digit ? cell : metrics.horizontalAdvance(piece);
  });
  return width;
}

void paintTabularText(QPainter& painter, QPointF baselineStart, const QFont& font,
                      const QString& text) {
  const QFontMetricsF metrics(font);
  const double cell = digitCell(metrics);
  painter.save();
  painter.setFont(font);
  double x = baselineStart.x();
  forEachPiece(text, [&](const QString& piece, bool digit) {
    const double advance = metrics.horizontalAdvance(piece);
    const double width = digit ? cell : advance;
    painter.drawText(QPointF(x + (width - advance) / 2, baselineStart.y()), piece);
    x += width;
  });
  painter.restore();
}

}  // namespace larkwell
