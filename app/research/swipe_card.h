#pragma once
// A saved post drawn as a card: who posted and the outlier score, the text
// (five lines, or three compact), and the counts, format and age (the
// compact card leaves out replies and the age). One painter serves the swipe
// file's grid delegate and the findings' evidence buttons. The one-block
// excerpt shown where a post came from a saved post is the design system's
// (app/ui/swipe_excerpt.h).

#include <QAbstractButton>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

#include "core/contract/research.h"

namespace larkwell {

namespace SwipeCardStyle {
inline constexpr int kMinHeight = 150;
inline constexpr int kCompactMinHeight = 96;
inline constexpr int kInset = 10;
// The footer's elements in order: figures as "eye 1.2K", then the format
// and (full form only) the age.
QStringList footerTexts(const SwipeItem& swipe, bool compact, Timestamp now);
// What assistive technology reads for a card.
QString accessibleText(const SwipeItem& swipe);
// The network's badge as a picture, for table cells.
QPixmap networkPixmap(Network network, int size);
// Paints the whole card into `rect`.
void paint(QPainter& painter, const QRectF& rect, const SwipeItem& swipe, bool selected,
           bool compact, Timestamp now, const QPalette& palette);
}  // namespace SwipeCardStyle

// The compact card as a borderless button (a finding's evidence).
class SwipeCardButton final : public QAbstractButton {
  Q_OBJECT
 public:
  SwipeCardButton(SwipeItem swipe, Timestamp now, QWidget* parent = nullptr);
  const SwipeItem& swipe() const { return swipe_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SwipeItem swipe_;
  Timestamp now_;
};

// The grid's delegate: cards as wide as the view's columns, 150 points high.
// The model gives the swipe (kSwipeRole) and whether it is selected
// (kSelectedRole).
class SwipeCardDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kSwipeRole = Qt::UserRole + 1;
  static constexpr int kSelectedRole = Qt::UserRole + 2;

  SwipeCardDelegate(std::function<Timestamp()> now, QObject* parent = nullptr);
  void setCardWidth(int width) { width_ = width; }
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  std::function<Timestamp()> now_;
  int width_ = 240;
};

}  // namespace larkwell

Q_DECLARE_METATYPE(larkwell::SwipeItem)
