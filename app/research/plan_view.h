#pragma once
// The marketing plan: its header (title, goal, dates, progress, themes,
// cadence and the next-week prompt) over one section a week of planned
// items; each item's menu shows its draft, skips it or restores it. Without a
// plan, the empty state offers the planning prompt.

#include <QMenu>
#include <QScrollArea>

#include "app/research/research_context.h"

class QVBoxLayout;

namespace larkwell {

class PlanItemRow final : public ResearchUi::MenuRow {
  Q_OBJECT
 public:
  PlanItemRow(ResearchContext& context, PlanItem item, QWidget* parent = nullptr);
  const PlanItem& item() const { return item_; }
  // The context menu's entries, built fresh (tests read them).
  std::unique_ptr<QMenu> menu() override;

 private:
  ResearchContext& context_;
  PlanItem item_;
};

class PlanView final : public QScrollArea {
  Q_OBJECT
 public:
  PlanView(ResearchContext& context, ResearchChrome& chrome, QWidget* parent = nullptr);
  std::vector<PlanItemRow*> rows() const;
  // The week titles shown, in order.
  QStringList weekTitles() const { return weekTitles_; }

 private:
  void rebuild();
  QWidget* header(const MarketingPlan& plan);

  ResearchContext& context_;
  QVBoxLayout* column_;
  QStringList weekTitles_;
};

}  // namespace larkwell
