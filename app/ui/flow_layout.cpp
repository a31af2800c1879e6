/*
 * Wraps children into rows in a single function, arrange(), that both measuring and placing go
 * through, so at equal widths they agree on where rows break. The static functions work on plain
 * sizes; the layout methods feed them idealSizes() and account for the contents margins. The
 * layout owns the items it is given until takeAt() hands one back.
 */
#include "app/ui/flow_layout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace larkwell {

std::vector<FlowLayout::Row> FlowLayout::arrange(const std::vector<QSizeF>& sizes, double width,
                                                 double spacing) {
  std::vector<Row> rows(1);
  for (int i = 0; i < int(sizes.size()); ++i) {
    const QSizeF& s = sizes[size_t(i)];
    // A row's first child skips this test, which is how an oversized one gets placed at all. The
    // sum includes the gap: with spacing 8, two children of 40 make 88 and fit in 100, while a
    // third would make 136 and wraps. An exact fit stays on the row.
    if (!rows.back().indices.empty() && rows.back().width + spacing + s.width() > width) {
      rows.emplace_back();
    }
    Row& row = rows.back();
    row.width = row.indices.empty() ? s.width() : row.width + spacing + s.width();
    row.indices.push_back(i);
    row.height = std::max(row.height, s.height());
  }
  return rows;
}

QSizeF FlowLayout::sizeThatFits(const std::vector<QSizeF>& sizes, std::optional<double> width,
                                double spacing) {
  const auto rows =
      arrange(sizes, width.value_or(std::numeric_limits<double>::infinity()), spacing);
  double widest = 0;
  // arrange() returns at least one row, so the unsigned subtraction cannot wrap round; no children
  // give a height of 0.
  double height = spacing * double(rows.size() - 1);
  for (const auto& row : rows) {
    widest = std::max(widest, row.width);
    height += row.height;
  }
  // A proposed width is returned as it is, even when an oversized child reaches past it.
  return {width.value_or(widest), height};
}

std::vector<QRectF> FlowLayout::place(const std::vector<QSizeF>& sizes, const QRectF& bounds,
                                      double spacing) {
  std::vector<QRectF> out(sizes.size());
  double y = bounds.top();
  for (const auto& row : arrange(sizes, bounds.width(), spacing)) {
    double x = bounds.left();
    for (int index : row.indices) {
      const QSizeF& s = sizes[size_t(index)];
      // Half the row's spare height goes above the child: one 10 high in a row of 20 sits 5 down.
      out[size_t(index)] = QRectF(QPointF(x, y + (row.height - s.height()) / 2), s);
      x += s.width() + spacing;
    }
    y += row.height + spacing;
  }
  return out;
}

FlowLayout::FlowLayout(double spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (!items_.isEmpty()) delete items_.takeLast();
}

void FlowLayout::addItem(QLayoutItem* item) {
  items_.append(item);
  invalidate();
}

int FlowLayout::count() const {
  return int(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
  // Qt walks a layout by raising the index until it gets null, so an index past the end is a
  // normal call.
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  QLayoutItem* item = items_.takeAt(index);
  invalidate();
  return item;
}

std::vector<QSizeF> FlowLayout::idealSizes(std::vector<QLayoutItem*>* shown) const {
  // Hidden children take no place, as in Qt's own layouts.
  std::vector<QSizeF> sizes;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    sizes.emplace_back(item->sizeHint());
    if (shown) shown->push_back(item);
  }
  return sizes;
}

int FlowLayout::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  const QSizeF size =
      sizeThatFits(idealSizes(nullptr), double(width - m.left() - m.right()), spacing_);
  return int(std::ceil(size.height())) + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const {
  const QMargins m = contentsMargins();
  const QSizeF size = sizeThatFits(idealSizes(nullptr), std::nullopt, spacing_);
  return QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))) +
         QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const {
  // The widest child, which never shrinks, on a row of its own.
  QSize size;
  for (const QSizeF& s : idealSizes(nullptr)) size = size.expandedTo(s.toSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  std::vector<QLayoutItem*> shown;
  // Both lists skip the same hidden items, so index i means the same child in shown, sizes and
  // placed.
  const auto sizes = idealSizes(&shown);
  const QRectF bounds = QRectF(rect.marginsRemoved(contentsMargins()));
  const auto placed = place(sizes, bounds, spacing_);
  for (size_t i = 0; i < shown.size(); ++i) {
    const QPoint corner(qRound(placed[i].x()), qRound(placed[i].y()));
    shown[i]->setGeometry(QRect(corner, sizes[i].toSize()));
  }
}

}  // namespace larkwell
