/*
 * Builds the plan page, a header with the plan's facts followed by its items week by week, from
 * the plan the model holds. Construction and planChanged both lead to rebuild, which empties the
 * column and either shows the empty state or adds the header, the week titles and one PlanItemRow
 * an item. Grouping, progress and wording come from helper functions, so this code mainly lays
 * them out. A row's menu changes the model through ResearchActions and never the row itself.
 */
#include "app/research/plan_view.h"

#include <QContextMenuEvent>
#include <QFont>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/research/research_actions.h"
#include "app/research/research_rules.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/format.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"

namespace larkwell {

using ResearchUi::label;
using ResearchUi::q;

namespace {

// A caption with a glyph in front, one accessible text.
QWidget* glyphLabel(const char* glyph, const QString& text, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(new GlyphIcon(glyph, 12, Tone::neutral, box));
  row->addWidget(label(text, dsCaption(), TextLevel::secondary, box));
  return box;
}

// The status word's colour: the standard orange and green for drafted and
// published, the secondary text colour for an idea and, fainter still, for a
// skipped item.
QColor planStatusColor(PlanItemStatus status, const QPalette& palette) {
  switch (status) {
    case PlanItemStatus::drafted:
      return QColor(255, 149, 0);
    case PlanItemStatus::done:
      return QColor(52, 199, 89);
    // Scales the alpha the palette's colour has rather than setting a fixed one: a secondary
    // colour with alpha 0.5 would come out at 0.3.
    case PlanItemStatus::skipped: {
      QColor faint = DS::Text::secondary(palette);
      faint.setAlphaF(faint.alphaF() * 0.6f);
      return faint;
    }
    case PlanItemStatus::planned:
      break;
  }
  return DS::Text::secondary(palette);
}

}  // namespace

// ---- Row ----

PlanItemRow::PlanItemRow(ResearchContext& context, PlanItem item, QWidget* parent)
    : MenuRow(parent), context_(context), item_(std::move(item)) {
  setObjectName(QStringLiteral("plan.item"));
  // The parameter has been moved from by now, so the body must read item_ and not item.
  setAccessibleName(q(item_.idea));
  setAccessibleDescription(planStatusWord(item_.status));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 2, 8, 2);
  row->setSpacing(12);
  row->addWidget(new NetworkBadge(item_.network, 20, this), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  const bool skipped = item_.status == PlanItemStatus::skipped;
  QLabel* idea =
      label(q(item_.idea), QFont(), skipped ? TextLevel::secondary : TextLevel::primary, this);
  idea->setWordWrap(true);
  idea->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (skipped) {
    // Starts from the label's own font, so the line through the text is the one thing that
    // changes.
    QFont struck = idea->font();
    struck.setStrikeOut(true);
    idea->setFont(struck);
  }
  texts->addWidget(idea);
  auto* caption = new QHBoxLayout;
  caption->setSpacing(8);
  caption->addWidget(label(Format::dayTime(item_.date), dsCaption(), TextLevel::secondary, this));
  caption->addWidget(label(q(item_.theme), dsCaption(), TextLevel::secondary, this));
  if (item_.format)
    caption->addWidget(label(formatLabel(*item_.format), dsCaption(), TextLevel::secondary, this));
  if (planItemFromResearch(item_))
    caption->addWidget(glyphLabel("sparkles", QStringLiteral("From research"), this));
  caption->addStretch(1);
  texts->addLayout(caption);
  if (item_.note) {
    QLabel* note = label(q(*item_.note), dsCaption(), TextLevel::tertiary, this);
    note->setWordWrap(true);
    texts->addWidget(note);
  }
  row->addLayout(texts, 1);
  QLabel* status = label(planStatusWord(item_.status), dsCaptionStrong(), TextLevel::primary, this);
  status->setObjectName(QStringLiteral("plan.status"));
  // The label has to exist before it is coloured, as the shades for planned and skipped items are
  // derived from its own palette.
  ResearchUi::setTextColor(status, planStatusColor(item_.status, status->palette()));
  row->addWidget(status, 0, Qt::AlignTop);
}

std::unique_ptr<QMenu> PlanItemRow::menu() {
  auto out = std::make_unique<QMenu>();
  AppModel& model = context_.model;
  // The actions hold a copy of the item and a reference to the model, not the row, so they still
  // work once a rebuild has replaced the row. The entries depend on the item: a drafted one with a
  // post gets Show Draft in Schedule and Skip, a skipped one gets Restore, and a done one without
  // a post gives an empty menu.
  const PlanItem item = item_;
  if (item.draftPostId) {
    out->addAction(QStringLiteral("Show Draft in Schedule"), [&model, item] {
      model.setSidebarSelection(SidebarItem::schedule(PostFilter::all));
      model.setSelectedPostIds({*item.draftPostId});
    });
  }
  if (item.status == PlanItemStatus::skipped) {
    out->addAction(QStringLiteral("Restore"), [&model, item] {
      // The status to go back to is worked out from the item, since skipped alone doesn't say what
      // it was before.
      ResearchActions::setPlanItemStatus(model, item.id, restoredStatus(item));
    });
  } else if (item.status != PlanItemStatus::done) {
    out->addAction(QStringLiteral("Skip"), [&model, item] {
      ResearchActions::setPlanItemStatus(model, item.id, PlanItemStatus::skipped);
    });
  }
  return out;
}

// ---- View ----

PlanView::PlanView(ResearchContext& context, ResearchChrome&, QWidget* parent)
    : QScrollArea(parent), context_(context) {
  setObjectName(QStringLiteral("plan"));
  setAccessibleName(QStringLiteral("Plan"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget(this);
  column_ = new QVBoxLayout(inner);
  column_->setContentsMargins(16, 12, 16, 16);
  column_->setSpacing(6);
  setWidget(inner);
  // The rows and the header show nothing but plan data, so this is the one signal the view needs.
  connect(&context.signals, &AppModelSignals::planChanged, this, &PlanView::rebuild);
  rebuild();
}

std::vector<PlanItemRow*> PlanView::rows() const {
  std::vector<PlanItemRow*> out;
  for (auto* row : widget()->findChildren<PlanItemRow*>()) out.push_back(row);
  return out;
}

QWidget* PlanView::header(const MarketingPlan& plan) {
  // Everything is put into one box, so the header is a single item of the column and its parts are
  // deleted with it.
  auto* box = new QWidget(widget());
  box->setObjectName(QStringLiteral("plan.header"));
  auto* lines = new QVBoxLayout(box);
  lines->setContentsMargins(0, 4, 0, 4);
  lines->setSpacing(8);
  lines->addWidget(label(q(plan.title), dsTitle(), TextLevel::primary, box));
  QLabel* goal = label(q(plan.goal), dsMeta(), TextLevel::secondary, box);
  goal->setWordWrap(true);
  lines->addWidget(goal);
  auto* facts = new QHBoxLayout;
  facts->setSpacing(12);
  facts->addWidget(glyphLabel("calendar", planDateRange(plan), box));
  // The icon font has no checklist; a checked circle says the same.
  facts->addWidget(glyphLabel("checkmark.circle", planProgress(plan), box));
  facts->addStretch(1);
  lines->addLayout(facts);
  if (!plan.themes.empty())
    lines->addWidget(label(themesLine(plan), dsCaption(), TextLevel::primary, box));
  auto* cadence = new QHBoxLayout;
  cadence->setSpacing(12);
  for (const PlanCadence& c : plan.cadence) {
    auto* item = new QHBoxLayout;
    item->setSpacing(4);
    item->addWidget(new NetworkBadge(c.network, 14, box));
    item->addWidget(label(cadenceText(c.postsPerWeek), dsCaption(), TextLevel::primary, box));
    cadence->addLayout(item);
  }
  // Pushes the button to the right edge; with no cadence entries it stands there alone.
  cadence->addStretch(1);
  auto* next = new QPushButton(QStringLiteral("Copy Next-Week Prompt"), box);
  next->setToolTip(QStringLiteral(
      "Copies a prompt for your agent to draft the plan's next 7 days and review last week"));
  connect(next, &QPushButton::clicked, this, [this] {
    context_.copyPrompt(ResearchPrompts::nextWeek, ResearchPrompts::copiedNextWeekToast);
  });
  cadence->addWidget(next);
  lines->addLayout(cadence);
  return box;
}

void PlanView::rebuild() {
  ResearchUi::clear(column_);
  // The titles are cleared along with the column, before the check for a plan, so without a plan
  // the list is empty and not left over from the last one.
  weekTitles_.clear();
  const auto& plan = context_.model.plan();
  if (!plan) {
    column_->addWidget(new EmptyState(
        QStringLiteral("No plan yet"), "list.bullet.clipboard",
        QStringLiteral("Ask your agent to plan the next few weeks. It reads your marketing "
                       "profile and research, and the plan lands here."),
        QStringLiteral("Copy the Plan Prompt"),
        [this] { context_.copyPrompt(ResearchPrompts::plan, ResearchPrompts::copiedToast); },
        widget()));
    return;
  }
  column_->addWidget(header(*plan));
  for (const PlanWeek& week : planWeeks(*plan)) {
    weekTitles_ << week.title;
    QLabel* title = label(week.title, dsSection(), TextLevel::secondary, widget());
    title->setAccessibleName(week.title);
    column_->addSpacing(8);
    column_->addWidget(title);
    // Each row gets its own copy of the item, so it doesn't depend on the week, which is gone
    // after the loop.
    for (const PlanItem& item : week.items)
      column_->addWidget(new PlanItemRow(context_, item, widget()));
  }
  // Keeps a short plan at the top of the page: spare height goes here and not between the rows.
  column_->addStretch(1);
}

}  // namespace larkwell
