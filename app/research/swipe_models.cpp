/*
 * Serves the saved posts to Qt's views through two flat models. The grid model keeps the order it
 * is given and knows the selected id; the table model filters and sorts its own copy and turns
 * each field into cell text. Both return the whole post under kSwipeRole, so a view can get from
 * an index to a post without knowing the row order.
 */
#include "app/research/swipe_models.h"

#include "app/research/swipe_card.h"
#include "app/shell/activity_rows.h"
#include "app/ui/format.h"
#include "core/foundation/clock.h"

namespace larkwell {

// ---- Grid ----

void SwipeGridModel::setSwipes(std::vector<SwipeItem> swipes) {
  beginResetModel();
  swipes_ = std::move(swipes);
  endResetModel();
}

void SwipeGridModel::setSelectedId(std::optional<std::string> id) {
  // An unchanged id repaints nothing, so callers may set it on every refresh.
  if (id == selected_) return;
  selected_ = std::move(id);
  // Covers all rows, so the old and the new selected card are both repainted without a search. An
  // empty list has no last row to name.
  if (!swipes_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

int SwipeGridModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has rows.
  return parent.isValid() ? 0 : int(swipes_.size());
}

QVariant SwipeGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const SwipeItem& swipe = swipes_[size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return SwipeCardStyle::accessibleText(swipe);
    case SwipeCardDelegate::kSwipeRole:
      return QVariant::fromValue(swipe);
    case SwipeCardDelegate::kSelectedRole:
      return selected_ && *selected_ == swipe.id;
    default:
      return {};
  }
}

// ---- Table ----

SwipeTableModel::SwipeTableModel(std::function<Timestamp()> now, QObject* parent)
    : QAbstractTableModel(parent), now_(std::move(now)) {
  // Without a clock from the caller, ages are measured against the system's.
  if (!now_) now_ = [] { return SystemClock().now(); };
}

// Takes the full list and applies the filter with the current order, so a reload keeps the sort
// the user chose.
void SwipeTableModel::setSwipes(const std::vector<SwipeItem>& all, const SwipeFilter& filter) {
  std::vector<SwipeItem> rows = filteredSorted(all, filter, order_);
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void SwipeTableModel::setOrder(std::vector<SwipeSort> order) {
  order_ = std::move(order);
  // Views keep their row numbers through this change, so the caller has to pick the selected post
  // again by id.
  Q_EMIT layoutAboutToBeChanged();
  sortSwipes(rows_, order_);
  Q_EMIT layoutChanged();
}

void SwipeTableModel::clickColumn(SwipeColumn column) {
  setOrder(clickedOrder(order_, column));
}

// Returns -1 for a post that is not in the table, for instance one the filter leaves out.
int SwipeTableModel::rowOf(const std::string& id) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].id == id) return int(i);
  return -1;
}

int SwipeTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int SwipeTableModel::columnCount(const QModelIndex& parent) const {
  // The titles set the column count, and their order must match the SwipeColumn values, because
  // indexes are cast to that type.
  return parent.isValid() ? 0 : int(kTitles.size());
}

QVariant SwipeTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const SwipeItem& swipe = rows_[size_t(index.row())];
  const auto column = static_cast<SwipeColumn>(index.column());
  if (role == Qt::TextAlignmentRole) {
    // Figures are aligned right so that they can be compared down the column.
    const bool number = column == SwipeColumn::views || column == SwipeColumn::likes ||
                        column == SwipeColumn::outlier;
    return QVariant::fromValue(
        Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
  }
  if (role == SwipeCardDelegate::kSwipeRole) return QVariant::fromValue(swipe);
  if (role == Qt::DecorationRole && column == SwipeColumn::account)
    return SwipeCardStyle::networkPixmap(swipe.network, 14);
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  switch (column) {
    case SwipeColumn::post: {
      // Two lines at most.
      const QStringList lines =
          QString::fromStdString(swipe.text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
      return lines.mid(0, 2).join(QLatin1Char('\n'));
    }
    case SwipeColumn::account:
      return QStringLiteral("@") + QString::fromStdString(swipe.handle);
    case SwipeColumn::outlier:
      return swipe.outlierScore ? Format::outlier(swipe.outlierScore) : QString();
    case SwipeColumn::views:
      return Format::compact(swipe.metrics.views);
    case SwipeColumn::likes:
      return Format::compact(swipe.metrics.likes);
    case SwipeColumn::format:
      return formatLabel(swipe.format);
    case SwipeColumn::posted:
      // The clock is read at each request, so the age is current whenever the cell is painted.
      return ActivityRows::relativeTime(sortDate(swipe), now_());
  }
  return {};
}

QVariant SwipeTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= kTitles.size()) return {};
  return kTitles[section];
}

}  // namespace larkwell
