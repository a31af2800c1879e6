/*
 * Works out a RateNoticeLook once, in the initializer list, from the verdict, the two button names
 * and whether each action is set. The constructor then makes a widget for each part the look
 * holds: the headline, the message, the row of buttons. The look is kept because paintEvent reads
 * its blocked flag again at each repaint to choose the tint. Nothing replaces it later, so a new
 * verdict needs a new widget.
 */
#include "app/inspector/rate_notice.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/inspector/inspector_style.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"

namespace larkwell {

RateNotice::RateNotice(const PostRateCheck& check, const QString& moveVerb,
                       const QString& anywayTitle, std::function<void(Timestamp)> onMove,
                       std::function<void()> onAnyway, QWidget* parent)
    : QWidget(parent),
      look_(RateNoticeText::look(check, moveVerb, anywayTitle, bool(onMove), bool(onAnyway))) {
  setObjectName(QStringLiteral("rate-notice"));
  setAccessibleRole(this, QAccessible::Grouping);
  setAccessibleName(look_.title);
  const TextRole tint = look_.blocked ? TextRole::approval : TextRole::secondary;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);

  const QFont headFont = InspectorStyle::weighted(dsMeta(), QFont::DemiBold);
  auto* headline = new QHBoxLayout();
  headline->setSpacing(6);
  headline->addWidget(new GlyphIcon(
      look_.glyph, QFontMetricsF(headFont).height(),
      look_.blocked ? ComponentColor(DS::Palette::approval) : ComponentColor(Tone::neutral), this));
  headline->addWidget(InspectorStyle::label(look_.title, headFont, tint, this));
  headline->addStretch();
  column->addLayout(headline);

  if (look_.message) {
    auto* message =
        InspectorStyle::label(*look_.message, dsCaption(), TextRole::secondary, this, true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(message);
  }

  if (look_.row) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    if (look_.moveTitle) {
      move_ = new QPushButton(PlainText::title(*look_.moveTitle), this);
      move_->setObjectName(QStringLiteral("rate-move"));
      // Copied now, because `check` is only a reference and may be gone by the time of the click.
      const Timestamp suggested = *check.suggestedTime;
      connect(move_, &QPushButton::clicked, this, [onMove, suggested] { onMove(suggested); });
      row->addWidget(move_);
    }
    if (look_.anywayTitle) {
      anyway_ = new QPushButton(PlainText::title(*look_.anywayTitle), this);
      anyway_->setObjectName(QStringLiteral("rate-anyway"));
      anyway_->setToolTip(RateNoticeText::kAnywayHelp);
      connect(anyway_, &QPushButton::clicked, this, [onAnyway] { onAnyway(); });
      row->addWidget(anyway_);
    }
    // A button the look left out is still null here.
    for (auto* button : {move_, anyway_}) {
      if (!button) continue;
      QFont small = button->font();
      // A font sized in pixels reports a point size of -1, which setPointSizeF does not accept; in
      // that case the button's own point size is used.
      small.setPointSizeF(dsCaption().pointSizeF() > 0 ? dsCaption().pointSizeF()
                                                       : small.pointSizeF());
      button->setFont(small);
    }
    row->addStretch();
    column->addLayout(row);
  }
}

void RateNotice::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Resolved against the palette at each paint, so the tint follows a change of appearance without
  // a stored color.
  QColor fill = look_.blocked ? DS::Palette::approval.resolve(palette())
                              : InspectorStyle::color(TextRole::secondary, palette());
  // One tenth opacity keeps the text readable over its own tint; the child widgets are painted
  // after this box, on top of it.
  fill.setAlphaF(0.1f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

}  // namespace larkwell
