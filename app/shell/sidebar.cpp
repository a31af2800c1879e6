/*
 * Keeps a list of rows and the model's sidebar selection in step, both ways. A click, an arrow key
 * or assistive technology changes the list and ends in choose(), which writes to the model; the
 * model's signal leads back to showSelection(), which moves the list. syncing_ cuts the loop
 * between the two. items_ runs parallel to the list rows and turns a row number into a choice.
 * Titles, glyphs and tones are set once in the constructor, while rebuildBadges() renews the
 * counts as posts, briefs or ideas change.
 */
#include "app/shell/sidebar.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <utility>

#include "app/shell/status_rows.h"
#include "app/ui/painting.h"
#include "app/ui/tokens.h"

namespace larkwell {

namespace {

// Per-item data for RowDelegate, numbered above Qt::UserRole to stay clear of Qt's own roles. A
// role that was not set reads back as an invalid QVariant, which toBool() turns into false and
// toLongLong() into 0, so ordinary rows need no header flag and headers need no badge.
constexpr int kGlyphRole = Qt::UserRole + 1;
constexpr int kToneRole = Qt::UserRole + 2;
constexpr int kBadgeRole = Qt::UserRole + 3;
constexpr int kHeaderRole = Qt::UserRole + 4;

// Draws a row: its glyph, its title and its badge; a header in the caption style.
class RowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool header = index.data(kHeaderRole).toBool();
    return {option.rect.width(), header ? 30 : 28};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The view passes its own painter in, so both ways out of this method, the header's early
    // return included, must restore it, or fonts and pens would leak into what is drawn next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = option.palette;
    const QRectF box = QRectF(option.rect).adjusted(6, 1, -6, -1);
    if (index.data(kHeaderRole).toBool()) {
      painter->setFont(dsCaptionStrong(option.font));
      painter->setPen(DS::Palette::neutral(palette));
      painter->drawText(box.adjusted(6, 8, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        index.data(Qt::DisplayRole).toString());
      painter->restore();
      return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(palette.color(QPalette::Highlight));
      painter->drawRoundedRect(box, 6, 6);
    }
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::WindowText);
    const QVariant tone = index.data(kToneRole);
    const QColor glyphColour =
        selected ? text : (tone.isValid() ? DS::Palette::tone(Tone(tone.toInt()), palette) : text);
    const QByteArray glyph = index.data(kGlyphRole).toByteArray();
    paintGlyph(*painter, glyph.constData(), QPointF(box.left() + 16, box.center().y()), 16,
               glyphColour);

    const int64_t badge = index.data(kBadgeRole).toLongLong();
    QRectF textBox = box.adjusted(32, 0, -8, 0);
    if (badge > 0) {
      const QString count = QString::number(badge);
      painter->setFont(dsCaption(option.font));
      const double w = QFontMetricsF(painter->font()).horizontalAdvance(count);
      // The capsule ends 8 pixels inside the box and is 12 wider than its number. With the box
      // ending at 200 and a number 7 wide, it spans 173 to 192, and the title is then cut off at
      // 167.
      const QRectF capsule(box.right() - 8 - w - 12, box.center().y() - 9, w + 12, 18);
      painter->setPen(Qt::NoPen);
      QColor fill = selected ? text : DS::Palette::neutral(palette);
      fill.setAlphaF(0.18f);
      painter->setBrush(fill);
      painter->drawRoundedRect(capsule, 9, 9);
      painter->setPen(selected ? text : DS::Palette::neutral(palette));
      painter->drawText(capsule, Qt::AlignCenter, count);
      textBox.setRight(capsule.left() - 6);
    }
    painter->setFont(option.font);
    painter->setPen(text);
    const QString title = index.data(Qt::DisplayRole).toString();
    painter->drawText(
        textBox, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(option.font).elidedText(title, Qt::ElideRight, int(textBox.width())));
    painter->restore();
  }
};

}  // namespace

std::vector<SidebarRow> sidebarRows(const AppModel& model) {
  using S = SidebarItem;
  // Schedule rows must stay together ahead of the research rows, because the constructor puts the
  // Research header before the first research row it meets. With the two headers the list numbers
  // run: header 0, schedule 1 to 6, header 7, research 8 to 13.
  return {
      {S::schedule(PostFilter::all), QStringLiteral("All Posts"), "calendar", std::nullopt, 0},
      {S::schedule(PostFilter::needsApproval), QStringLiteral("Needs Approval"), "hand.raised",
       Tone::approval, model.needsApprovalCount()},
      {S::schedule(PostFilter::scheduled), QStringLiteral("Scheduled"), "clock", Tone::scheduled,
       0},
      {S::schedule(PostFilter::draft), QStringLiteral("Drafts"), "pencil.line", Tone::neutral, 0},
      {S::schedule(PostFilter::published), QStringLiteral("Published"), "checkmark.circle",
       Tone::published, 0},
      {S::schedule(PostFilter::failed), QStringLiteral("Failed"), "exclamationmark.triangle",
       Tone::failed, model.failedCount()},
      {S::research(ResearchSection::plan), QStringLiteral("Plan"), "list.bullet.clipboard",
       std::nullopt, 0},
      {S::research(ResearchSection::briefs), QStringLiteral("Briefs"), "doc.text.magnifyingglass",
       std::nullopt, model.unreadBriefsCount()},
      {S::research(ResearchSection::swipes), QStringLiteral("Swipe File"), "square.grid.2x2",
       std::nullopt, 0},
      {S::research(ResearchSection::accounts), QStringLiteral("Accounts"), "person.2", std::nullopt,
       0},
      {S::research(ResearchSection::hooks), QStringLiteral("Hooks"), "text.quote", std::nullopt, 0},
      {S::research(ResearchSection::ideas), QStringLiteral("Ideas"), "lightbulb", std::nullopt,
       model.proposedIdeasCount()},
  };
}

Sidebar::Sidebar(ShellContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("sidebar"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("sidebar.list"));
  list_->setAccessibleName(QStringLiteral("Sidebar"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setItemDelegate(new RowDelegate(list_));
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette palette = list_->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  list_->setPalette(palette);

  auto addHeader = [&](const QString& title) {
    auto* item = new QListWidgetItem(title, list_);
    // Leaving out ItemIsSelectable keeps a header from being selected, but it can still become the
    // current row, which is why choose() has to turn headers away.
    item->setFlags(Qt::ItemIsEnabled);
    item->setData(kHeaderRole, true);
    items_.push_back(std::nullopt);
  };
  bool researchStarted = false;
  addHeader(QStringLiteral("Schedule"));
  for (const auto& row : sidebarRows(context_.model)) {
    if (row.item.researchSection() && !researchStarted) {
      addHeader(QStringLiteral("Research"));
      researchStarted = true;
    }
    auto* item = new QListWidgetItem(row.title, list_);
    item->setData(kGlyphRole, QByteArray(row.glyph));
    if (row.tone) item->setData(kToneRole, int(*row.tone));
    // One entry per list item, pushed in the same order: every lookup between rows and choices
    // depends on the two staying aligned.
    items_.push_back(row.item);
  }
  column->addWidget(list_, 1);
  // Key and focus events reach the list itself, but mouse presses reach its viewport, so
  // eventFilter must watch both.
  list_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);

  auto* pinned = new QWidget(this);
  auto* stack = new QVBoxLayout(pinned);
  stack->setContentsMargins(8, 0, 8, 8);
  stack->setSpacing(0);
  activity_ = new AgentActivityRow(context_, pinned);
  engine_ = new EngineStatusRow(context_, pinned);
  footer_ = new SidebarFooter(context_, pinned);
  stack->addWidget(activity_);
  stack->addSpacing(4);
  stack->addWidget(engine_);
  stack->addWidget(footer_);
  column->addWidget(pinned);

  connect(list_, &QListWidget::currentRowChanged, this, &Sidebar::choose);
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
    if (syncing_) return;
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    // Assistive technology selects a row without making it current: a row
    // selected that way is chosen, as a click would choose it.
    for (QListWidgetItem* item : selected) {
      if (const int row = list_->row(item); row != list_->currentRow()) {
        choose(row);
        return;
      }
    }
    // Clicking where no row is would clear the selection: one row stays chosen.
    if (selected.isEmpty()) showSelection();
  });
  for (auto signal : {&AppModelSignals::postsChanged, &AppModelSignals::briefsChanged,
                      &AppModelSignals::ideasChanged}) {
    connect(&context_.signals, signal, this, &Sidebar::rebuildBadges);
  }
  connect(&context_.signals, &AppModelSignals::sidebarSelectionChanged, this,
          &Sidebar::showSelection);
  // Both calls look rows up in items_, so they can run only after the loop above has filled it.
  rebuildBadges();
  showSelection();
}

int Sidebar::rowOf(const SidebarItem& item) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    // An empty optional never equals a value, so headers are passed over here.
    if (items_[i] == item) return int(i);
  }
  return -1;
}

void Sidebar::rebuildBadges() {
  const auto rows = sidebarRows(context_.model);
  for (const auto& row : rows) {
    // rowOf finds a row for each of these because the constructor built the list from the same
    // sidebarRows; the result is used without a null check, so the set of items must not vary
    // between calls.
    auto* item = list_->item(rowOf(row.item));
    // Written at 0 too, so that an old badge goes away. The accessible text carries the count as
    // well: a title "Failed" with 3 reads "Failed, 3".
    item->setData(kBadgeRole, qlonglong(row.badge));
    item->setData(
        Qt::AccessibleTextRole,
        row.badge > 0 ? row.title + QStringLiteral(", ") + QString::number(row.badge) : row.title);
  }
}

void Sidebar::showSelection() {
  // Moving the current row emits currentRowChanged at once. The flag makes choose() ignore that,
  // so showing the model's selection does not write it back.
  syncing_ = true;
  const int row = rowOf(context_.model.sidebarSelection());
  list_->setCurrentRow(row);
  // Current and selected are separate states in Qt's item views, so the row is also selected
  // outright. When the model's item has no row, rowOf gives -1, item() gives null and the list is
  // left with no current row.
  if (auto* item = list_->item(row)) item->setSelected(true);
  syncing_ = false;
}

int Sidebar::rowAfter(int row, int step) const {
  // Down from row 6 meets the header at 7 and returns 8; up from row 1 meets the header at 0, runs
  // off the list and returns -1. From -1, no current row, a step down finds row 1. Testing r >= 0
  // first keeps a negative number from being cast to size_t.
  for (int r = row + step; r >= 0 && size_t(r) < items_.size(); r += step) {
    if (items_[size_t(r)]) return r;
  }
  return -1;
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress) {
    arrowed_ = false;
  } else if (watched == list_ && event->type() == QEvent::KeyPress) {
    // The list would stop on a section header (which is no choice and gives
    // the row back): Up and Down step over it to the next row.
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is masked out because arrow keys can carry it, as they do on macOS; with
    // Shift, Ctrl or another modifier the key goes on to the list.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    arrowed_ = false;
    if (plain && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
      const int next = rowAfter(list_->currentRow(), key->key() == Qt::Key_Up ? -1 : 1);
      if (next >= 0) {
        // Must be set before setCurrentRow, which runs choose() before it returns: the section
        // shown in response may take the focus during that very call.
        arrowed_ = true;
        list_->setCurrentRow(next);
      }
      // Swallowed even when there is no further row; otherwise the list would handle the key
      // itself and move onto the header.
      return true;
    }
  } else if (watched == list_ && event->type() == QEvent::FocusOut) {
    // A section that takes the focus as it shows (Ideas, for its keys) would
    // end a walk through the rows: the arrows keep the focus here; Tab or a
    // click moves it on.
    const bool taken = static_cast<QFocusEvent*>(event)->reason() == Qt::OtherFocusReason;
    // The exchange comes first so that any loss of focus ends the walk, whatever its reason.
    if (std::exchange(arrowed_, false) && taken) {
      // Queued, so the focus returns after the current change of focus has finished rather than in
      // the middle of it. With list_ as the context object, the call is dropped if the list is
      // destroyed first.
      QMetaObject::invokeMethod(
          list_, [list = list_] { list->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Sidebar::choose(int row) {
  if (syncing_) return;
  // A header or no row at all is not a choice: the list goes back to what the model holds, and the
  // model is left untouched.
  if (row < 0 || size_t(row) >= items_.size() || !items_[size_t(row)]) {
    showSelection();
    return;
  }
  context_.model.setSidebarSelection(*items_[size_t(row)]);
}

}  // namespace larkwell
