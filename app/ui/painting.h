#pragma once
// Drawing shared by the components: glyphs of the embedded icon font, the
// application's own network and brand artwork (single-colour templates drawn
// with QPainter), and text whose digits line up.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>

#include "core/contract/enums.h"

namespace larkwell {

// The icon font at a pixel size (the embedded fonts are registered first).
QFont glyphFont(double pixelSize);
// One glyph by its name in the glyph table, `size` pixels square, centred on
// `center`. An unknown name draws the replacement mark.
void paintGlyph(QPainter& painter, const char* name, QPointF center, double size,
                const QColor& color);

// The network's own glyph for x, instagram, threads, tiktok and facebook,
// fitted into `rect` with its aspect kept; other networks draw nothing (they
// show their monogram).
void paintNetworkArt(QPainter& painter, Network network, const QRectF& rect, const QColor& color);
// The brand's mark, fitted into `rect`.
void paintBrandArt(QPainter& painter, const QRectF& rect, const QColor& color);

// Draws `text` on one line from `baseline` as painter.drawText(baseline, text)
// does (the painter's font, pen and layout direction, the same pixels), from
// the text as shaped when it was last drawn so: labels drawn on every paint
// (a status word, a glyph) are shaped once. A few dozen texts are kept.
void paintShapedText(QPainter& painter, QPointF baseline, const QString& text);

// Text whose digits each take the advance of the widest digit, so counts and
// times line up in a column (Qt 6.4 cannot ask a font for tabular figures).
double tabularWidth(const QFont& font, const QString& text);
void paintTabularText(QPainter& painter, QPointF baselineStart, const QFont& font,
                      const QString& text);

}  // namespace larkwell
