/*
 * Keeps the whole text in full_ and gives QLabel only the cut that fits, redone when the text or
 * the size changes. The size hints measure full_, because a width taken from the cut text would
 * keep a once narrowed label narrow.
 */
#include "app/ui/elided_label.h"

#include <QResizeEvent>

#include <algorithm>

namespace larkwell {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text) {
  // One line: breaks and tabs read as spaces.
  const QString flat = text.simplified();
  if (flat == full_) return;
  full_ = flat;
  setAccessibleName(full_);
  elide();
  updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  const int width = fontMetrics().horizontalAdvance(full_) + m.left() + m.right();
  return {std::min(width, maximumWidth()), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  const int room = fontMetrics().horizontalAdvance(QStringLiteral("Mmm\u2026"));
  const int width = std::min(fontMetrics().horizontalAdvance(full_), room);
  return {width + m.left() + m.right(), QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::elide() {
  const int width = std::max(1, contentsRect().width());
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, width);
  // Setting a text makes QLabel ask for a new layout, which can lead back here through
  // resizeEvent(); skipping an equal text ends that round.
  if (shown != text()) setText(shown);
}

}  // namespace larkwell
