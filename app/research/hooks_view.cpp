/*
 * Builds the hook rows and the scrolling column that holds them, and sends what the user does
 * there back to the model. The view keeps only the category titles, not the hooks: at construction
 * and again on each hooksChanged or swipesChanged it empties the column and builds rows from the
 * model's current list. Each row works on its own copy of a hook, so after a change it is
 * replaced, not updated. Removal goes through ResearchActions, and the prompt button through the
 * context.
 */
#include "app/research/hooks_view.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/research/research_actions.h"
#include "app/research/research_rules.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/format.h"
#include "app/ui/tokens.h"

namespace larkwell {

using ResearchUi::label;
using ResearchUi::q;

HookRow::HookRow(ResearchContext& context, const Hook& hook, QWidget* parent)
    : MenuRow(parent), context_(context), hook_(hook) {
  setObjectName(QStringLiteral("hooks.row"));
  setAccessibleName(q(hook.templateText));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 4, 8, 4);
  row->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  QLabel* text = label(q(hook.templateText), QFont(), TextLevel::primary, this);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  texts->addWidget(text);
  meta_ << sourcePostsText(hook.sourceSwipeIds.size()) << timesUsedText(hook.timesUsed);
  // The score is computed from the saved posts as they are now, through a lookup by id in the
  // model. Without a median no score text is added, and the row then has two meta texts, not
  // three.
  const auto median =
      medianOutlier(hook, [&context](const std::string& id) { return context.model.swipe(id); });
  if (median) meta_ << QStringLiteral("sources median ") + Format::outlier(median);
  auto* meta = new QHBoxLayout;
  meta->setSpacing(10);
  for (const QString& part : meta_)
    meta->addWidget(label(part, dsCaption(), TextLevel::secondary, this));
  meta->addStretch(1);
  texts->addLayout(meta);
  setAccessibleDescription(meta_.join(QStringLiteral(", ")));
  row->addLayout(texts, 1);
  auto* variants = new QPushButton(QStringLiteral("Write 5 Variants"), this);
  variants->setToolTip(QStringLiteral(
      "Copies a prompt for your agent; its ideas appear in Ideas for you to triage"));
  connect(variants, &QPushButton::clicked, this, [this] {
    context_.copyPrompt(ResearchPrompts::hookVariants(hook_), ResearchPrompts::copiedHookToast);
  });
  row->addWidget(variants, 0, Qt::AlignTop);
}

std::unique_ptr<QMenu> HookRow::menu() {
  auto out = std::make_unique<QMenu>();
  AppModel& model = context_.model;
  const std::string id = hook_.id;
  // The action captures the model and a copy of the id, not the row, so it still works if the row
  // is replaced while the menu is open.
  out->addAction(QStringLiteral("Remove Hook"),
                 [&model, id] { ResearchActions::removeHook(model, id); });
  return out;
}

HooksView::HooksView(ResearchContext& context, ResearchChrome&, QWidget* parent)
    : QScrollArea(parent), context_(context) {
  setObjectName(QStringLiteral("hooks"));
  setAccessibleName(QStringLiteral("Hooks"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget(this);
  column_ = new QVBoxLayout(inner);
  column_->setContentsMargins(16, 12, 16, 16);
  column_->setSpacing(4);
  setWidget(inner);
  // Swipes matter too, since the median on each row comes from the saved posts and would go stale
  // without this signal.
  for (auto signal : {&AppModelSignals::hooksChanged, &AppModelSignals::swipesChanged})
    connect(&context.signals, signal, this, &HooksView::rebuild);
  rebuild();
}

std::vector<HookRow*> HooksView::rows() const {
  std::vector<HookRow*> out;
  for (auto* row : widget()->findChildren<HookRow*>()) out.push_back(row);
  return out;
}

void HooksView::rebuild() {
  ResearchUi::clear(column_);
  categories_.clear();
  const auto& hooks = context_.model.hooks();
  if (hooks.empty()) {
    AppModel& model = context_.model;
    column_->addWidget(new EmptyState(
        QStringLiteral("No hooks yet"), "text.quote",
        QStringLiteral(
            "Save a hook from any post in the swipe file, or let your agent extract them."),
        QStringLiteral("Open the Swipe File"),
        [&model] { model.setSidebarSelection(SidebarItem::research(ResearchSection::swipes)); },
        widget()));
    return;
  }
  for (const HookGroup& group : hookGroups(hooks)) {
    categories_ << q(group.category);
    column_->addSpacing(8);
    column_->addWidget(label(q(group.category), dsSection(), TextLevel::secondary, widget()));
    for (const Hook& hook : group.hooks) column_->addWidget(new HookRow(context_, hook, widget()));
  }
  // Takes the spare height, so a short list stays at the top rather than spreading out.
  column_->addStretch(1);
}

}  // namespace larkwell
