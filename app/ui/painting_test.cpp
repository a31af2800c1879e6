// Shaped text drawn from its cache gives drawText's pixels: at whole, half
// and finer positions, in both directions, in fonts of several sizes, the
// icon font's glyphs among them, on a scaled painter too.

#include "app/ui/painting.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "core/preview/layout.h"

namespace larkwell {
namespace painting_test {
namespace {

struct Case {
  const char* name;
  QString text;
  QFont font;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  double scale = 1;
};

QFont sized(int pixels, bool bold = false) {
  QFont font = QApplication::font();
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

QString glyph(const char* name) {
  const char32_t code = layout::glyphCodePoint(name);
  return QString::fromUcs4(&code, 1);
}

QImage drawn(const Case& c, QPointF baseline, bool shaped, QImage::Format format) {
  QImage image(220, 60, format);
  image.fill(QColor(0xf4, 0xf4, 0xf6));
  QPainter painter(&image);
  painter.setLayoutDirection(c.direction);
  painter.scale(c.scale, c.scale);
  painter.setFont(c.font);
  painter.setPen(QColor(0x1e, 0x6e, 0xe0));
  if (shaped)
    paintShapedText(painter, baseline, c.text);
  else
    painter.drawText(baseline, c.text);
  return image;
}

TEST(Painting, ShapedTextDrawsTheSamePixelsAsDrawText) {
  const Case cases[] = {
      {"status", QStringLiteral("Scheduled"), sized(11, true)},
      {"status_other", QStringLiteral("Needs approval"), sized(11, true)},
      {"body", QStringLiteral("Agent post 12 about the release notes."), sized(13)},
      {"large", QStringLiteral("Agent post 12"), sized(22)},
      {"glyph", glyph("sparkles"), glyphFont(15)},
      {"glyph_small", glyph("desktopcomputer"), glyphFont(11.4)},
      {"hebrew", QStringLiteral("\u05DE\u05EA\u05D5\u05D6\u05DE\u05DF"), sized(13)},
      {"hebrew_rtl", QStringLiteral("\u05DE\u05EA\u05D5\u05D6\u05DE\u05DF"), sized(13),
       Qt::RightToLeft},
      {"mixed_rtl", QStringLiteral("Draft \u0645\u0633\u0648\u062F\u0629 2"), sized(13),
       Qt::RightToLeft},
      {"scaled", QStringLiteral("Scheduled"), sized(11, true), Qt::LeftToRight, 1.5},
  };
  const QPointF baselines[] = {{4, 30}, {4.5, 30.5}, {17.25, 31.015625}, {9.3, 28.0078125}};
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    for (const Case& c : cases) {
      QImage blank(220, 60, format);
      blank.fill(QColor(0xf4, 0xf4, 0xf6));
      ASSERT_NE(drawn(c, baselines[0], false, format), blank) << c.name << " draws nothing";
      // Each position twice: once shaped anew (the first), then from the cache.
      for (int round = 0; round < 2; ++round) {
        for (const QPointF& at : baselines) {
          EXPECT_EQ(drawn(c, at, true, format), drawn(c, at, false, format))
              << c.name << " at " << at.x() << "," << at.y() << " round " << round;
        }
      }
    }
  }
}

TEST(Painting, ShapedTextFollowsThePaintersFontAndDirection) {
  // The same text in another font or direction is shaped for it, not drawn
  // as cached for the first.
  const QString text = QStringLiteral("Draft \u0645\u0633\u0648\u062F\u0629");
  const Case first{"first", text, sized(13)};
  const Case bolder{"bolder", text, sized(13, true)};
  const Case rtl{"rtl", text, sized(13), Qt::RightToLeft};
  for (const Case& c : {first, bolder, rtl, first}) {
    EXPECT_EQ(drawn(c, {4, 30}, true, QImage::Format_RGB32),
              drawn(c, {4, 30}, false, QImage::Format_RGB32))
        << c.name;
  }
}

}  // namespace
}  // namespace painting_test
}  // namespace larkwell
