/*
 * Stacks a resizable scroll area over a footer in one column without margins, so height changes go
 * to the scroll area and scrolling never moves the footer.
 */
#include "app/ui/pinned_footer_scroll.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace larkwell {

PinnedFooterScroll::PinnedFooterScroll(QWidget* content, QWidget* footer, QWidget* parent)
    : QWidget(parent), content_(content), footer_(footer) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width. With the horizontal bar off, anything wider could
  // not be scrolled to.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The content keeps the area's colour rather than painting its own.
  scroll_->viewport()->setAutoFillBackground(false);
  content_->setAutoFillBackground(false);
  scroll_->setWidget(content_);
  column->addWidget(scroll_, 1);
  column->addWidget(footer_);
}

}  // namespace larkwell
