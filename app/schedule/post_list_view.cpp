#include "app/schedule/post_list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

#include "app/ui/components.h"
#include "app/ui/format.h"
#include "app/ui/painting.h"
#include "app/ui/swipe_excerpt.h"
#include "app/ui/tokens.h"
#include "core/rules/network_catalog.h"

namespace larkwell {

namespace {

constexpr int kColumns = 6;
constexpr int kRowKeyRole = Qt::UserRole + 1;

struct ColumnSpec {
  const char* title;
  int minimum;
  int ideal;
};
constexpr ColumnSpec kColumnSpecs[kColumns] = {
    {"Content", 220, 380}, {"Network", 60, 80},  {"Account", 80, 130},
    {"Time", 120, 160},    {"Status", 110, 140}, {"Method", 80, 110},
};

bool awakeHint(const PostSummary& p) {
  return needsMacAwake(p) &&
         (p.status == PostStatus::draft || p.status == PostStatus::needsApproval ||
          p.status == PostStatus::scheduled);
}

const QString kAwakeHelp = QStringLiteral("Published by this computer: keep it awake at this time");
const QString kFromResearch = QStringLiteral("From research");

// Draws the network marks and the status label the table's text cannot.
class PostCellDelegate final : public QStyledItemDelegate {
 public:
  PostCellDelegate(ScheduleContext& context, PostTableModel& rows, QObject* parent)
      : QStyledItemDelegate(parent), context_(context), rows_(rows) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const int column = index.column();
    const bool marked = column == 0 && rows_.row(index.data(kRowKeyRole).toInt()).post.fromResearch;
    if (column != 1 && column != 4 && !marked) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    // The cell's background and selection, then the marks or the label.
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &plain, painter, widget);
    const PostRow& row = rows_.row(index.data(kRowKeyRole).toInt());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF cell = QRectF(option.rect).adjusted(6, 0, -6, 0);
    if (column == 0) {
      // The text where the plain cells of the column start theirs.
      const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
      const QRectF textCell = QRectF(option.rect).adjusted(margin, 0, -margin, 0);
      const ResearchMarked laid = layOutResearchMarked(row.text, option.font, textCell);
      painter->setFont(option.font);
      painter->setPen(option.palette.color(
          option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
      drawWrapped(*painter, laid.text, laid.shown, option.font);
      paintGlyph(*painter, "sparkles", laid.mark.center(), laid.mark.height(),
                 DS::Palette::tone(Tone::research, option.palette));
    } else if (column == 1) {
      const auto networks = rowNetworks(row.post);
      const double size = 18;
      const int drawn = std::min<int>(5, int(networks.size()));
      for (int i = 0; i < drawn; ++i) {
        NetworkMark::paintMark(*painter, networks[size_t(i)],
                               QPointF(cell.left() + i * size * 0.78, cell.center().y() - size / 2),
                               size, false, option.palette);
      }
    } else {
      const StatusStyle style = statusStyle(row.post.status);
      const QColor color = DS::Palette::tone(style.tone, option.palette);
      const QFont font = dsCaptionStrong();
      const double glyph = QFontMetricsF(font).height();
      paintGlyph(*painter, style.glyph, QPointF(cell.left() + glyph / 2, cell.center().y()), glyph,
                 color);
      painter->setFont(font);
      painter->setPen(color);
      const QFontMetricsF metrics(font);
      const double x = cell.left() + glyph + 4;
      painter->drawText(QPointF(x, cell.center().y() + (metrics.ascent() - metrics.descent()) / 2),
                        style.text);
      if (context_.model.pendingIds().contains(row.post.id.str())) {
        QPen pen(DS::Palette::neutral(option.palette), 1.5);
        painter->setPen(pen);
        const double at = x + metrics.horizontalAdvance(style.text) + 4;
        painter->drawArc(QRectF(at, cell.center().y() - 5, 10, 10), 90 * 16, -270 * 16);
      }
    }
    painter->restore();
  }

 private:
  ScheduleContext& context_;
  PostTableModel& rows_;
};

}  // namespace

ResearchMarked layOutResearchMarked(const QString& text, const QFont& font, const QRectF& cell) {
  const QFontMetricsF metrics(font);
  const double size = metrics.height();
  const double room = std::max(1.0, cell.width() - size - 6);
  ResearchMarked out;
  out.shown = fitToLines(text, font, room, 2);
  const WrappedExtent extent = wrappedExtent(out.shown, font, room);
  // The text's own block, centred in the row; the mark after its last line.
  const double height = std::min(extent.lines * metrics.lineSpacing(), cell.height());
  out.text = QRectF(cell.left(), cell.center().y() - height / 2, room, height);
  const double lastLineCentre = out.text.bottom() - metrics.lineSpacing() / 2;
  out.mark = QRectF(cell.left() + extent.lastWidth + 6, lastLineCentre - size / 2, size, size);
  return out;
}

// ---- PostTableModel ----

PostTableModel::PostTableModel(ScheduleContext& context, QObject* parent)
    : QAbstractTableModel(parent), context_(context) {}

void PostTableModel::setPosts(const PostRefs& posts) {
  const AppModel& model = context_.model;
  std::vector<std::unique_ptr<PostRow>> rows;
  std::vector<PostListKey> keys;
  rows.reserve(posts.size());
  keys.reserve(posts.size());
  bool keyed = true;
  for (const PostSummary& p : posts) {
    rows.push_back(makeRow(p));
    const PostListKey* key = model.listKey(p.id);
    keyed = keyed && key && (keys.empty() || keys.back() < *key);
    keys.push_back(key ? *key : PostListKey{});
  }
  keys_ = std::move(keys);
  keyed_ = keyed;
  const auto same = [](const std::unique_ptr<PostRow>& a, const std::unique_ptr<PostRow>& b) {
    return *a == *b;
  };
  if (std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(), same)) return;
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

std::unique_ptr<PostRow> PostTableModel::makeRow(const PostSummary& post) {
  auto row = std::make_unique<PostRow>(postRow(post, context_.model.accounts()));
  // Most rows repeat a few labels ("X, Threads", "@maker, @maker"): each row
  // takes the list's one copy of its label.
  for (QString* label : {&row->networks, &row->account, &row->method}) {
    if (label->isEmpty()) continue;
    const auto held = labels_.constFind(*label);
    if (held != labels_.cend())
      *label = *held;
    else
      labels_.insert(*label);
  }
  return row;
}

int PostTableModel::rowAt(const PostListKey& key, const std::string& id) const {
  const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
  if (at == keys_.end() || !(*at == key)) return -1;
  const size_t row = size_t(at - keys_.begin());
  return rows_[row]->post.id == id ? int(row) : -1;
}

bool PostTableModel::apply(const PostsChange& change, PostFilter filter) {
  if (!keyed_ || change.whole) return false;
  const AppModel& model = context_.model;
  const auto shown = [filter](const std::optional<PostPlace>& place) {
    return place && filterShows(filter, place->status);
  };
  // Every row it names is found first, so that a refusal changes nothing.
  for (const HeldPostChange& c : change.posts) {
    if (shown(c.before) && rowAt(c.before->key, c.id) < 0) return false;
    if (shown(c.after) && !model.summary(c.id)) return false;
  }
  for (const HeldPostChange& c : change.posts) {
    const bool was = shown(c.before);
    const bool is = shown(c.after);
    if (was && is && c.before->key == c.after->key) {
      const int row = rowAt(c.before->key, c.id);
      std::unique_ptr<PostRow> fresh = makeRow(*model.summary(c.id));
      if (*fresh == *rows_[size_t(row)]) continue;
      rows_[size_t(row)] = std::move(fresh);
      Q_EMIT dataChanged(index(row, 0), index(row, kColumns - 1));
      continue;
    }
    if (was) {
      const int row = rowAt(c.before->key, c.id);
      beginRemoveRows({}, row, row);
      rows_.erase(rows_.begin() + row);
      keys_.erase(keys_.begin() + row);
      endRemoveRows();
    }
    if (is) {
      const auto at = std::upper_bound(keys_.begin(), keys_.end(), c.after->key);
      const int row = int(at - keys_.begin());
      // A key held twice would leave the order unknown.
      if (row > 0 && !(keys_[size_t(row) - 1] < c.after->key)) keyed_ = false;
      beginInsertRows({}, row, row);
      keys_.insert(at, c.after->key);
      rows_.insert(rows_.begin() + row, makeRow(*model.summary(c.id)));
      endInsertRows();
    }
  }
  return true;
}

int PostTableModel::indexOf(const std::string& id) const {
  if (keyed_) {
    // By the post's key rather than a walk of every row.
    if (const PostListKey* key = context_.model.listKey(id)) {
      if (const int row = rowAt(*key, id); row >= 0) return row;
    }
  }
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i]->post.id == id) return int(i);
  }
  return -1;
}

int PostTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int PostTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant PostTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const PostRow& row = *rows_[size_t(index.row())];
  const PostSummary& p = row.post;
  const QPalette palette;
  if (role == kRowKeyRole) return index.row();
  switch (index.column()) {
    case 0:
      if (role == Qt::DisplayRole) return row.text;
      if (role == Qt::AccessibleTextRole && p.fromResearch)
        return row.text + QStringLiteral(", ") + kFromResearch;
      if (role == Qt::ToolTipRole && p.fromResearch) return kFromResearch;
      break;
    case 1:
      if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        QStringList names;
        for (Network n : rowNetworks(p))
          names << QString::fromStdString(NetworkCatalog::displayName(n));
        return names.join(QStringLiteral(", "));
      }
      break;
    case 2:
      if (role == Qt::DisplayRole) return row.account;
      if (role == Qt::ForegroundRole) return DS::Palette::neutral(palette);
      break;
    case 3:
      if (role == Qt::DisplayRole)
        return p.scheduledAt ? Format::dayTime(*p.scheduledAt) : QStringLiteral("Unscheduled");
      if (role == Qt::ForegroundRole && !p.scheduledAt) return DS::Palette::neutral(palette);
      break;
    case 4:
      if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return statusStyle(p.status).text;
      break;
    case 5:
      if (role == Qt::DisplayRole) return row.method.isEmpty() ? Format::kMissing : row.method;
      if (role == Qt::ForegroundRole) return DS::Palette::neutral(palette);
      if (role == Qt::DecorationRole && awakeHint(p))
        return glyphIcon("desktopcomputer", DS::Palette::tone(Tone::approval, palette));
      if (role == Qt::ToolTipRole && awakeHint(p)) return kAwakeHelp;
      break;
    default:
      break;
  }
  return {};
}

QVariant PostTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < kColumns)
    return QString::fromLatin1(kColumnSpecs[section].title);
  return {};
}

bool PostSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const auto* rows = static_cast<const PostTableModel*>(sourceModel());
  const PostRow& a = rows->row(left.row());
  const PostRow& b = rows->row(right.row());
  const auto column = static_cast<PostColumn>(left.column());
  if (rowLess(a, b, column)) return true;
  if (rowLess(b, a, column)) return false;
  // Equal keys keep the model's order in either direction: a row inserted
  // among its equals goes where a sort of every row would put it.
  return sortOrder() == Qt::AscendingOrder ? left.row() < right.row() : left.row() > right.row();
}

// ---- PostListView ----

PostListView::PostListView(ScheduleContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("schedule.list"));
  // The empty state lies over the table's centre, in the same cell of one
  // layout, so it has its size as soon as the list is shown.
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  table_ = new QTableView(this);
  table_->setAccessibleName(QStringLiteral("Posts"));
  model_ = new PostTableModel(context, this);
  proxy_ = new PostSortProxy(this);
  proxy_->setSourceModel(model_);
  table_->setModel(proxy_);
  table_->setItemDelegate(new PostCellDelegate(context, *model_, table_));
  table_->setSortingEnabled(true);
  table_->sortByColumn(3, Qt::AscendingOrder);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the table; the arrows move inside it.
  table_->setTabKeyNavigation(false);
  table_->setWordWrap(true);
  table_->setShowGrid(false);
  table_->setAlternatingRowColors(true);
  table_->setFrameShape(QFrame::NoFrame);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(
      int(QFontMetricsF(table_->font()).height() * 2 + 10));
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* header = table_->horizontalHeader();
  header->setStretchLastSection(true);
  header->setMinimumSectionSize(60);
  for (int c = 0; c < kColumns; ++c) header->resizeSection(c, kColumnSpecs[c].ideal);
  grid_->addWidget(table_, 0, 0);
  // A right click opens the post's menu and leaves the selection as it is.
  table_->viewport()->installEventFilter(this);
  // Shift+F10 opens the menu as the Menu key does.
  table_->installEventFilter(this);

  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &PostListView::pushSelection);
  connect(&context_.signals, &AppModelSignals::selectedPostIdsChanged, this,
          &PostListView::pullSelection);
  connect(&context_.signals, &AppModelSignals::pendingIdsChanged, table_->viewport(),
          qOverload<>(&QWidget::update));
  connect(table_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { primaryAction({idAt(index.row())}); });
  connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = table_->indexAt(at);
    if (!index.isValid()) return;
    QMenu menu;
    fillPostActionsMenu(menu, context_, menuIds(index.row()));
    if (!menu.isEmpty()) menu.exec(table_->viewport()->mapToGlobal(at));
  });
}

std::string PostListView::idAt(int row) const {
  const QModelIndex source = proxy_->mapToSource(proxy_->index(row, 0));
  return source.isValid() ? model_->row(source.row()).post.id.str() : std::string();
}

void PostListView::setPosts(const PostRefs& posts) {
  syncing_ = true;
  model_->setPosts(posts);
  syncing_ = false;
  pullSelection();
  showEmptyState(posts.empty());
}

bool PostListView::apply(const PostsChange& change, PostFilter filter) {
  syncing_ = true;
  const bool applied = model_->apply(change, filter);
  syncing_ = false;
  if (!applied) return false;
  pullSelection();
  showEmptyState(model_->rowCount() == 0);
  return true;
}

void PostListView::showEmptyState(bool empty) {
  const PostFilter filter = scheduleFilter(context_.model.sidebarSelection());
  if (empty_ && (!empty || emptyFilter_ != filter)) {
    // Its own button may be what changed the filter.
    grid_->removeWidget(empty_);
    empty_->hide();
    empty_->deleteLater();
    empty_ = nullptr;
  }
  if (empty && !empty_) {
    empty_ = new ScheduleEmptyState(context_, filter, false, this);
    emptyFilter_ = filter;
    grid_->addWidget(empty_, 0, 0, Qt::AlignCenter);
    empty_->show();
    empty_->raise();
  }
}

bool PostListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
       event->type() == QEvent::MouseButtonDblClick) &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    // The item view would select the row under the pointer; the context menu
    // event that follows opens the menu for menuIds instead.
    return true;
  }
  if (watched == table_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F10 &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
      // The keyboard's context menu event, placed as the window places the
      // Menu key's: on the current row.
      const QPoint at = table_->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
      QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, table_->mapToGlobal(at));
      QCoreApplication::sendEvent(table_, &menu);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

std::vector<std::string> PostListView::menuIds(int row) const {
  const std::string clicked = idAt(row);
  const auto selectedRows = table_->selectionModel()->selectedRows();
  const bool inSelection = std::any_of(selectedRows.begin(), selectedRows.end(),
                                       [row](const QModelIndex& i) { return i.row() == row; });
  if (!inSelection) return {clicked};
  std::vector<int> rows;
  for (const auto& i : selectedRows) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  std::vector<std::string> ids;
  for (int r : rows) ids.push_back(idAt(r));
  return ids;
}

void PostListView::primaryAction(const std::vector<std::string>& ids) {
  if (ids.size() != 1) return;
  const auto p = context_.model.post(ids.front());
  if (!p || !isEditable(*p)) return;
  context_.model.setComposer(ComposerRequest::editingPost(*p));
}

void PostListView::pushSelection() {
  if (syncing_) return;
  std::set<std::string> ids;
  for (const auto& index : table_->selectionModel()->selectedRows()) ids.insert(idAt(index.row()));
  syncing_ = true;
  context_.model.setSelectedPostIds(std::move(ids));
  syncing_ = false;
}

void PostListView::pullSelection() {
  if (syncing_) return;
  syncing_ = true;
  QItemSelection selection;
  for (const auto& id : context_.model.selectedPostIds()) {
    const int source = model_->indexOf(id);
    if (source < 0) continue;
    const QModelIndex at = proxy_->mapFromSource(model_->index(source, 0));
    selection.select(at, at.siblingAtColumn(kColumns - 1));
  }
  table_->selectionModel()->select(selection,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  syncing_ = false;
}

}  // namespace larkwell
