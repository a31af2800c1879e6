/*
 * Shows the saved posts as a card grid or a table beside an inspector column, and keeps them in
 * step with the app model. A click on a card or a table row writes the selected id to the model,
 * whose signal leads back into refreshSelection and refreshInspector. A change of filter, layout
 * or data goes through refresh, which filters again, feeds both item models, picks the page to
 * show and ends with those same two calls. Grid and table are both filled whichever one is
 * showing.
 */
#include "app/research/swipe_file_view.h"

#include <QAccessibleActionInterface>
#include <QActionGroup>
#include <QButtonGroup>
#include <QHeaderView>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/research/research_actions.h"
#include "app/research/swipe_card.h"
#include "app/research/swipe_inspector.h"
#include "app/research/swipe_models.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"
#include "core/rules/network_catalog.h"

namespace larkwell {

using ResearchUi::q;

namespace {

constexpr int kInset = 18;
constexpr int kGap = 14;
constexpr int kMinCard = 240;

// The text doubles as the accessible name, so a button later set to icon only, as Inspector is,
// still has a name to announce.
QToolButton* toolButton(const QString& text, const char* glyph, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setAccessibleName(text);
  button->setAutoRaise(true);
  button->setIcon(ResearchUi::icon(glyph, parent->palette().color(QPalette::ButtonText)));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  return button;
}

}  // namespace

// ---- Grid ----

SwipeGrid::SwipeGrid(SwipeCardDelegate* delegate, QWidget* parent)
    : QListView(parent), delegate_(delegate) {
  setObjectName(QStringLiteral("swipes.grid"));
  setAccessibleName(QStringLiteral("Saved posts"));
  setViewMode(QListView::ListMode);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  // One measured card stands for all of them, so the delegate must give every card the same size.
  setUniformItemSizes(true);
  setLayoutMode(QListView::Batched);
  setSpacing(kGap / 2);
  setFrameShape(QFrame::NoFrame);
  // The view itself selects nothing: the chosen card is marked through the model's kSelectedRole,
  // which setSelectedId drives.
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // A bar that came and went would change the viewport's width, and with it the column count,
  // whenever the number of posts changed.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The item spacing already puts 7 pixels outside the outer cards, so a margin of 18 - 7 = 11
  // brings the inset to 18.
  setViewportMargins(kInset - kGap / 2, kInset - kGap / 2, kInset - kGap / 2, kInset - kGap / 2);
  // The view does not take ownership of its delegate; it belongs to whoever created it and must
  // outlive the grid's use of it.
  setItemDelegate(delegate_);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setMouseTracking(true);
}

// The base class goes first so that its own resize work is done before the columns are fitted to
// the new viewport.
void SwipeGrid::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  fitColumns();
}

// Finds how many cards of the minimum width fit side by side, then widens them to share the rest
// of the row. At a viewport width of 800, room is 786, columns is 800 / 254 = 3, and each card
// gets (786 - 28) / 3 - 1 = 251. With its 14 pixels of spacing a card takes 265, so three take 795
// and stay on one row.
void SwipeGrid::fitColumns() {
  // Each item carries half the gap on every side.
  const int room = viewport()->width() - kGap;
  // At least one column, so a very narrow viewport neither divides by zero below nor goes under
  // the minimum card width.
  const int columns = std::max(1, (room + kGap) / (kMinCard + kGap));
  const int width = std::max(kMinCard, (room - (columns - 1) * kGap) / columns - 1);
  // Most small resizes that leave the width as it was need no new layout.
  if (width == cardWidth_) return;
  cardWidth_ = width;
  delegate_->setCardWidth(width);
  // The delegate's new size reaches the view only when the items are laid out again.
  scheduleDelayedItemsLayout();
}

// ---- View ----

SwipeFileView::SwipeFileView(ResearchContext& context, ResearchChrome& chrome, QWidget* parent)
    : QWidget(parent), context_(context), chrome_(chrome) {
  // Builds the toolbar, the two pages and the inspector column, then connects the signals. The
  // closing refresh uses nearly every widget and model made here, so it has to stay last. The
  // context and the chrome are kept by reference and must outlive the view.
  setObjectName(QStringLiteral("swipes"));
  setAccessibleName(QStringLiteral("Swipe File"));

  // Toolbar: Filter, Layout, Inspector.
  filterButton_ = toolButton(QStringLiteral("Filter"), "magnifyingglass", this);
  filterButton_->setObjectName(QStringLiteral("swipes.filter"));
  filterButton_->setPopupMode(QToolButton::InstantPopup);
  filterMenu_ = new QMenu(filterButton_);
  filterButton_->setMenu(filterMenu_);
  // Qt offers a button whose menu opens at once an action that opens
  // nothing; this one opens the menu (later: the menu runs its own loop,
  // which would hold the caller's request).
  setAccessibleActions(
      filterButton_, QAccessible::ButtonMenu,
      {{QAccessibleActionInterface::showMenuAction(), [this] {
          // The button is the timer's context object, so the call is dropped if the button is
          // destroyed first. The menu opens at the button's lower left corner.
          QTimer::singleShot(0, filterButton_, [this] {
            filterMenu_->exec(filterButton_->mapToGlobal(QPoint(0, filterButton_->height())));
          });
        }}});
  chrome.tools()->addWidget(filterButton_);
  auto* layoutPicker = new QWidget(this);
  setAccessibleRole(layoutPicker, QAccessible::PageTabList);
  layoutPicker->setAccessibleName(QStringLiteral("Layout"));
  auto* segments = new QHBoxLayout(layoutPicker);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(0);
  gridButton_ = toolButton(QStringLiteral("Grid"), "square.grid.2x2", layoutPicker);
  tableButton_ = toolButton(QStringLiteral("Table"), "doc.text", layoutPicker);
  // A button group is exclusive by default: checking one layout unchecks the other, and the
  // handlers below act only on the button that turns on.
  auto* group = new QButtonGroup(layoutPicker);
  for (QToolButton* b : {gridButton_, tableButton_}) {
    b->setCheckable(true);
    b->setAutoRaise(false);
    group->addButton(b);
    segments->addWidget(b);
  }
  gridButton_->setChecked(true);
  // State changes, not clicks: assistive technology toggles without one.
  connect(gridButton_, &QToolButton::toggled, this, [this](bool on) {
    // setAsTable stores the new layout before it checks a button, so a toggle it causes itself
    // finds asTable_ already right and does not call back.
    if (on && asTable_) setAsTable(false);
  });
  connect(tableButton_, &QToolButton::toggled, this, [this](bool on) {
    if (on && !asTable_) setAsTable(true);
  });
  chrome.tools()->addWidget(layoutPicker);
  inspectorButton_ = toolButton(QStringLiteral("Inspector"), "sidebar.trailing", this);
  inspectorButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  inspectorButton_->setCheckable(true);
  connect(inspectorButton_, &QToolButton::toggled, this,
          [this](bool on) { context_.model.setShowInspector(on); });
  chrome.tools()->addWidget(inspectorButton_);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* split = new QSplitter(Qt::Horizontal, this);
  // Neither side can be dragged down to nothing; the inspector is hidden only through
  // showInspector.
  split->setChildrenCollapsible(false);
  split->setHandleWidth(1);
  row->addWidget(split);
  auto* content = new QWidget(split);
  stack_ = new QStackedLayout(content);
  delegate_ = new SwipeCardDelegate([&context] { return context.now(); }, this);
  gridModel_ = new SwipeGridModel(this);
  grid_ = new SwipeGrid(delegate_, content);
  grid_->setModel(gridModel_);
  stack_->addWidget(grid_);
  tableModel_ = new SwipeTableModel([&context] { return context.now(); }, this);
  table_ = new QTableView(content);
  table_->setObjectName(QStringLiteral("swipes.table"));
  table_->setAccessibleName(QStringLiteral("Saved posts"));
  // The model has to be set before the header and selection code below: the columns exist only
  // from here on, and setModel gives the table a new selection model.
  table_->setModel(tableModel_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setShowGrid(false);
  table_->setWordWrap(true);
  table_->verticalHeader()->hide();
  // Room for two lines of text, the most the post column returns, plus 8 pixels. With a line
  // spacing of 16 a row is 40 high.
  table_->verticalHeader()->setDefaultSectionSize(2 * fontMetrics().lineSpacing() + 8);
  table_->setFrameShape(QFrame::NoFrame);
  QHeaderView* header = table_->horizontalHeader();
  // The indicator is only drawn here. The view's own sorting stays off, and the order comes from
  // the table model's clickColumn.
  header->setSortIndicatorShown(true);
  header->setSectionsClickable(true);
  header->setStretchLastSection(false);
  const int widths[] = {360, 160, 70, 60, 60, 70, 80};
  for (int c = 0; c < int(std::size(widths)); ++c) table_->setColumnWidth(c, widths[c]);
  // The account column takes whatever width is left over, so the width the loop gave it does not
  // last.
  header->setSectionResizeMode(int(SwipeColumn::account), QHeaderView::Stretch);
  header->setMinimumSectionSize(60);
  connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
    tableModel_->clickColumn(static_cast<SwipeColumn>(section));
    // Sorting moves the posts while the table's selection stays on the same row number, so the row
    // is picked again by id. This also moves the sort indicator.
    refreshSelection();
  });
  stack_->addWidget(table_);
  split->addWidget(content);

  inspectorColumn_ = new QWidget(split);
  inspectorColumn_->setObjectName(QStringLiteral("swipes.inspectorColumn"));
  inspectorColumn_->setMinimumWidth(280);
  inspectorColumn_->setMaximumWidth(440);
  inspectorLayout_ = new QVBoxLayout(inspectorColumn_);
  inspectorLayout_->setContentsMargins(0, 0, 0, 0);
  split->addWidget(inspectorColumn_);
  // Extra window width goes to the posts, while the inspector keeps its width within 280 to 440.
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 0);
  split->setSizes({700, 330});

  // Only the id is written. The highlight and the inspector follow from selectedSwipeIdChanged, as
  // they do for a selection made elsewhere.
  connect(grid_, &QListView::clicked, this, [this](const QModelIndex& index) {
    const auto swipe = index.data(SwipeCardDelegate::kSwipeRole).value<SwipeItem>();
    context_.model.setSelectedSwipeId(swipe.id);
  });
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = grid_->indexAt(at);
    if (!index.isValid()) return;
    // The menu is a temporary that lives until the end of this statement. exec blocks until it
    // closes, so it is destroyed only after the choice has been handled.
    swipeMenu(index.data(SwipeCardDelegate::kSwipeRole).value<SwipeItem>())
        ->exec(grid_->viewport()->mapToGlobal(at));
  });
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // refreshSelection is moving the selection to match the model, so nothing may be written back.
    if (syncing_) return;
    const auto rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
      context_.model.setSelectedSwipeId(std::nullopt);
    } else {
      // Row numbers index the table model's own sorted rows, not filtered_, which can be in
      // another order.
      context_.model.setSelectedSwipeId(tableModel_->rows()[size_t(rows.front().row())].id);
    }
  });
  AppModelSignals& s = context.signals;
  for (auto signal : {&AppModelSignals::swipesChanged, &AppModelSignals::accountsChanged,
                      &AppModelSignals::trackedAccountsChanged})
    connect(&s, signal, this, &SwipeFileView::refresh);
  connect(&s, &AppModelSignals::selectedSwipeIdChanged, this, [this] {
    refreshSelection();
    refreshInspector();
  });
  connect(&s, &AppModelSignals::showInspectorChanged, this, &SwipeFileView::refreshInspector);
  // Nothing has been filled so far; this puts in the first data and picks the first page.
  refresh();
}

SwipeFileView::~SwipeFileView() = default;

// The one way to change the filter, used by the menu items and by the Clear Filters button. It
// refreshes even if the new filter equals the old one.
void SwipeFileView::setFilter(SwipeFilter filter) {
  filter_ = std::move(filter);
  refresh();
}

// Works for a call from code and for a toggled button alike. asTable_ is set first, so that the
// toggle handler sees nothing left to do and refresh runs once.
void SwipeFileView::setAsTable(bool table) {
  asTable_ = table;
  (table ? tableButton_ : gridButton_)->setChecked(true);
  refresh();
}

// Refills the menu from filter_ and the current posts, so the check marks and the tag list are as
// fresh as the last refresh.
void SwipeFileView::buildFilterMenu() {
  filterMenu_->clear();
  const auto picker = [this](const QString& title) {
    QMenu* menu = filterMenu_->addMenu(title);
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    return std::pair{menu, group};
  };
  const auto choice = [this](std::pair<QMenu*, QActionGroup*> at, const QString& text, bool on,
                             std::function<void(SwipeFilter&)> change) {
    QAction* action = at.first->addAction(text);
    action->setCheckable(true);
    action->setChecked(on);
    at.second->addAction(action);
    connect(action, &QAction::triggered, this, [this, change = std::move(change)] {
      // Each item edits one field of a copy, so the other filters stay. With a network and a tag
      // set, choosing "All formats" clears the format alone.
      SwipeFilter next = filter_;
      change(next);
      setFilter(next);
    });
  };
  auto network = picker(QStringLiteral("Network"));
  choice(network, QStringLiteral("All networks"), !filter_.network,
         [](SwipeFilter& f) { f.network.reset(); });
  for (Network n : NetworkStyle::userVisible())
    choice(network, PlainText::title(q(NetworkCatalog::displayName(n))), filter_.network == n,
           [n](SwipeFilter& f) { f.network = n; });
  auto format = picker(QStringLiteral("Format"));
  choice(format, QStringLiteral("All formats"), !filter_.format,
         [](SwipeFilter& f) { f.format.reset(); });
  for (PostFormat fmt : {PostFormat::text, PostFormat::thread, PostFormat::image,
                         PostFormat::carousel, PostFormat::video})
    choice(format, formatLabel(fmt), filter_.format == fmt,
           [fmt](SwipeFilter& f) { f.format = fmt; });
  auto outlier = picker(QStringLiteral("Outlier"));
  for (const OutlierChoice& c : outlierChoices()) {
    // Copied because the action fires long after the loop has ended. The filter later holds this
    // very double, so the exact comparison finds the item again.
    const double minimum = c.minimum;
    choice(outlier, c.label, filter_.minOutlier == minimum,
           [minimum](SwipeFilter& f) { f.minOutlier = minimum; });
  }
  auto tag = picker(QStringLiteral("Tag"));
  choice(tag, QStringLiteral("All tags"), !filter_.tag, [](SwipeFilter& f) { f.tag.reset(); });
  // Tags are gathered from all the posts, not from the filtered ones, so another tag can be chosen
  // while one is already in force.
  for (const std::string& t : allTags(context_.model.swipes()))
    // Tags come from agents: shown as written, no mnemonic.
    choice(tag, PlainText::title(q(t)), filter_.tag == t, [t](SwipeFilter& f) { f.tag = t; });
}

// Brings the whole view up to date with the model and the filter. The grid gets the filtered list
// as filteredSwipes returns it; the table gets the full list with the filter and applies its own
// sort order.
void SwipeFileView::refresh() {
  const AppModel& model = context_.model;
  filtered_ = filteredSwipes(model.swipes(), filter_);
  chrome_.setSubtitle(savedPostsText(filtered_.size()));
  buildFilterMenu();
  // The filled form of the symbol while a filter is on: here, the button stays down.
  filterButton_->setCheckable(true);
  filterButton_->setChecked(filter_.isFiltered());
  filterButton_->setAccessibleDescription(filter_.isFiltered() ? QStringLiteral("Filtered")
                                                               : QString());
  gridModel_->setSwipes(filtered_);
  gridModel_->setSelectedId(model.selectedSwipeId());
  // Resetting the model drops the table's selection without a selectionChanged signal;
  // refreshSelection below puts it back.
  tableModel_->setSwipes(model.swipes(), filter_);
  // The empty state is made anew each time because its text and its button depend on whether a
  // filter is on.
  if (empty_) {
    stack_->removeWidget(empty_);
    // Clear Filters arrives here from a button inside this widget, so the widget must survive
    // until that click has been handled.
    empty_->deleteLater();
    empty_ = nullptr;
  }
  if (filtered_.empty()) {
    if (filter_.isFiltered()) {
      empty_ = new EmptyState(
          QStringLiteral("No saved posts match"), "magnifyingglass",
          QStringLiteral("Nothing in the swipe file fits these filters."),
          QStringLiteral("Clear Filters"), [this] { setFilter(SwipeFilter{}); }, this);
    } else {
      empty_ = new EmptyState(
          QStringLiteral("No saved posts yet"), "square.grid.2x2",
          QStringLiteral("Your agent saves the best posts of the accounts you track here, with "
                         "their outlier score."),
          QStringLiteral("Copy the Research Prompt"),
          [this] {
            context_.copyPrompt(ResearchPrompts::researchNiche, ResearchPrompts::copiedToast);
          },
          this);
    }
    stack_->addWidget(empty_);
    stack_->setCurrentWidget(empty_);
  } else {
    stack_->setCurrentWidget(asTable_ ? static_cast<QWidget*>(table_) : grid_);
  }
  // front() needs an order with at least one entry. The indicator shows the first sort only, even
  // if further ones break ties.
  const SwipeSort first = tableModel_->order().front();
  table_->horizontalHeader()->setSortIndicator(
      int(first.column), first.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  refreshSelection();
  refreshInspector();
}

// Marks the model's selected post in both the grid and the table, without changing the model.
void SwipeFileView::refreshSelection() {
  const auto& selected = context_.model.selectedSwipeId();
  gridModel_->setSelectedId(selected);
  // Without this flag, clearing the table for a post that the filter hides would reach the
  // selection handler and set the selected id to none. As it is, the post stays selected and its
  // inspector stays open.
  syncing_ = true;
  const int row = selected ? tableModel_->rowOf(*selected) : -1;
  if (row < 0) {
    table_->clearSelection();
  } else {
    table_->selectRow(row);
  }
  const SwipeSort first = tableModel_->order().front();
  table_->horizontalHeader()->setSortIndicator(
      int(first.column), first.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  syncing_ = false;
}

// Puts one of two things in the column: the inspector of the selected post or the placeholder. The
// post is looked up in the whole model, so one that the filter hides is still shown.
void SwipeFileView::refreshInspector() {
  const AppModel& model = context_.model;
  {
    // The button only mirrors the model here; unblocked, its toggled signal would write the value
    // straight back.
    const QSignalBlocker quiet(inspectorButton_);
    inspectorButton_->setChecked(model.showInspector());
  }
  // Only the column is hidden. The inspector in it lives on, along with any text typed but not yet
  // saved.
  inspectorColumn_->setVisible(model.showInspector());
  const auto swipe = model.selectedSwipeId() ? model.swipe(*model.selectedSwipeId()) : std::nullopt;
  // For the same post the inspector is kept, because a new one would lose what the user is typing.
  // It is updated only if the post's data differ.
  if (swipe && inspector_ && inspector_->swipe().id == swipe->id) {
    if (!(inspector_->swipe() == *swipe)) inspector_->setSwipe(*swipe);
    return;
  }
  if (inspector_) {
    inspector_->hide();
    // Without a parent it leaves the column's layout at once, while deletion waits for the event
    // loop in case a call from the old inspector led here.
    inspector_->setParent(nullptr);
    inspector_->deleteLater();
    inspector_ = nullptr;
  }
  if (swipe) {
    if (placeholder_) placeholder_->hide();
    inspector_ = new SwipeInspector(context_, *swipe, inspectorColumn_);
    inspectorLayout_->addWidget(inspector_);
    return;
  }
  // Built the first time nothing is selected, then only hidden and shown again.
  if (!placeholder_) {
    auto* box = new QWidget(inspectorColumn_);
    box->setObjectName(QStringLiteral("swipes.noSelection"));
    setAccessibleRole(box, QAccessible::Grouping);
    box->setAccessibleName(QStringLiteral("No post selected"));
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(new GlyphIcon("square.grid.2x2", 32, Tone::neutral, box), 0,
                      Qt::AlignHCenter);
    QLabel* title =
        ResearchUi::label(QStringLiteral("No post selected"), dsLead(), TextLevel::primary, box);
    column->addWidget(title, 0, Qt::AlignHCenter);
    QLabel* text = ResearchUi::label(
        QStringLiteral("Select a saved post to see the full snapshot and turn it into a draft."),
        QFont(), TextLevel::secondary, box);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(1);
    placeholder_ = box;
    inspectorLayout_->addWidget(box);
  }
  placeholder_->show();
}

// Builds the menu for one post. It has no parent, so the returned pointer owns it. The actions
// hold copies of the post or its id and stay valid if a refresh replaces the lists while the menu
// is open.
std::unique_ptr<QMenu> SwipeFileView::swipeMenu(const SwipeItem& swipe) {
  auto menu = std::make_unique<QMenu>();
  AppModel& model = context_.model;
  menu->addAction(QStringLiteral("Draft from This"), [&model, swipe] {
    model.setComposer(swipeDraftRequest(swipe, model.accounts()));
  });
  // Addresses come from agents and network reads: only web addresses are offered.
  if (isWebAddress(swipe.url))
    context_.opener.addOpenAction(*menu, QStringLiteral("Open Original"), q(*swipe.url));
  menu->addSeparator();
  const std::string id = swipe.id;
  menu->addAction(QStringLiteral("Remove from Swipe File"),
                  [&model, id] { ResearchActions::removeSwipe(model, id); });
  return menu;
}

}  // namespace larkwell
