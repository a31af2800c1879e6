/*
 * Builds the notice once, in the constructor, from a rate check: the level picks the title, glyph
 * and tint, while the optional message, suggested time and callbacks decide which other widgets
 * exist. The check is not kept; its level survives as blocked_, which paintEvent reads for the
 * background. A click goes straight to the caller's callback and changes nothing in the notice, so
 * a new verdict takes a new widget.
 */
#include "app/composer/composer_rate_notice.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/composer/composer_state.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/format.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"

namespace larkwell {

const QString ComposerRateNotice::kAnywayHelp =
    QStringLiteral("Keep this time. The post may wait or fail when the limit is reached.");

namespace {

QColor tint(bool blocked, const QPalette& palette) {
  return blocked ? DS::Palette::approval.resolve(palette) : DS::Palette::neutral(palette);
}

}  // namespace

// A level other than blocked takes the milder wording, ok included; showsRateNotice in the
// composer state returns false for ok.
ComposerRateNotice::ComposerRateNotice(const PostRateCheck& check,
                                       std::function<void(Timestamp)> onMove,
                                       std::function<void()> onAnyway, QWidget* parent)
    : QWidget(parent), blocked_(check.level == RateCheckLevel::blocked) {
  setObjectName(QStringLiteral("rate-notice"));
  const QString title = blocked_ ? QStringLiteral("May hit a limit (estimate)")
                                 : QStringLiteral("Close to a limit (estimate)");
  setAccessibleRole(this, QAccessible::Grouping);
  setAccessibleName(title);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);

  QFont headFont = dsMeta();
  headFont.setWeight(QFont::DemiBold);
  auto* headline = new QHBoxLayout();
  headline->setSpacing(6);
  auto* glyph = new GlyphIcon(
      blocked_ ? "hourglass.badge.exclamationmark" : "gauge.with.dots.needle.67percent",
      QFontMetricsF(headFont).height(),
      blocked_ ? ComponentColor(DS::Palette::approval) : ComponentColor(Tone::neutral), this);
  headline->addWidget(glyph);
  auto* head = PlainText::label(title, this);
  head->setFont(headFont);
  // Edits a copy of the label's own palette and sets it back, so the roles other than WindowText
  // keep their colours.
  QPalette headPalette = head->palette();
  headPalette.setColor(QPalette::WindowText, tint(blocked_, headPalette));
  head->setPalette(headPalette);
  headline->addWidget(head);
  headline->addStretch();
  column->addLayout(headline);

  if (check.message) {
    auto* message = PlainText::label(QString::fromStdString(*check.message), this);
    message->setFont(dsCaption());
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette messagePalette = message->palette();
    messagePalette.setColor(QPalette::WindowText, DS::Palette::neutral(messagePalette));
    message->setPalette(messagePalette);
    column->addWidget(message);
  }

  // A button without its callback is not built and its pointer stays null, so users of
  // moveButton() and anywayButton() must check for null.
  if (onMove || (blocked_ && onAnyway)) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    QFont small = font();
    small.setPointSizeF(dsCaption().pointSizeF());
    if (check.suggestedTime && onMove) {
      // Copied out because check is a reference that may be gone when the click comes; the lambda
      // holds the time and the callback by value.
      const Timestamp suggested = *check.suggestedTime;
      move_ = new QPushButton(
          PlainText::title(
              QString::fromUtf8(Composer::kMoveVerb.data(), qsizetype(Composer::kMoveVerb.size())) +
              ' ' + Format::dayTime(suggested)),
          this);
      move_->setObjectName(QStringLiteral("rate-move"));
      // In a QDialog a push button is auto-default, and Enter pressed elsewhere could then trigger
      // the move.
      move_->setAutoDefault(false);
      move_->setFont(small);
      connect(move_, &QPushButton::clicked, this, [onMove, suggested] { onMove(suggested); });
      row->addWidget(move_);
    }
    if (blocked_ && onAnyway) {
      anyway_ = new QPushButton(
          PlainText::title(QString::fromUtf8(Composer::kAnywayTitle.data(),
                                             qsizetype(Composer::kAnywayTitle.size()))),
          this);
      anyway_->setObjectName(QStringLiteral("rate-anyway"));
      anyway_->setAutoDefault(false);
      anyway_->setFont(small);
      anyway_->setToolTip(kAnywayHelp);
      connect(anyway_, &QPushButton::clicked, this, [onAnyway] { onAnyway(); });
      row->addWidget(anyway_);
    }
    row->addStretch();
    column->addLayout(row);
  }
}

void ComposerRateNotice::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = tint(blocked_, palette());
  // The headline uses this same tint at full strength; a tenth of it keeps the text on top
  // readable. Child widgets paint after their parent, so the box stays behind them.
  fill.setAlphaF(0.1f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

}  // namespace larkwell
