#pragma once
// FlowLayout: places its children left to right at their ideal sizes and wraps
// them into rows, each child centred vertically in its row; rows are
// left-aligned, with no justification. It keeps nothing between passes: every
// pass measures the children again. The arrangement itself is a pure function
// of the children's sizes, so it is tested without a display.

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace larkwell {

class FlowLayout final : public QLayout {
 public:
  struct Row {
    std::vector<int> indices;  // positions of the children in the row, in order
    double width = 0;
    double height = 0;
    bool operator==(const Row&) const = default;
  };

  // The rows of children with the given ideal sizes at width `width`. A child
  // wider than the width stands alone on its row, never shrunk; no children
  // give one empty row.
  static std::vector<Row> arrange(const std::vector<QSizeF>& sizes, double width, double spacing);
  // The size the children take for a proposed width, or on one row when no
  // width is proposed.
  static QSizeF sizeThatFits(const std::vector<QSizeF>& sizes, std::optional<double> width,
                             double spacing);
  // Each child's rectangle when placed in `bounds`, in the children's order.
  static std::vector<QRectF> place(const std::vector<QSizeF>& sizes, const QRectF& bounds,
                                   double spacing);

  explicit FlowLayout(double spacing, QWidget* parent = nullptr);
  ~FlowLayout() override;

  double flowSpacing() const { return spacing_; }

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // The ideal sizes of the shown children, and which items they belong to.
  std::vector<QSizeF> idealSizes(std::vector<QLayoutItem*>* shown) const;

  double spacing_;
  QList<QLayoutItem*> items_;
};

}  // namespace larkwell
