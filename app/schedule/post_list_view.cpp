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
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include <QCollator>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "app/ui/components.h"
#include "app/ui/format.h"
#include "app/ui/item_text_cache.h"
#include "app/ui/painting.h"
#include "app/ui/swipe_excerpt.h"
#include "app/ui/tokens.h"
#include "core/foundation/calendar.h"
#include "core/foundation/executors.h"
#include "core/foundation/heap_trim.h"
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

// A change to one row repaints that row alone: the item view repaints all it
// shows for a change that spans more than one cell. Rows that join or leave
// move the rows below them as they were drawn and paint only what that
// uncovers (the rows that joined, or those that come in from below); when that
// would paint more than drawing the rows below anew (rows joining near the
// bottom of what shows), those rows are painted anew instead. Nothing paints
// for rows joining or leaving below what shows. The item view would repaint
// all it shows for either.
//
// The rows' alternating colours go by a phase that rows joining or leaving
// can flip, so that the rows that move keep the colour they were drawn in:
// the rows above them then take the other colour and are repainted. A change
// that lays out every row starts the first row on the plain colour again.
class PostTable final : public QTableView {
 public:
  using QTableView::QTableView;

  // Whether `row` is drawn in the alternate colour of the alternating rows.
  bool striped(int row) const { return ((row + phase_) & 1) != 0; }

  void setModel(QAbstractItemModel* model) override {
    QTableView::setModel(model);
    if (!model) return;
    // Changes that may move any row: all is laid out and painted anew.
    const auto whole = [this] { whole_ = true; };
    connect(model, &QAbstractItemModel::modelReset, this, whole);
    connect(model, &QAbstractItemModel::layoutChanged, this, whole);
    connect(model, &QAbstractItemModel::rowsMoved, this, whole);
    connect(model, &QAbstractItemModel::columnsInserted, this, whole);
    connect(model, &QAbstractItemModel::columnsRemoved, this, whole);
  }

  void doItemsLayout() override {
    const int from = from_;
    const bool whole = whole_;
    const bool shifted = shifted_;
    from_ = kNoRows;
    whole_ = false;
    shifted_ = false;
    if (whole || (from == kNoRows && !shifted)) {
      // Every row that shows is painted anew.
      phase_ = 0;
      QTableView::doItemsLayout();
      return;
    }
    updateGeometries();
    if (from == kNoRows) return;
    const int top = edgeOf(from);
    if (top < viewport()->height())
      viewport()->update(QRect(0, std::max(0, top), viewport()->width(), viewport()->height()));
  }

 protected:
  void updateGeometries() override {
    quietRaises([this] { QTableView::updateGeometries(); });
  }
  bool event(QEvent* event) override {
    // The scroll area lays its children out again in a queued call once a
    // scroll bar's range changed.
    if (event->type() != QEvent::MetaCall) return QTableView::event(event);
    bool handled = false;
    quietRaises([&] { handled = QTableView::event(event); });
    return handled;
  }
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
  void rowsInserted(const QModelIndex& parent, int start, int end) override {
    QTableView::rowsInserted(parent, start, end);
    const int count = end - start + 1;
    rowsMove(start, count, count * verticalHeader()->defaultSectionSize());
  }
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override {
    QTableView::rowsAboutToBeRemoved(parent, start, end);
    // The rows are still laid out as they were.
    rowsMove(start, end - start + 1, -(edgeOf(end + 1) - edgeOf(start)));
  }

 private:
  // Laying out the table's children raises each scroll bar's container in
  // turn: with both bars showing that swaps the two every time, and each
  // raise repaints its bar (a whole bar's paint for every row that joins).
  // The two never overlap, so their order draws nothing: during `layout` the
  // raises paint nothing, and a container repaints only when it moves,
  // resizes, shows or hides.
  void quietRaises(const std::function<void()>& layout) {
    struct Held {
      QWidget* container;
      QRect geometry;
      bool visible;
    };
    std::array<Held, 2> held{};
    size_t count = 0;
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
      QWidget* container = bar ? bar->parentWidget() : nullptr;
      if (!container || container == this || container->testAttribute(Qt::WA_UpdatesDisabled))
        continue;
      held[count++] = {container, container->geometry(), container->isVisible()};
      container->setAttribute(Qt::WA_UpdatesDisabled, true);
    }
    layout();
    for (size_t i = 0; i < count; ++i) {
      const Held& h = held[i];
      h.container->setAttribute(Qt::WA_UpdatesDisabled, false);
      if (h.container->geometry() == h.geometry && h.container->isVisible() == h.visible) continue;
      // What the layout's own invalidations would have repainted: where the
      // container was and where it is.
      update(QRegion(h.geometry) + QRegion(h.container->geometry()));
      h.container->update();
    }
  }

  // Where `row` starts in the viewport, as the rows are laid out now; past the
  // last row, where the last one ends.
  int edgeOf(int row) const {
    const QHeaderView* rows = verticalHeader();
    const int count = rows->count();
    if (row < count) return rows->sectionViewportPosition(row);
    if (count == 0) return -rows->offset();
    return rows->sectionViewportPosition(count - 1) + rows->sectionSize(count - 1);
  }

  // `count` rows join (`by` > 0) or leave (`by` < 0) at `start`, where the
  // rows are still drawn as they were: the rows below move by `by` pixels.
  // Called as the model changes, before any paint in the rows' new places is
  // asked for, so what was asked for before moves with the rows it was for.
  void rowsMove(int start, int count, int by) {
    QWidget* port = viewport();
    const int height = port->height();
    const int from = std::max(0, edgeOf(start));
    if (from >= height) {
      // Below what shows: nothing there moves.
      shifted_ = true;
      return;
    }
    const bool flips = count % 2 != 0;
    const int anew = height - from;
    const int uncovered = std::min(std::abs(by), anew);
    const int moved = (flips ? from : 0) + uncovered;
    // Once the rows below one change are to be painted anew, so are those of
    // every later change before the rows are laid out again.
    if (from_ != kNoRows || moved >= anew || !port->isVisible()) {
      from_ = std::min(from_, start);
      return;
    }
    if (flips) {
      phase_ ^= 1;
      if (from > 0) port->update(QRect(0, 0, port->width(), from));
    }
    port->scroll(0, by, QRect(0, from, port->width(), anew));
    shifted_ = true;
  }

  static constexpr int kNoRows = INT_MAX;
  // The first row that joined or left since the rows were last laid out, of
  // those whose rows below are painted anew.
  int from_ = kNoRows;
  // Rows joined or left and were moved as drawn since the rows were last laid
  // out.
  bool shifted_ = false;
  bool whole_ = false;
  int phase_ = 0;
};

// Draws the network marks and the status label the table's text cannot, and
// the plain text cells from the texts as laid out for their cells before: a
// row joining above the rows that show moves each of them down, and repaints
// them with the same texts in cells of the same size.
class PostCellDelegate final : public QStyledItemDelegate {
 public:
  PostCellDelegate(ScheduleContext& context, PostTableModel& rows, PostTable& table)
      : QStyledItemDelegate(&table), context_(context), rows_(rows), table_(table) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    if (table_.striped(index.row())) {
      // The row's alternate colour, as the view draws it for its own stripes:
      // under the selection's colour where the row's panel has drawn that.
      const bool highlighted =
          (option.state & QStyle::State_Selected) &&
          style->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &option, widget);
      if (!highlighted) {
        QStyleOptionViewItem row = option;
        row.features |= QStyleOptionViewItem::Alternate;
        row.state &= ~QStyle::State_Selected;
        style->drawPrimitive(QStyle::PE_PanelItemViewRow, &row, painter, widget);
      }
    }
    const int column = index.column();
    const bool marked = column == 0 && rows_.post(index.data(kRowKeyRole).toInt()).fromResearch;
    if (column != 1 && column != 4 && !marked) {
      paintText(painter, option, index, *style);
      return;
    }
    // The cell's background and selection, then the marks or the label.
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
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
      // On the selection the word takes the selection's text colour: its
      // own would hardly show on the selection's blue.
      const QColor color = option.state & QStyle::State_Selected
                               ? option.palette.color(QPalette::HighlightedText)
                               : DS::Palette::tone(style.tone, option.palette);
      const QFont font = dsCaptionStrong();
      const double glyph = QFontMetricsF(font).height();
      paintGlyph(*painter, style.glyph, QPointF(cell.left() + glyph / 2, cell.center().y()), glyph,
                 color);
      painter->setFont(font);
      painter->setPen(color);
      const QFontMetricsF metrics(font);
      const double x = cell.left() + glyph + 4;
      paintShapedText(*painter,
                      QPointF(x, cell.center().y() + (metrics.ascent() - metrics.descent()) / 2),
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
  // A plain cell as the base delegate draws it, its text laid out once for
  // as long as its cell shows.
  void paintText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                 const QStyle& style) const {
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    // Room for every text cell of the rows that show, and of as many again
    // (the rows a scroll or a resize brings in).
    const int rowHeight = std::max(1, table_.verticalHeader()->defaultSectionSize());
    const int rows = table_.viewport()->height() / rowHeight + 2;
    texts_.setCapacity(size_t(rows) * kTextColumns * 2);
    if (texts_.paint(painter, plain)) return;
    style.drawControl(QStyle::CE_ItemViewItem, &plain, painter, option.widget);
  }

  // The columns drawn as plain text: content, account, time and method.
  static constexpr int kTextColumns = 4;

  ScheduleContext& context_;
  PostTableModel& rows_;
  PostTable& table_;
  mutable ItemTextCache texts_;
};

// A scroll bar that repaints only when a change of its range or value moves
// what it draws. Over many rows a row joining or leaving changes the range
// but rarely the slider by a pixel, and a scroll bar's paint (gradients and
// lines over its whole height) costs more than the rows that moved.
class ListScrollBar final : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

 protected:
  void sliderChange(SliderChange change) override {
    const Look now = look();
    if (shown_ && *shown_ == now) return;
    shown_ = now;
    QScrollBar::sliderChange(change);
  }
  void paintEvent(QPaintEvent* event) override {
    shown_ = look();
    QScrollBar::paintEvent(event);
  }

 private:
  // What a paint draws that a change of the range or value can move: the
  // places of the scroll bar's parts, and the ends (some styles draw an arrow
  // disabled at its end, or the whole bar disabled without a range).
  struct Look {
    std::array<QRect, 8> parts;
    bool empty = false;
    bool atMinimum = false;
    bool atMaximum = false;
    bool operator==(const Look&) const = default;
  };
  Look look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    Look out;
    constexpr QStyle::SubControl kParts[] = {
        QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddPage,
        QStyle::SC_ScrollBarSubPage, QStyle::SC_ScrollBarFirst,   QStyle::SC_ScrollBarLast,
        QStyle::SC_ScrollBarSlider,  QStyle::SC_ScrollBarGroove,
    };
    for (size_t i = 0; i < out.parts.size(); ++i)
      out.parts[i] = style()->subControlRect(QStyle::CC_ScrollBar, &option, kParts[i], this);
    out.empty = minimum() == maximum();
    out.atMinimum = value() == minimum() && sliderPosition() == minimum();
    out.atMaximum = value() == maximum() && sliderPosition() == maximum();
    return out;
  }

  std::optional<Look> shown_;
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
  std::deque<Row> rows;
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
  const bool unchanged = generation == generation_ && held_ == posts.held() &&
                         std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end());
  generation_ = generation;
  if (unchanged) return;
  beginResetModel();
  rows_ = std::move(rows);
  held_ = posts.held();
  endResetModel();
}

PostTableModel::Row PostTableModel::makeRow(const PostSummary& post) {
  // Most rows repeat a few labels ("X, Threads", "@maker, @maker"): each row
  // names the list's one copy of its labels.
  PostRowLabels labels = postRowLabels(post, context_.model.accounts());
  if (const auto held = labels_.find(labels); held != labels_.end())
    return Row(&post, held->second);
  if (shared_.size() < kOwnLabels) {
    const auto held = labels_.emplace(std::move(labels), uint16_t(shared_.size())).first;
    shared_.push_back(&held->first);
    return Row(&post, held->second);
  }
  own_.insert_or_assign(&post, std::move(labels));
  return Row(&post, kOwnLabels);
}

PostTableModel::Row::Row(const PostSummary* post, uint16_t labels)
    : bits_(uint64_t(reinterpret_cast<uintptr_t>(post)) | uint64_t(labels) << kAddressBits) {
  static_assert(sizeof(uintptr_t) == sizeof(uint64_t));
  if ((reinterpret_cast<uintptr_t>(post) & ~kAddressMask) != 0)
    throw std::length_error("A post lies beyond the addresses a list row holds.");
}

const PostRowLabels& PostTableModel::labels(int index) const {
  const Row& row = rows_[size_t(index)];
  return row.labels() == kOwnLabels ? own_.at(row.post()) : *shared_[row.labels()];
}

PostRow PostTableModel::row(int index) const {
  return postRow(post(index), context_.model.accounts());
}

int PostTableModel::rowAt(const PostListKey& key) const {
  const size_t at = placeOf(key);
  if (at == rows_.size()) return -1;
  const PostListKey* held = context_.model.listKeyOf(*rows_[at].post());
  return held && *held == key ? int(at) : -1;
}

size_t PostTableModel::placeOf(const PostListKey& key) const {
  // The rows are in the order of their posts' keys, which the model holds
  // (those of posts a change let go, too, while it is announced).
  const AppModel& model = context_.model;
  const auto before = [&model](const Row& row, const PostListKey& k) {
    const PostListKey* held = model.listKeyOf(*row.post());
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
  if (changed.size() > 1) {
    std::vector<int> together;
    together.reserve(changed.size());
    for (const PostListKey& key : changed) together.push_back(rowAt(key));
    Q_EMIT rowsChangedTogether(together);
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
      const PostListKey* next = model.listKeyOf(*rows_[size_t(row)].post());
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
      if (const int row = rowAt(*key); row >= 0 && rows_[size_t(row)].post() == held) return row;
    }
  }
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].post()->id == id) return int(i);
  }
  return -1;
}

int PostTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int PostTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

namespace {

// A cell's value for `role`: the row's post, its labels and the palette at hand.
QVariant cellData(const PostSummary& p, const PostRowLabels& labels, const QPalette& palette,
                  int row, int column, int role) {
  if (role == kRowKeyRole) return row;
  switch (column) {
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

}  // namespace

QVariant PostTableModel::data(const QModelIndex& index, int role) const {
  QModelRoleData data(role);
  multiData(index, data);
  return data.data();
}

void PostTableModel::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) {
    for (QModelRoleData& data : roleDataSpan) data.clearData();
    return;
  }
  const PostSummary& p = *rows_[size_t(index.row())].post();
  const PostRowLabels& labels = this->labels(index.row());
  const QPalette palette;
  for (QModelRoleData& data : roleDataSpan)
    data.setData(cellData(p, labels, palette, index.row(), index.column(), data.role()));
}

QVariant PostTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < kColumns)
    return QString::fromLatin1(kColumnSpecs[section].title);
  return {};
}

// ---- PostSortProxy ----

namespace {

// A sort of fewer rows than this runs on the calling thread alone.
constexpr size_t kRowsForParts = 8192;

size_t partsFor(size_t rows) {
  if (rows < kRowsForParts) return 1;
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<size_t>(rows / (kRowsForParts / 2), 1, std::min<size_t>(cores, 8));
}

// Runs part(0) .. part(count - 1), on the pool's threads and the caller's
// own: the caller takes the parts no thread has taken, so it never waits for
// a thread to start, only for the parts under way to end.
void runParts(WorkerPool& workers, size_t count, const std::function<void(size_t)>& part) {
  if (count <= 1) {
    if (count == 1) part(0);
    return;
  }
  struct Shared {
    std::atomic<size_t> next{0};
    size_t count = 0;
    std::function<void(size_t)> part;
    std::mutex mutex;
    std::condition_variable ended;
    size_t running = 0;
    // The first part's failure (out of memory), raised on the caller once
    // every part under way has ended.
    std::exception_ptr failed;
  };
  auto shared = std::make_shared<Shared>();
  shared->count = count;
  shared->part = part;
  const auto take = [](Shared& s) {
    for (;;) {
      {
        std::lock_guard lock(s.mutex);
        if (s.next.load() >= s.count) return;
        ++s.running;
      }
      const size_t i = s.next.fetch_add(1);
      std::exception_ptr failed;
      try {
        if (i < s.count) s.part(i);
      } catch (...) {
        failed = std::current_exception();
      }
      std::lock_guard lock(s.mutex);
      if (failed && !s.failed) s.failed = failed;
      if (--s.running == 0) s.ended.notify_all();
    }
  };
  // A task that starts after every part is taken finds nothing to do and
  // touches only the shared counters it holds.
  for (size_t i = 1; i < count; ++i) workers.post([shared, take] { take(*shared); });
  take(*shared);
  std::unique_lock lock(shared->mutex);
  shared->ended.wait(lock, [&] { return shared->running == 0; });
  if (shared->failed) std::rethrow_exception(shared->failed);
}

// std::stable_sort of `order` by `less`, in parts side by side, then merged
// neighbour with neighbour (a merge keeps the first part's rows first among
// equals, so ties keep their order).
template <class Less>
void stableSortInParts(WorkerPool& workers, std::vector<int>& order, const Less& less) {
  const size_t n = order.size();
  const size_t parts = partsFor(n);
  if (parts <= 1) {
    std::stable_sort(order.begin(), order.end(), less);
    return;
  }
  std::vector<size_t> bounds(parts + 1);
  for (size_t i = 0; i <= parts; ++i) bounds[i] = n * i / parts;
  runParts(workers, parts, [&](size_t i) {
    std::stable_sort(order.begin() + ptrdiff_t(bounds[i]), order.begin() + ptrdiff_t(bounds[i + 1]),
                     less);
  });
  std::vector<int> merged(n);
  for (size_t width = 1; width < parts; width *= 2) {
    std::vector<std::array<size_t, 3>> merges;
    for (size_t i = 0; i + width < parts; i += 2 * width)
      merges.push_back({bounds[i], bounds[i + width], bounds[std::min(i + 2 * width, parts)]});
    runParts(workers, merges.size(), [&](size_t m) {
      const auto [first, middle, last] = merges[m];
      const auto at = [&order](size_t i) { return order.begin() + ptrdiff_t(i); };
      std::merge(at(first), at(middle), at(middle), at(last), merged.begin() + ptrdiff_t(first),
                 less);
      std::copy(merged.begin() + ptrdiff_t(first), merged.begin() + ptrdiff_t(last), at(first));
    });
  }
}

// The collation keys of the texts of source rows `sources`, made in parts
// side by side, each part with a collator of its own.
std::vector<QCollatorSortKey> contentKeys(WorkerPool& workers, const PostTableModel& rows,
                                          const std::vector<int>& sources) {
  const size_t n = sources.size();
  const size_t parts = partsFor(n);
  std::vector<std::vector<QCollatorSortKey>> made(parts);
  runParts(workers, parts, [&](size_t i) {
    const QCollator collator = listTextCollator();
    const size_t first = n * i / parts;
    const size_t last = n * (i + 1) / parts;
    made[i].reserve(last - first);
    for (size_t r = first; r < last; ++r)
      made[i].push_back(collator.sortKey(textOf(rows.post(sources[r]))));
  });
  std::vector<QCollatorSortKey> keys;
  keys.reserve(n);
  for (auto& part : made) {
    for (QCollatorSortKey& key : part) keys.push_back(std::move(key));
  }
  return keys;
}

// Each row's key for a column other than the content: its time, its
// status's place, or the rank of its label among the distinct labels.
std::vector<int64_t> valueKeys(const PostTableModel& rows, PostColumn key) {
  const int count = rows.rowCount();
  std::vector<int64_t> values;
  values.reserve(size_t(count));
  if (key == PostColumn::time || key == PostColumn::status) {
    for (int r = 0; r < count; ++r) {
      const PostSummary& p = rows.post(r);
      values.push_back(key == PostColumn::time ? listTime(p).ms : statusOrder(p));
    }
    return values;
  }
  // The labels are few: each distinct one is ranked once.
  const auto text = [key](const PostRowLabels& labels) -> const QString& {
    return labelOf(labels, key);
  };
  std::vector<const PostRowLabels*> distinct;
  for (int r = 0; r < count; ++r) distinct.push_back(&rows.labels(r));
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
  for (int r = 0; r < count; ++r) {
    const auto found = std::lower_bound(rank.begin(), rank.end(),
                                        std::pair<const PostRowLabels*, int>(&rows.labels(r), 0));
    values.push_back(found->second);
  }
  return values;
}

// The source rows ordered by `value` (each below `values`), ascending or
// descending, ties in the source's order: a counting sort, for keys of few
// values (statuses, labels, the texts' ranks).
template <class Value>
std::vector<int> countingOrder(size_t rows, size_t values, bool ascending, const Value& value) {
  std::vector<uint32_t> starts(values + 1, 0);
  for (size_t r = 0; r < rows; ++r) {
    const size_t v = value(r);
    ++starts[(ascending ? v : values - 1 - v) + 1];
  }
  for (size_t v = 1; v <= values; ++v) starts[v] += starts[v - 1];
  std::vector<int> order(rows);
  for (size_t r = 0; r < rows; ++r) {
    const size_t v = value(r);
    order[starts[ascending ? v : values - 1 - v]++] = int(r);
  }
  return order;
}

// The rows ordered by `values`, ascending or descending, ties in the rows'
// order: a radix sort of the keys sixteen bits at a time, from the lowest,
// each pass stable; a pass whose digit every key shares is left out.
std::vector<int> radixOrder(const std::vector<int64_t>& values, bool ascending) {
  const size_t n = values.size();
  std::vector<uint64_t> keys(n);
  for (size_t r = 0; r < n; ++r) {
    const uint64_t k = uint64_t(values[r]) ^ (uint64_t(1) << 63);
    keys[r] = ascending ? k : ~k;
  }
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::vector<int> next(n);
  std::vector<uint32_t> starts(size_t(1) << 16);
  for (int shift = 0; shift < 64; shift += 16) {
    std::fill(starts.begin(), starts.end(), 0u);
    for (const uint64_t k : keys) ++starts[(k >> shift) & 0xFFFF];
    if (n == 0 || starts[(keys[0] >> shift) & 0xFFFF] == n) continue;
    uint32_t at = 0;
    for (uint32_t& start : starts) {
      const uint32_t count = start;
      start = at;
      at += count;
    }
    for (const int r : order) next[starts[(keys[size_t(r)] >> shift) & 0xFFFF]++] = r;
    order.swap(next);
  }
  return order;
}

constexpr uint32_t kUnranked = UINT32_MAX;

}  // namespace

// The two orders of the proxy's rows, each a randomized search tree counted
// by subtree sizes, over the same nodes (one a source row): the row at a
// place, a row's place, and a row joining or leaving either order, each in
// expected O(log n) of the rows. A node also keeps its row's rank among the
// texts (kUnranked when unknown). 36 bytes a row.
class PostSortProxy::Orders {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr size_t kAbsent = SIZE_MAX;
  enum Side : int { bySource = 0, bySort = 1 };

  size_t size(Side side) const { return count(side, root_[side]); }
  size_t nodes() const { return ranks_.size(); }

  // `count` rows, in both orders in the source's.
  void reset(size_t count) {
    for (std::vector<Link>& links : links_) links.assign(count, Link{});
    ranks_.assign(count, kUnranked);
    free_.clear();
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    build(bySource, order);
    build(bySort, order);
  }
  // The order of `side` anew: the nodes in that order, as a balanced tree.
  void build(Side side, const std::vector<uint32_t>& order) {
    root_[side] = buildRange(links_[side], order, 0, order.size(), kNone);
  }
  // Every node of `side`, in its order.
  std::vector<uint32_t> inOrder(Side side) const {
    std::vector<uint32_t> out;
    out.reserve(size(side));
    std::vector<uint32_t> path;
    uint32_t n = root_[side];
    while (n != kNone || !path.empty()) {
      while (n != kNone) {
        path.push_back(n);
        n = links_[side][n].left;
      }
      n = path.back();
      path.pop_back();
      out.push_back(n);
      n = links_[side][n].right;
    }
    return out;
  }

  uint32_t at(Side side, size_t place) const {
    uint32_t n = root_[side];
    for (;;) {
      const Link& l = links_[side][n];
      const size_t left = count(side, l.left);
      if (place == left) return n;
      if (place < left) {
        n = l.left;
      } else {
        place -= left + 1;
        n = l.right;
      }
    }
  }
  size_t placeOf(Side side, uint32_t n) const {
    const Link* l = &links_[side][n];
    if (l->size == 0) return kAbsent;
    size_t place = count(side, l->left);
    while (l->parent != kNone) {
      const uint32_t up = l->parent;
      const Link& u = links_[side][up];
      if (u.right == n) place += count(side, u.left) + 1;
      n = up;
      l = &u;
    }
    return place;
  }
  // The number of nodes of `side` for which `goesBefore` holds, which holds
  // for a first run of them.
  template <class GoesBefore>
  size_t countBefore(Side side, const GoesBefore& goesBefore) const {
    size_t place = 0;
    uint32_t n = root_[side];
    while (n != kNone) {
      const Link& l = links_[side][n];
      if (goesBefore(n)) {
        place += count(side, l.left) + 1;
        n = l.right;
      } else {
        n = l.left;
      }
    }
    return place;
  }

  uint32_t make() {
    uint32_t n;
    if (!free_.empty()) {
      n = free_.back();
      free_.pop_back();
      for (std::vector<Link>& links : links_) links[n] = Link{};
      ranks_[n] = kUnranked;
    } else {
      n = uint32_t(ranks_.size());
      for (std::vector<Link>& links : links_) links.emplace_back();
      ranks_.push_back(kUnranked);
    }
    return n;
  }
  void release(uint32_t n) {
    ranks_[n] = kUnranked;
    free_.push_back(n);
  }

  void insert(Side side, size_t place, uint32_t n) {
    links_[side][n] = Link{};
    links_[side][n].size = 1;
    uint32_t left = kNone;
    uint32_t right = kNone;
    split(side, root_[side], place, left, right);
    root_[side] = merge(side, merge(side, left, n), right);
    links_[side][root_[side]].parent = kNone;
  }
  void erase(Side side, uint32_t n) {
    const size_t place = placeOf(side, n);
    if (place == kAbsent) return;
    uint32_t left = kNone;
    uint32_t rest = kNone;
    uint32_t middle = kNone;
    uint32_t right = kNone;
    split(side, root_[side], place, left, rest);
    split(side, rest, 1, middle, right);
    root_[side] = merge(side, left, right);
    if (root_[side] != kNone) links_[side][root_[side]].parent = kNone;
    links_[side][n] = Link{};
  }

  uint32_t rank(uint32_t n) const { return ranks_[n]; }
  // Whether any row's rank is known.
  bool ranked() const {
    return std::any_of(ranks_.begin(), ranks_.end(), [](uint32_t r) { return r != kUnranked; });
  }
  void setRank(uint32_t n, uint32_t rank) { ranks_[n] = rank; }

 private:
  struct Link {
    uint32_t left = kNone;
    uint32_t right = kNone;
    uint32_t parent = kNone;
    uint32_t size = 0;  // 0: not in this order
  };
  // The nodes of `order` from `first` to `last` as a balanced tree under
  // `parent`; its root.
  static uint32_t buildRange(std::vector<Link>& links, const std::vector<uint32_t>& order,
                             size_t first, size_t last, uint32_t parent) {
    if (first == last) return kNone;
    const size_t middle = first + (last - first) / 2;
    const uint32_t n = order[middle];
    Link& l = links[n];
    l.size = uint32_t(last - first);
    l.parent = parent;
    l.left = buildRange(links, order, first, middle, n);
    l.right = buildRange(links, order, middle + 1, last, n);
    return n;
  }

  size_t count(Side side, uint32_t n) const { return n == kNone ? 0 : links_[side][n].size; }
  void pull(Side side, uint32_t n) {
    Link& l = links_[side][n];
    l.size = uint32_t(1 + count(side, l.left) + count(side, l.right));
    if (l.left != kNone) links_[side][l.left].parent = n;
    if (l.right != kNone) links_[side][l.right].parent = n;
  }
  // The first `place` nodes of the tree at `n` into `left`, the rest into
  // `right`.
  void split(Side side, uint32_t n, size_t place, uint32_t& left, uint32_t& right) {
    if (n == kNone) {
      left = right = kNone;
      return;
    }
    Link& l = links_[side][n];
    const size_t before = count(side, l.left);
    if (place <= before) {
      split(side, l.left, place, left, l.left);
      right = n;
    } else {
      split(side, l.right, place - before - 1, l.right, right);
      left = n;
    }
    pull(side, n);
  }
  uint32_t merge(Side side, uint32_t a, uint32_t b) {
    if (a == kNone) return b;
    if (b == kNone) return a;
    // Either root, with odds in proportion to the trees' sizes: the result
    // is as balanced as a tree of random insertions, with no priority kept.
    const uint64_t sizes = count(side, a) + count(side, b);
    if (random() % sizes < count(side, a)) {
      links_[side][a].right = merge(side, links_[side][a].right, b);
      pull(side, a);
      return a;
    }
    links_[side][b].left = merge(side, a, links_[side][b].left);
    pull(side, b);
    return b;
  }
  uint32_t random() {
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 7;
    seed_ ^= seed_ << 17;
    return uint32_t(seed_ >> 32);
  }

  // Each order's links apart, and the ranks apart: a sort rebuilds one
  // order, and walks the other, over rows far apart in memory, so each walk
  // touches no more than it reads.
  std::vector<Link> links_[2];
  std::vector<uint32_t> ranks_;
  std::vector<uint32_t> free_;
  uint32_t root_[2] = {kNone, kNone};
  uint64_t seed_ = 0x9E3779B97F4A7C15ull;
};

using Orders = PostSortProxy::Orders;

PostSortProxy::PostSortProxy(QObject* parent)
    : QAbstractProxyModel(parent),
      workers_(std::make_unique<WorkerPool>(0, std::chrono::seconds(5), 8)) {
  // A sort of many rows frees what it made (keys, on several threads and so
  // in several arenas, and whole orders) in the middle of the heap, where
  // the allocator keeps the pages: they go back a moment after the last
  // sort, off its way.
  trim_ = new QTimer(this);
  trim_->setSingleShot(true);
  trim_->setInterval(kTrimPause);
  connect(trim_, &QTimer::timeout, this, [] { HeapTrim::releaseFreePages(); });
}

void PostSortProxy::sortedWhole() {
  if (size_t(rowCount()) >= kRowsForParts) trim_->start();
}

void PostSortProxy::holdOrders(size_t rows) {
  if (orders_) return;
  orders_ = std::make_unique<Orders>();
  orders_->reset(rows);
  forgetMapped();
}

PostSortProxy::~PostSortProxy() {
  for (const auto& c : connections_) disconnect(c);
}

const PostTableModel& PostSortProxy::rows() const {
  return *static_cast<const PostTableModel*>(sourceModel());
}

void PostSortProxy::setSourceModel(QAbstractItemModel* source) {
  beginResetModel();
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  QAbstractProxyModel::setSourceModel(source);
  if (source) {
    using M = QAbstractItemModel;
    connections_ = {
        connect(source, &M::modelAboutToBeReset, this, [this] { beginResetModel(); }),
        connect(source, &M::modelReset, this, [this] { resetFromSource(); }),
        // The rows move under a change of the source's layout: all anew.
        connect(source, &M::layoutAboutToBeChanged, this, [this] { beginResetModel(); }),
        connect(source, &M::layoutChanged, this, [this] { resetFromSource(); }),
        connect(source, &M::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { rowsInserted(first, last); }),
        connect(
            source, &M::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { rowsAboutToBeRemoved(first, last); }),
        connect(source, &M::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) { rowsRemoved(first, last); }),
        connect(source, &M::dataChanged, this, &PostSortProxy::rowsChanged),
        connect(source, &M::headerDataChanged, this, &PostSortProxy::headerDataChanged),
    };
    if (auto* table = qobject_cast<PostTableModel*>(source)) {
      connections_.push_back(connect(table, &PostTableModel::rowsChangedTogether, this,
                                     &PostSortProxy::rowsChangedTogether));
    }
  }
  orders_.reset();
  forgetMapped();
  if (source) arrange(sorted());
  endResetModel();
}

void PostSortProxy::forgetMapped() const {
  mapped_.fill(Mapped{});
}

int PostSortProxy::sourceRow(int row) const {
  if (!orders_) return row < joining_.first ? row : row + joining_.count;
  Mapped& m = mapped_[size_t(row) % mapped_.size()];
  if (m.row != row) {
    m.row = row;
    m.source = int(orders_->placeOf(Orders::bySource, orders_->at(Orders::bySort, size_t(row))));
  }
  return m.source;
}

int PostSortProxy::proxyRow(int source) const {
  if (!orders_) {
    if (source < 0 || !sourceModel() || source >= sourceModel()->rowCount()) return -1;
    if (source < joining_.first) return source;
    return source < joining_.first + joining_.count ? -1 : source - joining_.count;
  }
  if (source < 0 || size_t(source) >= orders_->size(Orders::bySource)) return -1;
  const size_t at = orders_->placeOf(Orders::bySort, orders_->at(Orders::bySource, size_t(source)));
  return at == Orders::kAbsent ? -1 : int(at);
}

QModelIndex PostSortProxy::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
    return {};
  return createIndex(row, column);
}

QModelIndex PostSortProxy::parent(const QModelIndex&) const {
  return {};
}

int PostSortProxy::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  if (!orders_) return sourceModel() ? sourceModel()->rowCount() - joining_.count : 0;
  return int(orders_->size(Orders::bySort));
}

int PostSortProxy::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool PostSortProxy::hasChildren(const QModelIndex& parent) const {
  return !parent.isValid() && rowCount() > 0;
}

QModelIndex PostSortProxy::mapToSource(const QModelIndex& proxy) const {
  if (!proxy.isValid() || proxy.model() != this || proxy.row() >= rowCount()) return {};
  return sourceModel()->index(sourceRow(proxy.row()), proxy.column());
}

void PostSortProxy::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const {
  const QModelIndex source = mapToSource(index);
  if (!source.isValid()) {
    for (QModelRoleData& data : roleDataSpan) data.clearData();
    return;
  }
  sourceModel()->multiData(source, roleDataSpan);
}

QModelIndex PostSortProxy::mapFromSource(const QModelIndex& source) const {
  if (!source.isValid()) return {};
  const int row = proxyRow(source.row());
  return row < 0 ? QModelIndex() : createIndex(row, source.column());
}

namespace {

// The ranges of `rows`' rows, each from column `left` to `right`, neighbours
// joined.
QItemSelection rangesOf(std::vector<int> rows, int left, int right,
                        const std::function<QModelIndex(int, int)>& index) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  QItemSelection out;
  for (size_t i = 0; i < rows.size();) {
    size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
    out.append(QItemSelectionRange(index(rows[i], left), index(rows[j], right)));
    i = j + 1;
  }
  return out;
}

// Selections of more rows than this are mapped through a whole map made once.
constexpr int kRowsForWholeMap = 4096;

int rowsIn(const QItemSelection& selection) {
  int rows = 0;
  for (const QItemSelectionRange& range : selection) rows += range.height();
  return rows;
}

}  // namespace

QItemSelection PostSortProxy::mapSelectionToSource(const QItemSelection& selection) const {
  // A large selection (every row) reads both orders once.
  std::vector<int> whole;
  if (orders_ && rowsIn(selection) > kRowsForWholeMap) {
    std::vector<int> sourceOf(orders_->nodes(), -1);
    int s = 0;
    for (const uint32_t n : orders_->inOrder(Orders::bySource)) sourceOf[n] = s++;
    for (const uint32_t n : orders_->inOrder(Orders::bySort)) whole.push_back(sourceOf[n]);
  }
  QItemSelection out;
  for (const QItemSelectionRange& range : selection) {
    if (!range.isValid() || range.model() != this) continue;
    std::vector<int> rows;
    for (int r = range.top(); r <= range.bottom() && r < rowCount(); ++r)
      rows.push_back(whole.empty() ? sourceRow(r) : whole[size_t(r)]);
    out.merge(rangesOf(std::move(rows), range.left(), range.right(),
                       [this](int r, int c) { return sourceModel()->index(r, c); }),
              QItemSelectionModel::Select);
  }
  return out;
}

QItemSelection PostSortProxy::mapSelectionFromSource(const QItemSelection& selection) const {
  std::vector<int> whole;
  if (orders_ && rowsIn(selection) > kRowsForWholeMap) {
    std::vector<int> placeOf(orders_->nodes(), -1);
    int p = 0;
    for (const uint32_t n : orders_->inOrder(Orders::bySort)) placeOf[n] = p++;
    for (const uint32_t n : orders_->inOrder(Orders::bySource)) whole.push_back(placeOf[n]);
  }
  QItemSelection out;
  for (const QItemSelectionRange& range : selection) {
    if (!range.isValid() || range.model() != sourceModel()) continue;
    std::vector<int> rows;
    for (int r = range.top(); r <= range.bottom() && r < sourceModel()->rowCount(); ++r) {
      const int at = whole.empty() ? proxyRow(r) : whole[size_t(r)];
      if (at >= 0) rows.push_back(at);
    }
    out.merge(rangesOf(std::move(rows), range.left(), range.right(),
                       [this](int r, int c) { return index(r, c); }),
              QItemSelectionModel::Select);
  }
  return out;
}

bool PostSortProxy::before(int a, int b) const {
  const PostTableModel& model = rows();
  int order = 0;
  if (column_ >= 0 && column_ < kColumns) {
    const auto column = static_cast<PostColumn>(column_);
    const PostSummary& pa = model.post(a);
    const PostSummary& pb = model.post(b);
    switch (column) {
      case PostColumn::time:
        order = listTime(pa) < listTime(pb) ? -1 : listTime(pb) < listTime(pa) ? 1 : 0;
        break;
      case PostColumn::status:
        order = statusOrder(pa) - statusOrder(pb);
        break;
      case PostColumn::content: {
        // Two rows whose texts are ranked are in the ranks' order.
        const uint32_t ra = textRank(a);
        const uint32_t rb = textRank(b);
        order = ra != kUnranked && rb != kUnranked ? (ra < rb   ? -1
                                                      : rb < ra ? 1
                                                                : 0)
                                                   : compareListText(textOf(pa), textOf(pb));
        break;
      }
      case PostColumn::network:
      case PostColumn::account:
      case PostColumn::method:
        order = compareListText(labelOf(model.labels(a), column), labelOf(model.labels(b), column));
        break;
    }
    if (order_ == Qt::DescendingOrder) order = -order;
  }
  // Equal keys keep the source's order in either direction: a row that joins
  // among its equals goes where a sort of every row would put it.
  return order != 0 ? order < 0 : a < b;
}

std::vector<int> PostSortProxy::sorted() {
  const PostTableModel& model = rows();
  const size_t n = size_t(model.rowCount());
  if (column_ < 0 || column_ >= kColumns) {
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    return order;
  }
  const bool ascending = order_ == Qt::AscendingOrder;
  const auto column = static_cast<PostColumn>(column_);
  if (column == PostColumn::content) return sortedByContent();
  const std::vector<int64_t> values = valueKeys(model, column);
  if (column != PostColumn::time) {
    // A status's place or a label's rank: few values.
    const int64_t top = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    return countingOrder(n, size_t(top) + 1, ascending, [&values](size_t r) { return values[r]; });
  }
  return radixOrder(values, ascending);
}

std::vector<int> PostSortProxy::sortedByContent() {
  const PostTableModel& model = rows();
  const size_t n = size_t(model.rowCount());
  const bool ascending = order_ == Qt::AscendingOrder;
  // The ranks are kept with the orders' rows.
  holdOrders(n);
  const std::vector<uint32_t> nodes = orders_->inOrder(Orders::bySource);
  const auto rankOf = [&](size_t source) { return orders_->rank(nodes[source]); };
  std::vector<int> unranked;
  for (size_t r = 0; r < n; ++r) {
    if (rankOf(r) == kUnranked) unranked.push_back(int(r));
  }
  // Whether the rows at places `i - 1` and `i` of `order` hold equal texts.
  std::function<bool(const std::vector<int>&, size_t)> sameText;
  std::vector<int> order;
  std::vector<QCollatorSortKey> keys;
  // The unranked rows' keys, by source row (-1: ranked).
  std::vector<int> keyOf;
  // Few rows joined or changed since the texts were ranked: the ranked rows
  // in the ranks' order, the others' places found among them. Otherwise
  // every row's collation key.
  if (unranked.size() * 32 <= n && unranked.size() < n) {
    uint32_t ranks = 0;
    for (size_t r = 0; r < n; ++r) {
      if (rankOf(r) != kUnranked) ranks = std::max(ranks, rankOf(r) + 1);
    }
    // The unranked rows go last in the counting sort, and are left out.
    std::vector<int> ranked = countingOrder(n, size_t(ranks) + 1, true, [&](size_t r) {
      const uint32_t rank = rankOf(r);
      return rank == kUnranked ? size_t(ranks) : size_t(ascending ? rank : ranks - 1 - rank);
    });
    ranked.resize(n - unranked.size());
    keys = contentKeys(*workers_, model, unranked);
    std::vector<size_t> byKey(unranked.size());
    std::iota(byKey.begin(), byKey.end(), size_t(0));
    std::stable_sort(byKey.begin(), byKey.end(), [&](size_t a, size_t b) {
      return ascending ? keys[a].compare(keys[b]) < 0 : keys[b].compare(keys[a]) < 0;
    });
    // Each unranked row's place among the ranked: after the rows whose text
    // goes before its own (or is the same, in an earlier source row).
    std::vector<size_t> places(unranked.size());
    runParts(*workers_, partsFor(unranked.size() * 64), [&](size_t part) {
      const size_t parts = partsFor(unranked.size() * 64);
      const QCollator collator = listTextCollator();
      for (size_t i = unranked.size() * part / parts; i < unranked.size() * (part + 1) / parts;
           ++i) {
        const int u = unranked[i];
        const QString text = textOf(model.post(u));
        places[i] =
            size_t(std::partition_point(ranked.begin(), ranked.end(),
                                        [&](int r) {
                                          const int c =
                                              collator.compare(textOf(model.post(r)), text);
                                          return (ascending ? c < 0 : c > 0) || (c == 0 && r < u);
                                        }) -
                   ranked.begin());
      }
    });
    order.reserve(n);
    size_t next = 0;
    for (const size_t i : byKey) {
      while (next < places[i]) order.push_back(ranked[next++]);
      order.push_back(unranked[i]);
    }
    while (next < ranked.size()) order.push_back(ranked[next++]);
    keyOf.assign(n, -1);
    for (size_t i = 0; i < unranked.size(); ++i) keyOf[size_t(unranked[i])] = int(i);
    sameText = [&, collator = listTextCollator()](const std::vector<int>& o, size_t i) {
      const int a = o[i - 1];
      const int b = o[i];
      if (keyOf[size_t(a)] >= 0 && keyOf[size_t(b)] >= 0)
        return keys[size_t(keyOf[size_t(a)])].compare(keys[size_t(keyOf[size_t(b)])]) == 0;
      if (keyOf[size_t(a)] < 0 && keyOf[size_t(b)] < 0)
        return rankOf(size_t(a)) == rankOf(size_t(b));
      return collator.compare(textOf(model.post(a)), textOf(model.post(b))) == 0;
    };
  } else {
    std::vector<int> all(n);
    std::iota(all.begin(), all.end(), 0);
    keys = contentKeys(*workers_, model, all);
    order = std::move(all);
    // A stable sort of the rows in the source's order keeps ties in it.
    stableSortInParts(*workers_, order, [&keys, ascending](int a, int b) {
      return ascending ? keys[size_t(a)].compare(keys[size_t(b)]) < 0
                       : keys[size_t(b)].compare(keys[size_t(a)]) < 0;
    });
    sameText = [&keys](const std::vector<int>& o, size_t i) {
      return keys[size_t(o[i - 1])].compare(keys[size_t(o[i])]) == 0;
    };
  }
  // Each row's rank among the distinct texts, kept with it.
  std::vector<uint32_t> ranks(n);
  uint32_t rank = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && !sameText(order, i)) ++rank;
    ranks[i] = rank;
  }
  for (size_t i = 0; i < n; ++i)
    orders_->setRank(nodes[size_t(order[i])], ascending ? ranks[i] : rank - ranks[i]);
  return order;
}

uint32_t PostSortProxy::textRank(int source) const {
  return orders_ ? orders_->rank(orders_->at(Orders::bySource, size_t(source))) : kUnranked;
}

void PostSortProxy::arrange(const std::vector<int>& order) {
  bool same = true;
  for (size_t i = 0; same && i < order.size(); ++i) same = order[i] == int(i);
  // The source's own order (the list's time, as the model keeps its posts)
  // needs no orders of its own; the texts' ranks, once known, stay with them.
  if (same && (!orders_ || !orders_->ranked())) {
    orders_.reset();
    forgetMapped();
    return;
  }
  holdOrders(order.size());
  const std::vector<uint32_t> nodes = orders_->inOrder(Orders::bySource);
  std::vector<uint32_t> sortedNodes;
  sortedNodes.reserve(order.size());
  for (const int s : order) sortedNodes.push_back(nodes[size_t(s)]);
  orders_->build(Orders::bySort, sortedNodes);
  forgetMapped();
}

size_t PostSortProxy::placeFor(int source) const {
  return orders_->countBefore(Orders::bySort, [&](uint32_t n) {
    return before(int(orders_->placeOf(Orders::bySource, n)), source);
  });
}

bool PostSortProxy::inPlace(size_t at) const {
  const int s = sourceRow(int(at));
  return (at == 0 || before(sourceRow(int(at) - 1), s)) &&
         (at + 1 >= size_t(rowCount()) || before(s, sourceRow(int(at) + 1)));
}

void PostSortProxy::sort(int column, Qt::SortOrder order) {
  if (!sourceModel()) return;
  // The rows are kept in the sort's order through every change: the same
  // sort again (the table asks twice for one call of sortByColumn) has
  // nothing to move.
  if (column == column_ && order == order_) return;
  rearrange([&] {
    column_ = column;
    order_ = order;
    arrange(sorted());
    sortedWhole();
  });
}

void PostSortProxy::rearrange(const std::function<void()>& move) {
  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Where each persistent index (the selection's, the current row's) was:
  // its source row, which a move of the proxy's rows keeps.
  const QModelIndexList from = persistentIndexList();
  std::vector<std::pair<int, int>> held;
  held.reserve(size_t(from.size()));
  for (const QModelIndex& i : from)
    held.emplace_back(i.isValid() && i.row() < rowCount() ? sourceRow(i.row()) : -1, i.column());
  move();
  QModelIndexList to;
  to.reserve(from.size());
  for (const auto& [source, c] : held)
    to.append(source < 0 ? QModelIndex() : index(proxyRow(source), c));
  changePersistentIndexList(from, to);
  Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void PostSortProxy::resetFromSource() {
  orders_.reset();
  forgetMapped();
  arrange(sorted());
  sortedWhole();
  endResetModel();
}

void PostSortProxy::rowsInserted(int first, int last) {
  if (!orders_) {
    // Rows in order with their neighbours keep the source's order, and so
    // take the same places in the sort's.
    const int count = rows().rowCount();
    bool inOrder = last + 1 >= count || before(last, last + 1);
    for (int s = first; inOrder && s <= last; ++s) inOrder = s == 0 || before(s - 1, s);
    if (inOrder) {
      // Until they are announced, the proxy's rows leave them out.
      joining_ = {first, last - first + 1};
      beginInsertRows({}, first, last);
      joining_ = {};
      endInsertRows();
      return;
    }
    // The rows there were, in both orders in the source's.
    holdOrders(size_t(count - (last - first + 1)));
  }
  // In the source's order first, all of them, so that every source row's
  // place reads true while each is placed in the sort's.
  std::vector<uint32_t> joined;
  for (int s = first; s <= last; ++s) {
    joined.push_back(orders_->make());
    orders_->insert(Orders::bySource, size_t(s), joined.back());
  }
  for (int s = first; s <= last; ++s) {
    forgetMapped();
    const size_t at = placeFor(s);
    beginInsertRows({}, int(at), int(at));
    orders_->insert(Orders::bySort, at, joined[size_t(s - first)]);
    forgetMapped();
    endInsertRows();
  }
}

void PostSortProxy::rowsAboutToBeRemoved(int first, int last) {
  if (!orders_) {
    // The rest stay in order; the rows leave both orders once the source's
    // are gone (rowsRemoved).
    beginRemoveRows({}, first, last);
    return;
  }
  for (int s = last; s >= first; --s) {
    const uint32_t node = orders_->at(Orders::bySource, size_t(s));
    const size_t at = orders_->placeOf(Orders::bySort, node);
    if (at == Orders::kAbsent) continue;
    beginRemoveRows({}, int(at), int(at));
    orders_->erase(Orders::bySort, node);
    forgetMapped();
    endRemoveRows();
  }
}

void PostSortProxy::rowsRemoved(int first, int last) {
  if (!orders_) {
    endRemoveRows();
    return;
  }
  for (int s = last; s >= first; --s) {
    const uint32_t node = orders_->at(Orders::bySource, size_t(s));
    orders_->erase(Orders::bySource, node);
    orders_->release(node);
  }
  forgetMapped();
}

void PostSortProxy::rowsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
  if (!topLeft.isValid() || !bottomRight.isValid()) return;
  for (int s = topLeft.row(); s <= bottomRight.row(); ++s) {
    if (!orders_) {
      if (inPlace(size_t(s))) {
        Q_EMIT dataChanged(index(s, topLeft.column()), index(s, bottomRight.column()), roles);
        continue;
      }
      holdOrders(size_t(rows().rowCount()));
    }
    const uint32_t node = orders_->at(Orders::bySource, size_t(s));
    const size_t at = orders_->placeOf(Orders::bySort, node);
    if (at == Orders::kAbsent) continue;
    // Its text may have changed.
    orders_->setRank(node, kUnranked);
    size_t now = at;
    if (!inPlace(at)) {
      // Its place among the other rows, which are in order, found without
      // it; the views hear of the move before the orders change.
      orders_->erase(Orders::bySort, node);
      forgetMapped();
      const size_t to = placeFor(s);
      orders_->insert(Orders::bySort, at, node);
      forgetMapped();
      const int destination = int(to > at ? to + 1 : to);
      if (beginMoveRows({}, int(at), int(at), {}, destination)) {
        orders_->erase(Orders::bySort, node);
        orders_->insert(Orders::bySort, to, node);
        forgetMapped();
        endMoveRows();
        now = to;
      }
    }
    Q_EMIT dataChanged(index(int(now), topLeft.column()), index(int(now), bottomRight.column()),
                       roles);
  }
}

void PostSortProxy::rowsChangedTogether(const std::vector<int>& changed) {
  // Every one of the rows already reads as it now stands, so none is placed
  // among the others until all are known: each is taken out, then each put
  // where the rest (in order, with their keys as they were) place it.
  if (!orders_) {
    if (std::all_of(changed.begin(), changed.end(), [this](int s) { return inPlace(size_t(s)); }))
      return;
    holdOrders(size_t(rows().rowCount()));
  }
  std::vector<uint32_t> nodes;
  for (const int s : changed) {
    const uint32_t node = orders_->at(Orders::bySource, size_t(s));
    if (orders_->placeOf(Orders::bySort, node) == Orders::kAbsent) continue;
    orders_->setRank(node, kUnranked);
    nodes.push_back(node);
  }
  // In order already when every pair of neighbours with one of them is.
  if (std::all_of(nodes.begin(), nodes.end(), [this](uint32_t node) {
        return inPlace(orders_->placeOf(Orders::bySort, node));
      }))
    return;
  rearrange([&] {
    for (const uint32_t node : nodes) orders_->erase(Orders::bySort, node);
    forgetMapped();
    for (const uint32_t node : nodes) {
      const int s = int(orders_->placeOf(Orders::bySource, node));
      orders_->insert(Orders::bySort, placeFor(s), node);
      forgetMapped();
    }
  });
}

// ---- PostListView ----

PostListView::PostListView(ScheduleContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("schedule.list"));
  // The empty state lies over the table's centre, in the same cell of one
  // layout, so it has its size as soon as the list is shown.
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  auto* table = new PostTable(this);
  table_ = table;
  table_->setVerticalScrollBar(new ListScrollBar(Qt::Vertical, table_));
  table_->setAccessibleName(QStringLiteral("Posts"));
  model_ = new PostTableModel(context, this);
  proxy_ = new PostSortProxy(this);
  proxy_->setSourceModel(model_);
  table_->setModel(proxy_);
  table_->setItemDelegate(new PostCellDelegate(context, *model_, *table));
  table_->setSortingEnabled(true);
  table_->sortByColumn(3, Qt::AscendingOrder);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the table; the arrows move inside it.
  table_->setTabKeyNavigation(false);
  table_->setWordWrap(true);
  table_->setShowGrid(false);
  // Alternating rows, drawn by the cells (see PostTable).
  table_->setAlternatingRowColors(false);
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
  // The progress marks sit in the Status column alone.
  connect(&context_.signals, &AppModelSignals::pendingIdsChanged, table_, [this] {
    const int status = int(PostColumn::status);
    table_->viewport()->update(QRect(table_->columnViewportPosition(status), 0,
                                     table_->columnWidth(status), table_->viewport()->height()));
  });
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
  // Every weekday and month name of the user's calendar (thirteen months from
  // the start of 2027 hold the Hebrew leap year's two Adars), a two-digit day,
  // hours of both halves of the day, and the untimed word.
  const QFontMetrics metrics(table_->font());
  int widest = metrics.horizontalAdvance(QStringLiteral("Unscheduled"));
  const auto calendar = CalendarContext::current();
  const Timestamp newYear = Timestamp::fromMillis(1'798'804'800'000);  // 2027-01-01T12:00Z
  const Timestamp from = calendar->startOfMonth(newYear).value_or(newYear);
  for (int month = 0; month < 13; ++month) {
    const auto first = calendar->adding(from, CalendarContext::Unit::month, month);
    for (int day = 21; first && day < 28; ++day) {
      const auto date = calendar->startOfDayAfter(*first, day);
      for (const int hour : {10, 22}) {
        const auto at = date ? calendar->settingTime(*date, hour, 58) : std::nullopt;
        if (at) widest = std::max(widest, metrics.horizontalAdvance(Format::dayTime(*at)));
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
