#pragma once
// The swipe file: the saved posts that pass four filters (network, format,
// minimum score, tag), as a lazily painted grid of cards in the core's order
// or as a table sorted by its comparators, with the selected post's
// inspector in a column at the trailing side. A card's menu drafts from the
// post, opens the original (web addresses only) or removes it.

#include <QListView>
#include <QMenu>
#include <QTableView>
#include <QWidget>

#include "app/research/research_context.h"
#include "app/research/research_rules.h"

class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace larkwell {

class SwipeCardDelegate;
class SwipeGridModel;
class SwipeInspector;
class SwipeTableModel;

// The grid: columns at least 240 points wide, 14 apart, inset by 18.
class SwipeGrid final : public QListView {
  Q_OBJECT
 public:
  SwipeGrid(SwipeCardDelegate* delegate, QWidget* parent = nullptr);
  int cardWidth() const { return cardWidth_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitColumns();
  SwipeCardDelegate* delegate_;
  int cardWidth_ = 240;
};

class SwipeFileView final : public QWidget {
  Q_OBJECT
 public:
  SwipeFileView(ResearchContext& context, ResearchChrome& chrome, QWidget* parent = nullptr);
  ~SwipeFileView() override;

  const SwipeFilter& filter() const { return filter_; }
  void setFilter(SwipeFilter filter);
  bool asTable() const { return asTable_; }
  void setAsTable(bool table);
  const std::vector<SwipeItem>& filtered() const { return filtered_; }

  SwipeGrid* grid() const { return grid_; }
  QTableView* table() const { return table_; }
  SwipeTableModel* tableModel() const { return tableModel_; }
  QToolButton* filterButton() const { return filterButton_; }
  // The empty state shown, or null.
  QWidget* emptyState() const { return empty_; }
  // The inspector column and the inspector in it (null while the placeholder shows).
  QWidget* inspectorColumn() const { return inspectorColumn_; }
  SwipeInspector* inspector() const { return inspector_; }
  std::unique_ptr<QMenu> swipeMenu(const SwipeItem& swipe);

 private:
  void refresh();
  void refreshSelection();
  void refreshInspector();
  void buildFilterMenu();

  ResearchContext& context_;
  ResearchChrome& chrome_;
  SwipeFilter filter_;
  bool asTable_ = false;
  std::vector<SwipeItem> filtered_;
  QToolButton* filterButton_;
  QMenu* filterMenu_;
  QToolButton* gridButton_;
  QToolButton* tableButton_;
  QToolButton* inspectorButton_;
  QStackedLayout* stack_;
  SwipeCardDelegate* delegate_;
  SwipeGridModel* gridModel_;
  SwipeGrid* grid_;
  SwipeTableModel* tableModel_;
  QTableView* table_;
  QWidget* empty_ = nullptr;
  QWidget* inspectorColumn_;
  QVBoxLayout* inspectorLayout_;
  SwipeInspector* inspector_ = nullptr;
  QWidget* placeholder_ = nullptr;
  bool syncing_ = false;
};

}  // namespace larkwell
