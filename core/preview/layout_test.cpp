/*
 * Checks the heights, flex flags and rectangles that the layout functions produce, mostly with
 * leaf nodes whose measurements are preset, so the expected numbers follow from plain arithmetic.
 * A typical test builds a small tree, may ask it for a height, paints it into a given rectangle
 * and then reads back the rectangle each leaf received. The text test measures with the embedded
 * fonts instead, so it needs a running QGuiApplication.
 */
#include "core/preview/layout.h"

#include <gtest/gtest.h>

#include "core/preview/preview_fonts.h"

namespace larkwell::layout {
namespace {

// A node of fixed wishes that records where it was painted.
class Probe final : public Node {
 public:
  // A negative `min` means the ideal width is also the minimum, so the probe cannot shrink; 0 is a
  // real minimum and lets it shrink away.
  Probe(double ideal, double height, bool flexW = false, bool flexH = false, double min = -1)
      : ideal_(ideal), height_(height), flexW_(flexW), flexH_(flexH), min_(min < 0 ? ideal : min) {}
  double idealWidth() const override { return ideal_; }
  double minWidth() const override { return min_; }
  double heightFor(double) const override { return height_; }
  bool flexWidth() const override { return flexW_; }
  bool flexHeight() const override { return flexH_; }
  void paint(QPainter&, const QRectF& rect) const override { painted = rect; }
  // Mutable because paint() is const; it holds the last rectangle only, and a null one until the
  // first paint.
  mutable QRectF painted;

 private:
  double ideal_, height_;
  bool flexW_, flexH_;
  double min_;
};

// Returns the concrete type, so a test can still read `painted` after the tree shares the same
// object as a NodePtr.
std::shared_ptr<Probe> probe(double ideal, double height, bool flexW = false, bool flexH = false,
                             double min = -1) {
  return std::make_shared<Probe>(ideal, height, flexW, flexH, min);
}

void paintAt(const NodePtr& node, QRectF rect) {
  // The painter needs a device, but its size is irrelevant: only the rectangles are checked, not
  // pixels. Declared first, the image outlives the painter.
  QImage image(4, 4, QImage::Format_RGB32);
  QPainter painter(&image);
  node->paint(painter, rect);
}

TEST(Layout, RowPushesTheTrailingChildToTheEndWithASpacer) {
  auto a = probe(20, 10);
  auto b = probe(15, 12);
  auto row = hstack(VAlign::center, 4, {a, spacer(0), b});
  EXPECT_TRUE(row->flexWidth());
  EXPECT_EQ(row->heightFor(100), 12);
  paintAt(row, {0, 0, 100, 12});
  // Centred in the row's height: (12 - 10) / 2 = 1. The other child ends at the right edge: 100 -
  // 15 = 85.
  EXPECT_EQ(a->painted, QRectF(0, 1, 20, 10));
  EXPECT_EQ(b->painted, QRectF(85, 0, 15, 12));
}

TEST(Layout, SpacersGrowOnlyAlongTheirStack) {
  auto row = hstack(VAlign::center, 0, {probe(10, 10), spacer(0)});
  EXPECT_FALSE(row->flexHeight());
  auto column = vstack(HAlign::leading, 0, {probe(10, 10), spacer(0)});
  EXPECT_FALSE(column->flexWidth());
  EXPECT_TRUE(column->flexHeight());
}

TEST(Layout, RowThatDoesNotFitShrinksWhatCanShrink) {
  auto fixed = probe(40, 10);
  auto shrinkable = probe(200, 10, false, false, 0);
  auto row = hstack(VAlign::top, 10, {fixed, shrinkable});
  paintAt(row, {0, 0, 100, 10});
  EXPECT_EQ(fixed->painted.width(), 40);
  // 100 - 40 - 10 leaves 50 of the 200 wished for, starting after the fixed child and the gap.
  EXPECT_EQ(shrinkable->painted, QRectF(50, 0, 50, 10));
}

TEST(Layout, ColumnLeavesOutMissingChildrenAndGivesExtraHeightToFlexibleOnes) {
  auto top = probe(10, 10);
  auto line = probe(2, 0, false, true);
  auto column = vstack(HAlign::center, 4, {top, nullptr, line});
  // 10 + 4 + 0: the null child adds no second gap, which would give 18.
  EXPECT_EQ(column->heightFor(40), 14);
  paintAt(column, {0, 0, 40, 50});
  EXPECT_EQ(top->painted, QRectF(15, 0, 10, 10));
  // The flexible child gets the spare 50 - 14 = 36.
  EXPECT_EQ(line->painted, QRectF(19, 14, 2, 36));
}

TEST(Layout, LayersWithAShapeTakeTheWholeBox) {
  auto label = probe(10, 8);
  auto shape = probe(0, 0, true, true);
  auto avatar = frame(zstack(kCenter, {shape, label}), 36, 36);
  paintAt(avatar, {5, 5, 36, 36});
  EXPECT_EQ(shape->painted, QRectF(5, 5, 36, 36));
  EXPECT_EQ(label->painted, QRectF(18, 19, 10, 8));
}

TEST(Layout, AspectBoxNarrowsToItsHighestAndAlignsLeading) {
  auto content = probe(0, 0, true, true);
  auto box = aspectBox(content, 0.5, 100, HAlign::leading);
  // 300 / 0.5 = 600 exceeds the limit of 100, so the width becomes 100 × 0.5 = 50.
  EXPECT_EQ(box->heightFor(300), 100);
  paintAt(box, {0, 0, 300, 100});
  EXPECT_EQ(content->painted, QRectF(0, 0, 50, 100));
  EXPECT_EQ(aspectBox(content, 2)->heightFor(300), 150);
}

TEST(Layout, TextWrapsAndLimitsItsLines) {
  // Stops the test here on failure, as the line heights below depend on these fonts.
  ASSERT_TRUE(PreviewFonts::ensureLoaded());
  QString words;
  for (int i = 0; i < 60; ++i) words += QStringLiteral("word ");
  const FontSpec font = FontSpec::of(TextStyle::body);
  const auto oneLine = text(QStringLiteral("word"), Qt::black, font);
  const auto unlimited = text(words, Qt::black, font);
  const auto twoLines = text(words, Qt::black, font, {2});
  const double line = oneLine->heightFor(300);
  EXPECT_GT(line, 15);
  EXPECT_NEAR(twoLines->heightFor(200), 2 * line, 0.5);
  EXPECT_GT(unlimited->heightFor(200), 5 * line);
  // Its own ideal width holds it on one line.
  EXPECT_NEAR(oneLine->heightFor(oneLine->idealWidth()), line, 0.5);
  // Painting a cut text draws without trouble.
  paintAt(twoLines, {0, 0, 200, 2 * line});
}

TEST(Layout, GlyphTableKnowsTheFramesGlyphs) {
  for (const char* name : {"heart", "heart.fill", "ellipsis", "bookmark", "paperplane", "film",
                           "photo", "play.fill", "music.note", "plus.circle.fill", "sparkles"}) {
    // U+FFFD is the answer for an unknown name; streaming the name shows which one failed.
    EXPECT_NE(glyphCodePoint(name), U'\uFFFD') << name;
  }
  EXPECT_EQ(glyphCodePoint("no.such.glyph"), U'\uFFFD');
}

}  // namespace
}  // namespace larkwell::layout
