/*
 * Shows the tracked accounts as a sortable table, with an empty state in its place when there are
 * none, and provides the dialog that adds one. The view reads the account list from the app model
 * at construction and whenever trackedAccountsChanged fires, and hands a copy to the table model,
 * which sorts it by its own comparators. The dialog and the row menus act on the app model, so
 * their effects reach the table only through the next refresh. A header click reorders the rows
 * already held.
 */
#include "app/research/tracked_accounts_view.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/research/research_actions.h"
#include "app/research/swipe_card.h"
#include "app/shell/activity_rows.h"
#include "app/ui/components.h"
#include "app/ui/format.h"
#include "app/ui/presentation.h"
#include "app/ui/tokens.h"
#include "core/rules/network_catalog.h"

namespace larkwell {

using ResearchUi::q;

// ---- Table model ----

TrackedTableModel::TrackedTableModel(std::function<Timestamp()> now, QObject* parent)
    : QAbstractTableModel(parent), now_(std::move(now)) {}

// Sorts its own copy before the reset starts, so a view that reads the rows again finds them in
// order. order_ is left alone, so new data keeps the order last clicked.
void TrackedTableModel::setAccounts(std::vector<TrackedAccount> accounts) {
  sortTracked(accounts, order_);
  beginResetModel();
  rows_ = std::move(accounts);
  endResetModel();
}

void TrackedTableModel::clickColumn(TrackedColumn column) {
  order_ = clickedOrder(order_, column);
  Q_EMIT layoutAboutToBeChanged();
  sortTracked(rows_, order_);
  Q_EMIT layoutChanged();
}

// A valid parent is a cell, and a table's cells have no children.
int TrackedTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int TrackedTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(kTitles.size());
}

// UserRole gives the account's id in every column, so any cell of a row can name its account; the
// context menu relies on this.
QVariant TrackedTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TrackedAccount& account = rows_[size_t(index.row())];
  const auto column = static_cast<TrackedColumn>(index.column());
  if (role == Qt::UserRole) return q(account.id);
  if (role == Qt::DecorationRole && column == TrackedColumn::account)
    return SwipeCardStyle::networkPixmap(account.network, 16);
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  switch (column) {
    case TrackedColumn::account:
      return ResearchUi::handle(account.handle);
    case TrackedColumn::role:
      return capitalised(wireString(account.role));
    case TrackedColumn::followers:
      return Format::compact(account.followers);
    case TrackedColumn::postsPerWeek:
      return Format::compact(account.postsPerWeek);
    case TrackedColumn::usual:
      return usualText(account);
    case TrackedColumn::best:
      return account.bestOutlier30d ? Format::outlier(account.bestOutlier30d) : QString();
    case TrackedColumn::checked:
      // The age is worked out from now_ at each call, so the text is as fresh as the view's last
      // request for it.
      return account.lastCheckedAt ? ActivityRows::relativeTime(*account.lastCheckedAt, now_())
                                   : QStringLiteral("Never");
  }
  return {};
}

QVariant TrackedTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Sections, kTitles and TrackedColumn share one numbering, because column numbers are cast
  // straight to the enum. A new column needs the same position in both.
  if (section < 0 || section >= kTitles.size()) return {};
  return kTitles[section];
}

// ---- Sheet ----

AddTrackedAccountSheet::AddTrackedAccountSheet(ResearchContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
  setWindowTitle(QStringLiteral("Track an Account"));
  setFixedWidth(420);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);
  QFont title = textStyle(TextStyle::title3);
  title.setWeight(QFont::DemiBold);
  column->addWidget(
      ResearchUi::label(QStringLiteral("Track an Account"), title, TextLevel::primary, this));
  auto* form = new QFormLayout;
  input_ = new QLineEdit(this);
  input_->setObjectName(QStringLiteral("track.input"));
  network_ = new QComboBox(this);
  network_->setObjectName(QStringLiteral("track.network"));
  for (Network n : NetworkStyle::userVisible())
    network_->addItem(q(NetworkCatalog::displayName(n)), int(n));
  network_->setCurrentIndex(network_->findData(int(Network::x)));
  role_ = new QComboBox(this);
  role_->setObjectName(QStringLiteral("track.role"));
  role_->addItem(QStringLiteral("Competitor"), int(TrackedAccountRole::competitor));
  role_->addItem(QStringLiteral("Inspiration"), int(TrackedAccountRole::inspiration));
  role_->addItem(QStringLiteral("Your own"), int(TrackedAccountRole::own));
  form->addRow(QStringLiteral("Profile URL or @handle"), input_);
  form->addRow(QStringLiteral("Network"), network_);
  form->addRow(QStringLiteral("Role"), role_);
  column->addLayout(form);
  error_ = ResearchUi::label(QString(), dsMeta(), TextLevel::primary, this);
  error_->setObjectName(QStringLiteral("track.error"));
  error_->setWordWrap(true);
  // A label draws its text in WindowText, so changing that one role on a copy of its palette
  // colours the message and nothing else.
  QPalette failed = error_->palette();
  failed.setColor(QPalette::WindowText, DS::Palette::failed.resolve(failed));
  error_->setPalette(failed);
  error_->hide();
  column->addWidget(error_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  track_ = new QPushButton(QStringLiteral("Track"), this);
  track_->setDefault(true);
  track_->setEnabled(false);
  connect(track_, &QPushButton::clicked, this, &AddTrackedAccountSheet::add);
  buttons->addWidget(track_);
  column->addLayout(buttons);
  // Runs on every edit. A network picked by hand is passed to the next guess as the current one,
  // so it can still change when the text does.
  connect(input_, &QLineEdit::textChanged, this, [this](const QString& text) {
    const auto current = static_cast<Network>(network_->currentData().toInt());
    network_->setCurrentIndex(network_->findData(int(guessNetwork(text, current))));
    track_->setEnabled(canTrack(text));
  });
}

// isHidden() reflects the label's own hide() and show(), so the message can be read even while the
// sheet itself is not on screen.
QString AddTrackedAccountSheet::error() const {
  return error_->isHidden() ? QString() : error_->text();
}

// Ends in one of three ways: an attempt that was not made leaves the sheet as it is, a failure
// shows its message and keeps the input for another try, and success closes the sheet.
void AddTrackedAccountSheet::add() {
  const auto outcome = ResearchActions::track(
      context_.model, static_cast<Network>(network_->currentData().toInt()),
      input_->text().toStdString(), static_cast<TrackedAccountRole>(role_->currentData().toInt()));
  if (!outcome.attempted) return;
  if (outcome.error) {
    error_->setText(q(*outcome.error));
    error_->show();
    return;
  }
  accept();
}

// ---- View ----

TrackedAccountsView::TrackedAccountsView(ResearchContext& context, ResearchChrome& chrome,
                                         QWidget* parent)
    : QWidget(parent), context_(context), chrome_(chrome) {
  setObjectName(QStringLiteral("tracked"));
  setAccessibleName(QStringLiteral("Accounts"));
  auto* track = new QToolButton(this);
  track->setText(QStringLiteral("Track Account"));
  track->setAccessibleName(QStringLiteral("Track Account"));
  track->setIcon(ResearchUi::icon("plus", palette().color(QPalette::ButtonText)));
  track->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(track, &QToolButton::clicked, this, [this] { openSheet(); });
  chrome.tools()->addWidget(track);

  stack_ = new QStackedLayout(this);
  // The clock captures the context by reference, so the context must outlive the model.
  model_ = new TrackedTableModel([&context] { return context.now(); }, this);
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("tracked.table"));
  table_->setAccessibleName(QStringLiteral("Tracked accounts"));
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setShowGrid(false);
  table_->verticalHeader()->hide();
  table_->setFrameShape(QFrame::NoFrame);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  QHeaderView* header = table_->horizontalHeader();
  header->setSortIndicatorShown(true);
  header->setSectionsClickable(true);
  // One width per column, in kTitles order. They are set after setModel because the header has no
  // sections before it; column 0 then stretches, which overrides its 180.
  const int widths[] = {180, 90, 80, 90, 100, 120, 100};
  for (int c = 0; c < int(std::size(widths)); ++c) table_->setColumnWidth(c, widths[c]);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  // The view's own sorting stays off: the model sorts, and the arrow is then set from its first
  // comparator so that the two agree. This needs order() never to be empty.
  connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
    model_->clickColumn(static_cast<TrackedColumn>(section));
    const TrackedSort first = model_->order().front();
    table_->horizontalHeader()->setSortIndicator(
        int(first.column), first.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  });
  // The position is in the viewport's coordinates, which start below the header, so both the
  // lookup and the mapping to the screen go through the viewport. The menu lives until exec()
  // returns.
  connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = table_->indexAt(at);
    if (!index.isValid()) return;
    auto menu = rowMenu(index.data(Qt::UserRole).toString().toStdString());
    if (!menu->actions().isEmpty()) menu->exec(table_->viewport()->mapToGlobal(at));
  });
  stack_->addWidget(table_);
  empty_ = new EmptyState(
      QStringLiteral("No tracked accounts"), "person.2",
      QStringLiteral("Track 5-20 accounts per network: competitors, "
                     "inspiration and your own."),
      QStringLiteral("Track an Account"), [this] { openSheet(); }, this);
  stack_->addWidget(empty_);
  connect(&context.signals, &AppModelSignals::trackedAccountsChanged, this,
          &TrackedAccountsView::refresh);
  // The first fill comes last because it needs the model, the header and both pages of the stack.
  refresh();
}

// The model reset also clears the table's selection. The arrow is set here too, so that the
// default order shows before any header is clicked.
void TrackedAccountsView::refresh() {
  const auto& accounts = context_.model.trackedAccounts();
  model_->setAccounts(accounts);
  chrome_.setSubtitle(QStringLiteral("%1 tracked").arg(qsizetype(accounts.size())));
  const TrackedSort first = model_->order().front();
  table_->horizontalHeader()->setSortIndicator(
      int(first.column), first.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  stack_->setCurrentWidget(accounts.empty() ? empty_ : static_cast<QWidget*>(table_));
}

// Returns while the sheet is still open. It deletes itself on closing, so the pointer must not be
// used after that. The modality is set before show() because it has no effect on a visible window.
AddTrackedAccountSheet* TrackedAccountsView::openSheet() {
  auto* sheet = new AddTrackedAccountSheet(context_, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->show();
  return sheet;
}

// The actions capture the id by value and not the found account, since the list may change while
// the menu is open.
std::unique_ptr<QMenu> TrackedAccountsView::rowMenu(const std::string& trackedId) {
  auto menu = std::make_unique<QMenu>();
  const auto& accounts = context_.model.trackedAccounts();
  const auto found = std::find_if(accounts.begin(), accounts.end(),
                                  [&](const TrackedAccount& a) { return a.id == trackedId; });
  if (found == accounts.end()) return menu;
  AppModel& model = context_.model;
  if (isWebAddress(found->url))
    context_.opener.addOpenAction(*menu, QStringLiteral("Open Profile"), q(*found->url));
  menu->addAction(QStringLiteral("Show Saved Posts"), [&model] {
    model.setSidebarSelection(SidebarItem::research(ResearchSection::swipes));
  });
  QAction* refresh = menu->addAction(QStringLiteral("Refresh Now"), [&model, trackedId] {
    ResearchActions::refresh(model, trackedId);
  });
  // Checked once, as the menu is built: a refresh already pending for this account disables the
  // action.
  refresh->setEnabled(model.pendingIds().count(trackedId) == 0);
  menu->addSeparator();
  menu->addAction(QStringLiteral("Stop Tracking"),
                  [&model, trackedId] { ResearchActions::untrack(model, trackedId); });
  return menu;
}

}  // namespace larkwell
