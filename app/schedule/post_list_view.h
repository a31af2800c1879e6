#pragma once
// The post list: one row per post in a sortable table (content, networks,
// accounts, time, status, publishing method), with the selection bound to the
// model's, the post actions on right click, editing on double click, and the
// filter's empty state when there are no rows.

#include <QAbstractTableModel>
#include <QRectF>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QWidget>

#include <memory>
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
  // Every row anew, for the model's posts (in the order of its list).
  void setPosts(const PostRefs& posts);
  // The rows of the posts a change of the model's posts touches join, leave
  // or change in place, where the list's order puts them. False, changing
  // nothing, when the rows' places cannot be known that way (posts without
  // the store's order, a row not where it should be): set the posts anew.
  bool apply(const PostsChange& change, PostFilter filter);
  const PostRow& row(int index) const { return *rows_[size_t(index)]; }
  int indexOf(const std::string& id) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  // The row of `id` at `key`, or -1.
  int rowAt(const PostListKey& key, const std::string& id) const;
  // The row of a post, its labels shared with the rows that have the same.
  std::unique_ptr<PostRow> makeRow(const PostSummary& post);

  ScheduleContext& context_;
  // Each row in a block of its own: a post joining or leaving near the top of
  // a large list moves pointers, not rows.
  std::vector<std::unique_ptr<PostRow>> rows_;
  // Each row's list key, in the rows' order; valid when keyed_: the rows are
  // in the order of distinct keys.
  std::vector<PostListKey> keys_;
  bool keyed_ = false;
  // The labels the rows share; a few (one for each mix of networks, accounts
  // and methods), kept for the list's life.
  QSet<QString> labels_;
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
  // Shows a change of the model's posts under the filter row by row; false
  // when the list needs its posts set anew (PostTableModel::apply).
  bool apply(const PostsChange& change, PostFilter filter);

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
  // The filter's empty state over an empty list.
  void showEmptyState(bool empty);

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
