/*
 * Checks the footer's place against laid-out widgets in two cases: content shorter than the
 * viewport, and content that must scroll. Geometry is read only after show(), which makes the
 * layouts run.
 */
#include "app/ui/pinned_footer_scroll.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace larkwell {
namespace {

// Content of `rows` fixed-height rows, the last named "last".
QWidget* rowsOf(int rows) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  for (int i = 0; i < rows; ++i) {
    auto* row = new QLabel(QStringLiteral("Row %1").arg(i));
    row->setFixedHeight(40);
    if (i == rows - 1) row->setObjectName(QStringLiteral("last"));
    column->addWidget(row);
  }
  // The stretch takes any spare height, so a few rows stay packed at the top.
  column->addStretch();
  return content;
}

QWidget* footerBand() {
  auto* footer = new QLabel(QStringLiteral("Footer"));
  footer->setFixedHeight(60);
  return footer;
}

TEST(PinnedFooterScroll, TheFooterSitsAtTheBottomEdgeUnderShortContent) {
  // Two 40-pixel rows fit in the 440 pixels left above the 60-pixel footer, so the bar has no
  // range.
  PinnedFooterScroll area(rowsOf(2), footerBand());
  area.resize(400, 500);
  area.show();
  EXPECT_EQ(area.footer()->geometry().bottom(), area.rect().bottom());
  EXPECT_EQ(area.footer()->width(), area.width());
  EXPECT_EQ(area.scrollArea()->verticalScrollBar()->maximum(), 0);
}

TEST(PinnedFooterScroll, TheLastContentScrollsIntoViewAboveTheFooter) {
  PinnedFooterScroll area(rowsOf(30), footerBand());
  area.resize(400, 500);
  area.show();
  QScrollBar* bar = area.scrollArea()->verticalScrollBar();
  EXPECT_EQ(bar->value(), 0);  // it opens at the top
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  auto* last = area.content()->findChild<QLabel*>(QStringLiteral("last"));
  ASSERT_NE(last, nullptr);
  // Mapping includes the scroll offset, giving the row's position in the same coordinates as the
  // footer's geometry.
  const QRect inArea(last->mapTo(&area, QPoint(0, 0)), last->size());
  EXPECT_GE(inArea.top(), 0);
  EXPECT_LE(inArea.bottom(), area.footer()->geometry().top());
}

}  // namespace
}  // namespace larkwell
