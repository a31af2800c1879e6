#pragma once
// The hooks: one section a category (in code-point order), each hook with
// its template, how many saved posts it came from, how often it was used and
// the median score of its sources; a button copies the prompt for five
// variants, the row's menu removes the hook. Without hooks, the empty state
// points to the swipe file.

#include <QMenu>
#include <QScrollArea>

#include "app/research/research_context.h"

class QVBoxLayout;

namespace larkwell {

class HookRow final : public ResearchUi::MenuRow {
  Q_OBJECT
 public:
  HookRow(ResearchContext& context, const Hook& hook, QWidget* parent = nullptr);
  const Hook& hook() const { return hook_; }
  // The meta line's texts, in order.
  QStringList metaTexts() const { return meta_; }
  std::unique_ptr<QMenu> menu() override;

 private:
  ResearchContext& context_;
  Hook hook_;
  QStringList meta_;
};

class HooksView final : public QScrollArea {
  Q_OBJECT
 public:
  HooksView(ResearchContext& context, ResearchChrome& chrome, QWidget* parent = nullptr);
  QStringList categories() const { return categories_; }
  std::vector<HookRow*> rows() const;

 private:
  void rebuild();

  ResearchContext& context_;
  QVBoxLayout* column_;
  QStringList categories_;
};

}  // namespace larkwell
