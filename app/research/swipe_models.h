#pragma once
// The swipe file's item models. The grid model holds the filtered swipes in
// the core's order and which one is selected; the table model holds them
// sorted by its comparator list (the first comparator is the header's
// indicator; a click on a header puts that column first or reverses it).
// Both are plain item models: the table's sort needs no view.

#include <QAbstractListModel>
#include <QAbstractTableModel>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/research/research_rules.h"

namespace larkwell {

class SwipeGridModel final : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit SwipeGridModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  void setSwipes(std::vector<SwipeItem> swipes);
  void setSelectedId(std::optional<std::string> id);
  const std::vector<SwipeItem>& swipes() const { return swipes_; }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<SwipeItem> swipes_;
  std::optional<std::string> selected_;
};

class SwipeTableModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  static inline const QStringList kTitles = {QStringLiteral("Post"),    QStringLiteral("Account"),
                                             QStringLiteral("Outlier"), QStringLiteral("Views"),
                                             QStringLiteral("Likes"),   QStringLiteral("Format"),
                                             QStringLiteral("Posted")};

  explicit SwipeTableModel(std::function<Timestamp()> now = {}, QObject* parent = nullptr);

  // The swipes that pass the filter, sorted by the comparators.
  void setSwipes(const std::vector<SwipeItem>& all, const SwipeFilter& filter);
  const std::vector<SwipeSort>& order() const { return order_; }
  void setOrder(std::vector<SwipeSort> order);
  // A click on the column's header.
  void clickColumn(SwipeColumn column);
  const std::vector<SwipeItem>& rows() const { return rows_; }
  int rowOf(const std::string& id) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::function<Timestamp()> now_;
  std::vector<SwipeItem> rows_;
  std::vector<SwipeSort> order_ = {SwipeSort{}};
};

}  // namespace larkwell
