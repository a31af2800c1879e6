/*
 * Checks the wrapping arithmetic on bare sizes, then the same class as a working Qt layout with
 * widgets in it. The table gives arrange() and sizeThatFits() the same input, so the row breaks
 * and the size reported for them are checked together.
 */
#include "app/ui/flow_layout.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace larkwell {
namespace {

using Row = FlowLayout::Row;

std::vector<QSizeF> widths(std::initializer_list<double> ws, double height = 20) {
  std::vector<QSizeF> out;
  for (double w : ws) out.emplace_back(w, height);
  return out;
}

TEST(FlowLayout, ArrangesRowsAtAWidth) {
  struct Case {
    const char* name;
    std::vector<QSizeF> sizes;
    std::optional<double> width;
    std::vector<Row> rows;
    QSizeF size;
  };
  // With a spacing of 8, the first case has a row of 40 + 8 + 40 = 88 and a height of 20 + 8 + 20
  // = 48; its reported width is the proposed 100, not 88.
  const Case cases[] = {
      {"wraps the third", widths({40, 40, 40}), 100, {{{0, 1}, 88, 20}, {{2}, 40, 20}}, {100, 48}},
      {"an exact fit stays on the row", widths({60, 40}), 108, {{{0, 1}, 108, 20}}, {108, 20}},
      {"a child wider than the width stands alone",
       widths({150, 30}),
       100,
       {{{0}, 150, 20}, {{1}, 30, 20}},
       {100, 48}},
      {"no width: one row", widths({40, 40, 40}), std::nullopt, {{{0, 1, 2}, 136, 20}}, {136, 20}},
      {"no children", {}, std::nullopt, {{}}, {0, 0}},
      {"rows as tall as their tallest",
       {{30, 10}, {30, 24}, {30, 12}},
       70,
       {{{0, 1}, 68, 24}, {{2}, 30, 12}},
       {70, 44}},
  };
  for (const auto& c : cases) {
    // arrange() takes a plain number, so a missing width becomes infinity, as it does inside
    // sizeThatFits().
    const double width = c.width.value_or(std::numeric_limits<double>::infinity());
    EXPECT_EQ(FlowLayout::arrange(c.sizes, width, 8), c.rows) << c.name;
    EXPECT_EQ(FlowLayout::sizeThatFits(c.sizes, c.width, 8), c.size) << c.name;
  }
}

TEST(FlowLayout, PlacesChildrenLeftAlignedAndCentredInTheirRow) {
  const std::vector<QSizeF> sizes = {{40, 20}, {40, 10}, {40, 20}};
  // The third child would need 136 of the 100 available, so it starts a row at 5 + 20 + 8 = 33.
  // The second is half as tall as its row and moves down 5, to 10.
  const auto placed = FlowLayout::place(sizes, QRectF(10, 5, 100, 200), 8);
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0], QRectF(10, 5, 40, 20));
  EXPECT_EQ(placed[1], QRectF(58, 10, 40, 10));
  EXPECT_EQ(placed[2], QRectF(10, 33, 40, 20));
}

// A child whose ideal size is fixed.
class Box final : public QWidget {
 public:
  explicit Box(QSize size) : size_(size) {}
  QSize sizeHint() const override { return size_; }

 private:
  QSize size_;
};

TEST(FlowLayout, AsAQtLayout) {
  QWidget host;
  auto* flow = new FlowLayout(8, &host);
  std::vector<Box*> boxes;
  for (int i = 0; i < 4; ++i) {
    boxes.push_back(new Box(QSize(40, 20)));
    // Adding a box makes it a child of host, which deletes it together with the layout.
    flow->addWidget(boxes.back());
  }
  // A hidden child takes no place.
  boxes[3]->hide();
  EXPECT_TRUE(flow->hasHeightForWidth());
  EXPECT_EQ(flow->heightForWidth(100), 48);
  EXPECT_EQ(flow->sizeHint(), QSize(136, 20));
  EXPECT_EQ(flow->minimumSize(), QSize(40, 20));
  flow->setGeometry(QRect(0, 0, 100, 48));
  EXPECT_EQ(boxes[1]->geometry(), QRect(48, 0, 40, 20));
  EXPECT_EQ(boxes[2]->geometry(), QRect(0, 28, 40, 20));

  const FlowLayout empty(8);
  EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
}

}  // namespace
}  // namespace larkwell
