#pragma once
// The post list: one row per post in a sortable table (content, networks,
// accounts, time, status, publishing method), with the selection bound to the
// model's, the post actions on right click, editing on double click, and the
// filter's empty state when there are no rows.

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QItemSelection>
#include <QRectF>
#include <QWidget>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "app/schedule/schedule_widgets.h"

class QGridLayout;
class QTableView;
class QTimer;

namespace larkwell {

class WorkerPool;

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
  // A row's post: the model's own, never a copy. The model tells the list of
  // every change before anything reads a row again, so it stays valid while
  // the list is fed the model's changes (setPosts or apply).
  const PostSummary& post(int index) const { return *rows_[size_t(index)].post(); }
  const PostRowLabels& labels(int index) const;
  // The row as the list's rules make it (a copy).
  PostRow row(int index) const;
  int indexOf(const std::string& id) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Every role a cell is asked for at once (as a delegate asks when it draws
  // the cell), the row and its labels looked up once.
  void multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 Q_SIGNALS:
  // Rows that changed in one change of the model's posts, before each is
  // announced by dataChanged: every one of them already reads as it now
  // stands, so a sort places them together.
  void rowsChangedTogether(const std::vector<int>& rows);

 private:
  // 8 bytes a row (a deque holds 64 of them in a block where it would hold
  // 32 of a pointer pair): a library's posts are held once, by the model, and
  // its labels once by the list. The post's address takes the low 48 bits, as
  // every user-space address does on the 64-bit systems the application runs
  // on, and the place of the row's labels in shared_ (or kOwnLabels) the top
  // 16.
  class Row {
   public:
    Row(const PostSummary* post, uint16_t labels);
    const PostSummary* post() const {
      return reinterpret_cast<const PostSummary*>(bits_ & kAddressMask);
    }
    uint16_t labels() const { return uint16_t(bits_ >> kAddressBits); }
    bool operator==(const Row&) const = default;

   private:
    static constexpr int kAddressBits = 48;
    static constexpr uint64_t kAddressMask = (uint64_t(1) << kAddressBits) - 1;
    uint64_t bits_;
  };
  static constexpr uint16_t kOwnLabels = UINT16_MAX;
  struct LabelsLess {
    bool operator()(const PostRowLabels& a, const PostRowLabels& b) const;
  };

  // The row at `key`, or -1.
  int rowAt(const PostListKey& key) const;
  // The first row whose key is not below `key`.
  size_t placeOf(const PostListKey& key) const;
  // The row of a post, its labels shared with the rows that have the same.
  Row makeRow(const PostSummary& post);

  ScheduleContext& context_;
  // A deque: a post joins near the front (the soonest) or the back (the
  // untimed) of the model's order, and there moves few rows rather than
  // every row after it.
  std::deque<Row> rows_;
  // The rows are the model's posts in the order of their distinct list keys
  // (AppModel::listKeyOf), so a post's row is found by its key.
  bool keyed_ = false;
  // The generation of the model's posts the rows show; rows over the same
  // posts of a later one may show posts that changed in place.
  uint64_t generation_ = 0;
  // The posts themselves when they were handed over as whole posts rather
  // than the model's.
  std::shared_ptr<const std::vector<PostSummary>> held_;
  // The labels the rows share; a few (one for each mix of networks, accounts
  // and methods), kept for the list's life, each at its place in shared_. A
  // map's items stay in place.
  std::map<PostRowLabels, uint16_t, LabelsLess> labels_;
  std::vector<const PostRowLabels*> shared_;
  // The labels of posts made once kOwnLabels mixes were shared (a library of
  // more mixes than that), by post, as they were when the row was made.
  std::unordered_map<const PostSummary*, PostRowLabels> own_;
};

// The table's rows in the order of the sorted column: a permutation of the
// source's rows, held as two orders of the same rows (the source's and the
// sort's), so that a row joining, leaving or moving costs O(log n) in a list
// of any size. A sort of every row (a click on a header, a new set of posts)
// makes each row's key for the column once and sorts the keys; a row that
// joins or changes alone is placed by comparing its key made afresh, and rows
// that change together are placed once all of them are known. Ties keep the
// source's order, in either direction. The texts' order is kept with the rows
// (a rank each) after a sort by the content, so a later sort by it remakes the
// collation keys only of rows that joined or changed since. While the sort's
// order is the source's own (the time, in which the model keeps its posts)
// and no text is ranked, the proxy holds no orders at all: a row is its
// source's row, and the orders are made only once a row would leave that
// order.
class PostSortProxy final : public QAbstractProxyModel {
  Q_OBJECT
 public:
  explicit PostSortProxy(QObject* parent = nullptr);
  ~PostSortProxy() override;
  // Takes a PostTableModel.
  void setSourceModel(QAbstractItemModel* source) override;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QModelIndex mapToSource(const QModelIndex& proxy) const override;
  QModelIndex mapFromSource(const QModelIndex& source) const override;
  // The source's roles of the cell, mapped once for all of them.
  void multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const override;
  QItemSelection mapSelectionToSource(const QItemSelection& selection) const override;
  QItemSelection mapSelectionFromSource(const QItemSelection& selection) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // The pause after the last sort of many rows before the heap's free pages
  // go back.
  static constexpr std::chrono::milliseconds kTrimPause{1000};

  int sortColumn() const { return column_; }
  Qt::SortOrder sortOrder() const { return order_; }

  // The proxy's two orders of the rows (defined with the proxy).
  class Orders;

 private:
  const PostTableModel& rows() const;
  // The source row at proxy row `row`, and the proxy row of source row
  // `source` (-1 while it is not placed).
  int sourceRow(int row) const;
  int proxyRow(int source) const;
  // Whether source row `a` goes before source row `b` by the sort.
  bool before(int a, int b) const;
  // The source rows in the sort's order, each row's key made once.
  std::vector<int> sorted();
  std::vector<int> sortedByContent();
  // The place among the placed rows where source row `source` goes.
  size_t placeFor(int source) const;
  // Whether the row at proxy row `at` is in order with its neighbours.
  bool inPlace(size_t at) const;
  // The sort's order anew from `order` (source rows).
  void arrange(const std::vector<int>& order);
  // The two orders, made for `rows` rows in the source's order, unless they
  // are held already.
  void holdOrders(size_t rows);
  // The rank of source row `source`'s text, or kUnranked.
  uint32_t textRank(int source) const;
  // Runs `move` inside one layout change, each persistent index carried
  // with its row.
  void rearrange(const std::function<void()>& move);
  void forgetMapped() const;
  // After a sort of every row: the heap's free pages go back soon.
  void sortedWhole();

  void rowsInserted(int first, int last);
  void rowsAboutToBeRemoved(int first, int last);
  void rowsRemoved(int first, int last);
  void rowsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles);
  void rowsChangedTogether(const std::vector<int>& rows);
  void resetFromSource();

  // None while the rows are in the source's order (see above).
  std::unique_ptr<Orders> orders_;
  // With no orders: the source's rows that joined while the views hear that
  // they are about to (the proxy's rows are the source's others).
  struct Joining {
    int first = 0;
    int count = 0;
  };
  Joining joining_;
  int column_ = -1;
  Qt::SortOrder order_ = Qt::AscendingOrder;
  std::vector<QMetaObject::Connection> connections_;
  // The last proxy rows read and their source rows: a paint reads each row
  // many times.
  struct Mapped {
    int row = -1;
    int source = -1;
  };
  mutable std::array<Mapped, 256> mapped_;
  // Makes the keys and sorts the parts of a large sort side by side; its
  // threads leave soon after.
  std::unique_ptr<WorkerPool> workers_;
  QTimer* trim_ = nullptr;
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
  // The narrowest a column may be (the table scrolls sideways below the
  // minimums): its own minimum, and for the time its widest text in the
  // current locale and font.
  int columnMinimum(int column) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The columns' widths for the table's width (on every change of it).
  void fitColumns();
  // The widest text of the Time column in the current locale and font, with
  // its cell's margins.
  int widestTime() const;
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
  int timeWidth_ = 0;
};

}  // namespace larkwell
