#pragma once
// The post list: one row per post in a sortable table (content, networks,
// accounts, time, status, publishing method), with the selection bound to the
// model's, the post actions on right click, editing on double click, and the
// filter's empty state when there are no rows.

#include <QAbstractTableModel>
#include <QRectF>
#include <QSortFilterProxyModel>
#include <QWidget>

#include <vector>

#include "app/schedule/schedule_widgets.h"

class QGridLayout;
class QTableView;

namespace larkwell {

// Where the "Content" cell of a post from research draws its text (at most two
// lines) and, 6 points after the end of the text, the "sparkles" mark.
struct ResearchMarked {
  QString shown;
  QRectF text;
  QRectF mark;
};
ResearchMarked layOutResearchMarked(const QString& text, const QFont& font, const QRectF& cell);

class PostTableModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit PostTableModel(ScheduleContext& context, QObject* parent = nullptr);
  void setPosts(const PostRefs& posts);
  const PostRow& row(int index) const { return rows_[size_t(index)]; }
  int indexOf(const std::string& id) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  ScheduleContext& context_;
  std::vector<PostRow> rows_;
};

// Sorts by each column's key (PostRow), the way rowLess orders them.
class PostSortProxy final : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

class PostListView final : public QWidget {
  Q_OBJECT
 public:
  explicit PostListView(ScheduleContext& context, QWidget* parent = nullptr);
  void setPosts(const PostRefs& posts);

  QTableView* table() const { return table_; }
  PostTableModel* rows() const { return model_; }
  QWidget* emptyState() const { return empty_; }
  // The ids the actions of a right click on `row` (a view row) act on.
  std::vector<std::string> menuIds(int row) const;
  // The primary action (double click) on these ids.
  void primaryAction(const std::vector<std::string>& ids);
  // The post id of a view row.
  std::string idAt(int row) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pushSelection();
  void pullSelection();

  ScheduleContext& context_;
  QTableView* table_;
  PostTableModel* model_;
  PostSortProxy* proxy_;
  QGridLayout* grid_;
  QWidget* empty_ = nullptr;
  PostFilter emptyFilter_ = PostFilter::all;
  bool syncing_ = false;
};

}  // namespace larkwell
