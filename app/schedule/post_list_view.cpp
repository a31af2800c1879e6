#include "app/schedule/post_list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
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

// The label a network, account or method column shows and sorts by.
const QString& labelOf(const PostRowLabels& labels, PostColumn column) {
  return column == PostColumn::network   ? labels.networks
         : column == PostColumn::account ? labels.account
                                         : labels.method;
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
    const bool marked = column == 0 && rows_.post(index.data(kRowKeyRole).toInt()).fromResearch;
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
    const PostSummary& post = rows_.post(index.data(kRowKeyRole).toInt());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF cell = QRectF(option.rect).adjusted(6, 0, -6, 0);
    if (column == 0) {
      // The text where the plain cells of the column start theirs.
      const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
      const QRectF textCell = QRectF(option.rect).adjusted(margin, 0, -margin, 0);
      const ResearchMarked laid = layOutResearchMarked(textOf(post), option.font, textCell);
      painter->setFont(option.font);
      painter->setPen(option.palette.color(
          option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
      drawWrapped(*painter, laid.text, laid.shown, option.font);
      paintGlyph(*painter, "sparkles", laid.mark.center(), laid.mark.height(),
                 DS::Palette::tone(Tone::research, option.palette));
    } else if (column == 1) {
      const auto networks = rowNetworks(post);
      const double size = 18;
      const int drawn = std::min<int>(5, int(networks.size()));
      for (int i = 0; i < drawn; ++i) {
        NetworkMark::paintMark(*painter, networks[size_t(i)],
                               QPointF(cell.left() + i * size * 0.78, cell.center().y() - size / 2),
                               size, false, option.palette);
      }
    } else {
      const StatusStyle style = statusStyle(post.status);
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
      if (context_.model.pendingIds().contains(post.id.str())) {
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

// A change to one row repaints that row alone: the item view repaints all it
// shows for a change that spans more than one cell.
class PostTable final : public QTableView {
 public:
  using QTableView::QTableView;

 protected:
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles) override {
    if (!topLeft.isValid() || topLeft.row() != bottomRight.row() ||
        topLeft.parent() != bottomRight.parent()) {
      QTableView::dataChanged(topLeft, bottomRight, roles);
      return;
    }
    for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
      const QModelIndex cell = topLeft.siblingAtColumn(column);
      QTableView::dataChanged(cell, cell, roles);
    }
  }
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

bool PostTableModel::LabelsLess::operator()(const PostRowLabels& a, const PostRowLabels& b) const {
  if (a.networks != b.networks) return a.networks < b.networks;
  if (a.account != b.account) return a.account < b.account;
  return a.method < b.method;
}

void PostTableModel::setPosts(const PostRefs& posts) {
  const AppModel& model = context_.model;
  const uint64_t generation = model.postsChange().generation;
  std::vector<Row> rows;
  rows.reserve(posts.size());
  bool keyed = true;
  const PostListKey* previous = nullptr;
  for (const PostSummary& p : posts) {
    rows.push_back(makeRow(p));
    const PostListKey* key = keyed ? model.listKeyOf(p) : nullptr;
    keyed = key && (!previous || *previous < *key);
    previous = key;
  }
  keyed_ = keyed;
  // The same posts of the same generation, with the same labels, show the
  // same: the rows stay as they are (and so do the view's scroll and sort).
  const auto same = [](const Row& a, const Row& b) {
    return a.post == b.post && a.labels == b.labels;
  };
  const bool unchanged = generation == generation_ && held_ == posts.held() &&
                         std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(), same);
  generation_ = generation;
  if (unchanged) return;
  beginResetModel();
  rows_ = std::move(rows);
  held_ = posts.held();
  endResetModel();
}

PostTableModel::Row PostTableModel::makeRow(const PostSummary& post) {
  // Most rows repeat a few labels ("X, Threads", "@maker, @maker"): each row
  // points at the list's one copy of its labels.
  const auto held = labels_.insert(postRowLabels(post, context_.model.accounts())).first;
  return Row{&post, &*held};
}

PostRow PostTableModel::row(int index) const {
  return postRow(post(index), context_.model.accounts());
}

int PostTableModel::rowAt(const PostListKey& key) const {
  const size_t at = placeOf(key);
  if (at == rows_.size()) return -1;
  const PostListKey* held = context_.model.listKeyOf(*rows_[at].post);
  return held && *held == key ? int(at) : -1;
}

size_t PostTableModel::placeOf(const PostListKey& key) const {
  // The rows are in the order of their posts' keys, which the model holds
  // (those of posts a change let go, too, while it is announced).
  const AppModel& model = context_.model;
  const auto before = [&model](const Row& row, const PostListKey& k) {
    const PostListKey* held = model.listKeyOf(*row.post);
    return held && *held < k;
  };
  return size_t(std::lower_bound(rows_.begin(), rows_.end(), key, before) - rows_.begin());
}

bool PostTableModel::apply(const PostsChange& change, PostFilter filter) {
  if (!keyed_ || change.whole) return false;
  const AppModel& model = context_.model;
  const auto shown = [filter](const std::optional<PostPlace>& place) {
    return place && filterShows(filter, place->status);
  };
  // Every row it names is found first, so that a refusal changes nothing.
  for (const HeldPostChange& c : change.posts) {
    if (shown(c.before) && rowAt(c.before->key) < 0) return false;
    if (shown(c.after) && !model.summary(c.id)) return false;
  }
  generation_ = model.postsChange().generation;
  // The posts the change let go last only while it is announced. Before the
  // table hears of any change (the sort compares rows as rows join or
  // change), each row that stays points at its post as it stands and the
  // rows that leave are gone.
  std::vector<PostListKey> changed;
  for (const HeldPostChange& c : change.posts) {
    if (shown(c.before) && shown(c.after) && c.before->key == c.after->key) {
      // Changed, though perhaps in place, at the same address.
      rows_[size_t(rowAt(c.before->key))] = makeRow(*model.summary(c.id));
      changed.push_back(c.before->key);
    }
  }
  for (const HeldPostChange& c : change.posts) {
    if (!shown(c.before) || (shown(c.after) && c.before->key == c.after->key)) continue;
    const int row = rowAt(c.before->key);
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
  }
  for (const PostListKey& key : changed) {
    const int row = rowAt(key);
    Q_EMIT dataChanged(index(row, 0), index(row, kColumns - 1));
  }
  for (const HeldPostChange& c : change.posts) {
    if (!shown(c.after) || (shown(c.before) && c.before->key == c.after->key)) continue;
    const int row = int(placeOf(c.after->key));
    // A key held twice would leave the order unknown.
    if (row < int(rows_.size())) {
      const PostListKey* next = model.listKeyOf(*rows_[size_t(row)].post);
      if (!next || !(c.after->key < *next)) keyed_ = false;
    }
    beginInsertRows({}, row, row);
    rows_.insert(rows_.begin() + row, makeRow(*model.summary(c.id)));
    endInsertRows();
  }
  return true;
}

int PostTableModel::indexOf(const std::string& id) const {
  const PostSummary* const held = context_.model.summary(id);
  if (keyed_ && held) {
    // By the post's key rather than a walk of every row.
    if (const PostListKey* key = context_.model.listKeyOf(*held)) {
      if (const int row = rowAt(*key); row >= 0 && rows_[size_t(row)].post == held) return row;
    }
  }
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].post->id == id) return int(i);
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
  const PostSummary& p = *rows_[size_t(index.row())].post;
  const PostRowLabels& labels = *rows_[size_t(index.row())].labels;
  const QPalette palette;
  if (role == kRowKeyRole) return index.row();
  switch (index.column()) {
    case 0:
      if (role == Qt::DisplayRole) return textOf(p);
      if (role == Qt::AccessibleTextRole && p.fromResearch)
        return textOf(p) + QStringLiteral(", ") + kFromResearch;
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
      if (role == Qt::DisplayRole) return labels.account;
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
      if (role == Qt::DisplayRole)
        return labels.method.isEmpty() ? Format::kMissing : labels.method;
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

void PostSortProxy::withSortKeys(const std::function<void()>& work) {
  ++preparing_;
  struct Done {
    PostSortProxy& proxy;
    ~Done() {
      if (--proxy.preparing_ == 0) proxy.keys_.reset();
    }
  } done{*this};
  keys_.reset();
  work();
}

void PostSortProxy::sort(int column, Qt::SortOrder order) {
  withSortKeys([&] { QSortFilterProxyModel::sort(column, order); });
}

const PostSortProxy::Keys& PostSortProxy::keys(int column) const {
  if (keys_ && keys_->column == column) return *keys_;
  const auto* rows = static_cast<const PostTableModel*>(sourceModel());
  const int count = rows->rowCount();
  Keys keys;
  keys.column = column;
  const auto key = static_cast<PostColumn>(column);
  if (key == PostColumn::content) {
    keys.collator = listTextCollator();
    keys.texts.reserve(size_t(count));
    for (int r = 0; r < count; ++r) keys.texts.push_back(textOf(rows->post(r)));
  } else if (key == PostColumn::time || key == PostColumn::status) {
    keys.values.reserve(size_t(count));
    for (int r = 0; r < count; ++r) {
      const PostSummary& p = rows->post(r);
      keys.values.push_back(key == PostColumn::time ? listTime(p).ms : statusOrder(p));
    }
  } else {
    // The labels are few: each distinct one is ranked once.
    const auto text = [key](const PostRowLabels& labels) -> const QString& {
      return labelOf(labels, key);
    };
    std::vector<const PostRowLabels*> distinct;
    for (int r = 0; r < count; ++r) distinct.push_back(&rows->labels(r));
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::stable_sort(distinct.begin(), distinct.end(),
                     [&](const PostRowLabels* a, const PostRowLabels* b) {
                       return compareListText(text(*a), text(*b)) < 0;
                     });
    std::vector<std::pair<const PostRowLabels*, int>> rank;
    int at = 0;
    for (size_t i = 0; i < distinct.size(); ++i) {
      if (i > 0 && compareListText(text(*distinct[i - 1]), text(*distinct[i])) < 0) ++at;
      rank.emplace_back(distinct[i], at);
    }
    std::sort(rank.begin(), rank.end());
    keys.values.reserve(size_t(count));
    for (int r = 0; r < count; ++r) {
      const auto found = std::lower_bound(
          rank.begin(), rank.end(), std::pair<const PostRowLabels*, int>(&rows->labels(r), 0));
      keys.values.push_back(found->second);
    }
  }
  keys_ = std::move(keys);
  return *keys_;
}

bool PostSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const int l = left.row();
  const int r = right.row();
  const auto column = static_cast<PostColumn>(left.column());
  int order = 0;
  if (preparing_ > 0) {
    const Keys& k = keys(left.column());
    if (column == PostColumn::content) {
      order = k.collator->compare(k.texts[size_t(l)], k.texts[size_t(r)]);
    } else {
      const int64_t a = k.values[size_t(l)];
      const int64_t b = k.values[size_t(r)];
      order = a < b ? -1 : b < a ? 1 : 0;
    }
  } else {
    const auto* rows = static_cast<const PostTableModel*>(sourceModel());
    const PostSummary& a = rows->post(l);
    const PostSummary& b = rows->post(r);
    switch (column) {
      case PostColumn::time:
        order = listTime(a) < listTime(b) ? -1 : listTime(b) < listTime(a) ? 1 : 0;
        break;
      case PostColumn::status:
        order = statusOrder(a) - statusOrder(b);
        break;
      case PostColumn::content:
        order = compareListText(textOf(a), textOf(b));
        break;
      case PostColumn::network:
      case PostColumn::account:
      case PostColumn::method:
        order = compareListText(labelOf(rows->labels(l), column), labelOf(rows->labels(r), column));
        break;
    }
  }
  if (order != 0) return order < 0;
  // Equal keys keep the model's order in either direction: a row inserted
  // among its equals goes where a sort of every row would put it.
  return sortOrder() == Qt::AscendingOrder ? l < r : l > r;
}

// ---- PostListView ----

PostListView::PostListView(ScheduleContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("schedule.list"));
  // The empty state lies over the table's centre, in the same cell of one
  // layout, so it has its size as soon as the list is shown.
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  table_ = new PostTable(this);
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
  // The columns fill the table's width (fitColumns) rather than the last
  // stretching over the rest: it would keep a width the table lacks.
  header->setMinimumSectionSize(60);
  timeWidth_ = widestTime();
  for (int c = 0; c < kColumns; ++c)
    header->resizeSection(c, std::max(kColumnSpecs[c].ideal, columnMinimum(c)));
  // No column goes below its minimum.
  connect(header, &QHeaderView::sectionResized, this, [this, header](int column, int, int size) {
    if (size < columnMinimum(column)) header->resizeSection(column, columnMinimum(column));
  });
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

int PostListView::columnMinimum(int column) const {
  if (column < 0 || column >= kColumns) return 0;
  const int minimum = kColumnSpecs[column].minimum;
  return static_cast<PostColumn>(column) == PostColumn::time ? std::max(minimum, timeWidth_)
                                                             : minimum;
}

int PostListView::widestTime() const {
  // Every weekday and month name, a two-digit day, hours of both halves of
  // the day, and the untimed word.
  const QFontMetrics metrics(table_->font());
  int widest = metrics.horizontalAdvance(QStringLiteral("Unscheduled"));
  for (int month = 1; month <= 12; ++month) {
    for (int day = 22; day <= 28; ++day) {
      for (const int hour : {10, 22}) {
        const QDateTime at(QDate(2026, month, day), QTime(hour, 58));
        widest = std::max(widest, metrics.horizontalAdvance(Format::dayTime(
                                      Timestamp::fromMillis(at.toMSecsSinceEpoch()))));
      }
    }
  }
  // The plain cell's margins on both sides, as the item delegate draws them.
  const int margin =
      table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table_) + 1;
  return widest + 2 * margin + 2;
}

std::string PostListView::idAt(int row) const {
  const QModelIndex source = proxy_->mapToSource(proxy_->index(row, 0));
  return source.isValid() ? model_->post(source.row()).id.str() : std::string();
}

void PostListView::setPosts(const PostRefs& posts) {
  syncing_ = true;
  // The table sorts every row anew as it reads them.
  proxy_->withSortKeys([&] {
    model_->setPosts(posts);
    proxy_->rowCount();
  });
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

void PostListView::fitColumns() {
  QHeaderView* header = table_->horizontalHeader();
  int minimum[kColumns];
  int total = 0;
  int lacking = 0;
  for (int c = 0; c < kColumns; ++c) {
    minimum[c] = columnMinimum(c);
    total += minimum[c];
    lacking += std::max(0, kColumnSpecs[c].ideal - minimum[c]);
  }
  // Each column its minimum, then the room left shared out in proportion to
  // what each lacks of its ideal width; the last takes what remains. Only
  // below the minimums does the table scroll sideways.
  const int room = table_->viewport()->width();
  const int spare = std::max(0, room - total);
  int used = 0;
  for (int c = 0; c < kColumns - 1; ++c) {
    const int lack = std::max(0, kColumnSpecs[c].ideal - minimum[c]);
    const int extra =
        lacking > 0 ? int(std::min<int64_t>(lack, int64_t(spare) * lack / lacking)) : 0;
    header->resizeSection(c, minimum[c] + extra);
    used += minimum[c] + extra;
  }
  header->resizeSection(kColumns - 1, std::max(minimum[kColumns - 1], room - used));
}

bool PostListView::eventFilter(QObject* watched, QEvent* event) {
  // A change of height alone (a scroll bar across the bottom) leaves the
  // widths a person may have dragged.
  if (watched == table_->viewport() && event->type() == QEvent::Resize &&
      static_cast<QResizeEvent*>(event)->size().width() !=
          static_cast<QResizeEvent*>(event)->oldSize().width())
    fitColumns();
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
