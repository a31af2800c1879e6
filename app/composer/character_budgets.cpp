/*
 * Draws the budget row: BudgetItem paints one network's mark, ring and figure from a Budget fixed
 * at construction, and CharacterBudgets decides when such items are made. setTargets compares in
 * two steps, first the targets and the locale, then the budgets counted from them, and replaces
 * the items only when the second step differs too. An item is never updated in place, so a pointer
 * taken from items() dangles after a rebuild. The hint shares the items' flow layout and shows
 * while there are none.
 */
#include "app/composer/character_budgets.h"

#include <QLabel>
#include <QPainter>

#include <unicode/locid.h>

#include <cmath>

#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/flow_layout.h"
#include "app/ui/painting.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"
#include "telemetry/capture_sources.h"

namespace larkwell {

namespace {

// sizeHint and paintEvent both add up these sizes, so a change here moves both: the figure starts
// at 14 + 5 + 13 + 5 = 37.
constexpr double kBudgetBadge = 14;
constexpr double kBudgetRing = 13;
constexpr double kBudgetRingWidth = 2.5;
constexpr double kBudgetGap = 5;

}  // namespace

BudgetItem::BudgetItem(Composer::Budget budget, QWidget* parent)
    : QWidget(parent), budget_(std::move(budget)) {
  setObjectName(QStringLiteral("composer-budget"));
  setAccessibleRole(this, QAccessible::StaticText);
  setAccessibleName(budget_.spokenLabel);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  telvar::replayDraws(*this, true, false);
}

QFont BudgetItem::figureFont() const {
  return budget_.over ? dsCaptionStrong() : dsCaption();
}

QColor BudgetItem::ringColor() const {
  switch (budget_.tone) {
    case Composer::BudgetTone::failed:
      return DS::Palette::failed.resolve(palette());
    case Composer::BudgetTone::approval:
      return DS::Palette::approval.resolve(palette());
    case Composer::BudgetTone::accent:
      break;
  }
  return palette().color(QPalette::Highlight);
}

// The width repeats the sum that places the figure in paintEvent, with the same font, and is
// rounded up so a fraction of a pixel does not cut the last digit.
QSize BudgetItem::sizeHint() const {
  const QFontMetricsF metrics(figureFont());
  const double width = kBudgetBadge + kBudgetGap + kBudgetRing + kBudgetGap +
                       tabularWidth(figureFont(), budget_.figure);
  return {int(std::ceil(width)), int(std::ceil(std::max(kBudgetBadge, metrics.height())))};
}

void BudgetItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double middle = height() / 2.0;
  NetworkMark::paintMark(painter, budget_.network, QPointF(0, middle - kBudgetBadge / 2),
                         kBudgetBadge, false, palette());

  // A faint full circle, and over it the used share from the top, clockwise.
  const QRectF ring(kBudgetBadge + kBudgetGap + kBudgetRingWidth / 2,
                    middle - kBudgetRing / 2 + kBudgetRingWidth / 2, kBudgetRing - kBudgetRingWidth,
                    kBudgetRing - kBudgetRingWidth);
  QColor track = palette().color(QPalette::WindowText);
  track.setAlphaF(0.12f);
  painter.setPen(QPen(track, kBudgetRingWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(ring);
  // At zero only the track is drawn. At 0.5 the sweep is -(0.5 * 360 * 16) = -2880, which ends at
  // six o'clock; at 1 it is a full turn.
  if (budget_.fraction > 0) {
    painter.setPen(QPen(ringColor(), kBudgetRingWidth, Qt::SolidLine, Qt::RoundCap));
    // Qt's angles are sixteenths of a degree, counter-clockwise from three
    // o'clock: start at twelve and sweep negative.
    painter.drawArc(ring, 90 * 16, -int(std::lround(budget_.fraction * 360 * 16)));
  }

  const QFont font = figureFont();
  const QFontMetricsF metrics(font);
  const QColor color =
      budget_.over ? DS::Palette::failed.resolve(palette()) : DS::Palette::neutral(palette());
  // Centres the text's ascent and descent on the middle: with an ascent of 10 and a descent of 4
  // the baseline lies 3 below it, leaving 7 on either side.
  const double baseline = middle + (metrics.ascent() - metrics.descent()) / 2;
  painter.setPen(color);
  paintTabularText(painter, QPointF(kBudgetBadge + kBudgetGap + kBudgetRing + kBudgetGap, baseline),
                   font, budget_.figure);
}

CharacterBudgets::CharacterBudgets(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("composer-budgets"));
  // The items wrap onto more rows where the editor's column is narrower than
  // their figures (a long text's excess is many digits), never widening it.
  row_ = new FlowLayout(12, this);
  row_->setContentsMargins(0, 0, 0, 0);
  hint_ = PlainText::label(
      QString::fromUtf8(Composer::kBudgetsHint.data(), qsizetype(Composer::kBudgetsHint.size())),
      this);
  hint_->setFont(dsCaption());
  QPalette secondary = hint_->palette();
  secondary.setColor(QPalette::WindowText, DS::Palette::neutral(secondary));
  hint_->setPalette(secondary);
  row_->addWidget(hint_);
}

void CharacterBudgets::setTargets(std::vector<std::pair<Network, std::string>> targets) {
  std::string locale = icu::Locale::getDefault().getName();
  // shown_ keeps a first call from being skipped here, whatever it brings.
  if (shown_ && targets == targets_ && locale == locale_) return;
  // Counted before the move below, which would leave no targets to count.
  std::vector<Composer::Budget> budgets = Composer::budgets(targets);
  targets_ = std::move(targets);
  locale_ = std::move(locale);
  // Text can change while the budget stays equal, as from "cat" to "dog". targets_ is already
  // updated by then, so the next call compares with the latest text.
  if (shown_ && budgets == budgets_) return;
  shown_ = true;
  budgets_ = std::move(budgets);
  // The items are children of this widget, so old ones not deleted here would stay on it beside
  // the new ones.
  for (BudgetItem* item : items_) {
    row_->removeWidget(item);
    delete item;
  }
  items_.clear();
  hint_->setVisible(budgets_.empty());
  for (const Composer::Budget& budget : budgets_) {
    auto* item = new BudgetItem(budget, this);
    row_->addWidget(item);
    items_.push_back(item);
  }
}

}  // namespace larkwell
