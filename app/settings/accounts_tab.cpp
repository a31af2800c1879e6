/*
 * Shows the accounts in a list beside a detail pane for the chosen one, and sends the user's
 * changes to the core service through the model. The tab's refresh() rebuilds the list from the
 * model, then keeps the open AccountDetail, replaces it, or falls back to the empty state.
 * AccountDetail builds its lasting sections once, and its own refresh() redraws what depends on
 * the account, the model's pending ids and the engine's health. Changes travel the other way: a
 * button hands the model a service call, and accountsChanged brings the result back through the
 * tab to setAccount(). Edits to the rate caps wait in caps_ until they are saved.
 */
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include "app/settings/settings_tabs.h"
#include "app/shell/shell_views.h"
#include "app/ui/accessibility.h"
#include "app/ui/plain_text.h"
#include "core/rules/network_catalog.h"

namespace larkwell {

namespace {

// One account row: badge, handle, status.
QWidget* accountRow(const Account& account, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(6, 2, 6, 2);
  layout->setSpacing(8);
  layout->addWidget(new NetworkBadge(account.network, 22, row));
  auto* text = new QVBoxLayout;
  text->setSpacing(1);
  QLabel* handle = plainLabel(QStringLiteral("@") + qs(account.handle), row);
  handle->setWordWrap(false);
  text->addWidget(handle);
  const auto status = AccountRules::status(account.status);
  QLabel* label = plainLabel(status.text, row);
  label->setFont(dsCaption());
  colourLabel(label, status.tone);
  text->addWidget(label);
  layout->addLayout(text, 1);
  return row;
}

// A section whose header button shows and hides its body.
QWidget* collapsible(const QString& title, QWidget* body, QWidget* parent) {
  auto* section = new QWidget(parent);
  auto* layout = new QVBoxLayout(section);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* header = new QToolButton(section);
  header->setText(PlainText::title(title));
  header->setAccessibleName(title);
  header->setCheckable(true);
  header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  header->setArrowType(Qt::RightArrow);
  header->setAutoRaise(true);
  header->setFont(dsSection());
  layout->addWidget(header);
  // Adding the body to this layout makes it a child of the section, whatever parent it was created
  // with, so the two are destroyed together.
  layout->addWidget(body);
  // Starts closed, in step with the unchecked header and its right arrow. The explicit hide also
  // keeps the body hidden when the section itself is shown.
  body->hide();
  // The body is the connection's context object, so the handler can't run once the body is gone.
  QObject::connect(header, &QToolButton::toggled, body, [header, body](bool on) {
    header->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    body->setVisible(on);
  });
  return section;
}

}  // namespace

// ---- AccountDetail ----

AccountDetail::AccountDetail(ShellContext& context, const SettingsHooks& hooks, Account account,
                             QWidget* parent)
    : QWidget(parent), context_(context), hooks_(hooks), account_(std::move(account)) {
  setObjectName(QStringLiteral("accountDetail"));
  // The draft of the caps has to be filled before build(), which ends in a refresh() that copies
  // it into the steppers, and whose stepper callbacks write through caps_ without checking it.
  caps_ = account_.rateCaps;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  form_ = new GroupedForm(this);
  layout->addWidget(form_);
  build();
  // Both signals change only how the actions row looks (the busy bar, and whether it is enabled),
  // yet they go through the full refresh(). They are connected after build(), when every widget
  // that refresh() touches exists.
  connect(&context_.signals, &AppModelSignals::pendingIdsChanged, this, &AccountDetail::refresh);
  connect(&context_.signals, &AppModelSignals::engineHealthChanged, this, &AccountDetail::refresh);
}

void AccountDetail::setAccount(Account account) {
  // The tab calls this on every refresh of its own, so an unchanged account returns here and its
  // rows aren't torn down and rebuilt for nothing.
  if (account == account_) return;
  // caps_ is left alone, so cap edits not yet saved survive an update to the account, such as a
  // new status.
  account_ = std::move(account);
  refresh();
}

// Runs once, from the constructor. It creates the parts that last as long as the detail, with
// their connections; the identity rows and method lines are left empty for refresh() to fill.
void AccountDetail::build() {
  identity_ = form_->addSection();

  // Connection methods.
  methodsBody_ = new QWidget(this);
  // The layout installs itself on methodsBody_. refresh() fetches it back with a static_cast to
  // QVBoxLayout, so the type here and the cast there must change together.
  new QVBoxLayout(methodsBody_);
  form_->addWidget(collapsible(QStringLiteral("Connection methods"), methodsBody_, this));

  // The section is optional twice over: the hook may be unset, and a hook that is set may return
  // null for this account. Either way the form goes on without it.
  if (NetworkCatalog::hasDeveloperApp(account_.network) && hooks_.developerAppSection) {
    if (QWidget* section = hooks_.developerAppSection(context_.model, account_, this))
      form_->addWidget(section);
  }

  // Rate caps.
  capsBody_ = new QWidget(this);
  auto* caps = new QVBoxLayout(capsBody_);
  posts_ = new WholeStepper([](int64_t v) { return QStringLiteral("Posts per day: %1").arg(v); },
                            AccountRules::kPostsPerDay.min, AccountRules::kPostsPerDay.max,
                            AccountRules::kPostsPerDay.step, capsBody_);
  reads_ = new WholeStepper([](int64_t v) { return QStringLiteral("Reads per hour: %1").arg(v); },
                            AccountRules::kReadsPerHour.min, AccountRules::kReadsPerHour.max,
                            AccountRules::kReadsPerHour.step, capsBody_);
  // The stepper's value, bounds and step are all in seconds, the unit of minSecondsBetweenWrites;
  // only the label turns the value into minutes.
  minutes_ = new WholeStepper(
      [](int64_t v) {
        return QStringLiteral("Minutes between posts: %1").arg(AccountRules::minutesShown(v));
      },
      AccountRules::kSecondsBetweenWrites.min, AccountRules::kSecondsBetweenWrites.max,
      AccountRules::kSecondsBetweenWrites.step, capsBody_);
  posts_->setObjectName(QStringLiteral("stepper.postsPerDay"));
  reads_->setObjectName(QStringLiteral("stepper.readsPerHour"));
  minutes_->setObjectName(QStringLiteral("stepper.minutesBetweenPosts"));
  caps->addWidget(posts_);
  caps->addWidget(reads_);
  caps->addWidget(minutes_);
  saveCaps_ = new QPushButton(QStringLiteral("Save Caps"), capsBody_);
  saveCaps_->setObjectName(QStringLiteral("button.saveCaps"));
  caps->addWidget(saveCaps_, 0, Qt::AlignLeft);
  // Each stepper writes its own field of the draft and nothing is sent to the service yet. The
  // refresh() that follows is what shows or hides Save Caps.
  posts_->changed = [this](int64_t v) {
    caps_->postsPerDay = v;
    refresh();
  };
  reads_->changed = [this](int64_t v) {
    caps_->readsPerHour = v;
    refresh();
  };
  minutes_->changed = [this](int64_t v) {
    caps_->minSecondsBetweenWrites = v;
    refresh();
  };
  connect(saveCaps_, &QPushButton::clicked, this, [this] {
    if (!context_.model.runtime() || !caps_) return;
    // The id and the draft are copied into params, and the work captures that copy, so it doesn't
    // depend on this widget or on later steps of the steppers.
    AccountsUpdateRateCapsParams params{account_.id, *caps_};
    context_.model.perform({account_.id}, std::nullopt, {}, [params](CoreService& service) {
      service.accountsUpdateRateCaps(params, Actor::user);
    });
    reloadAccounts();
  });
  form_->addWidget(collapsible(QStringLiteral("Rate caps"), capsBody_, this));

  FormSection* removal = form_->addSection();
  auto* remove = new QPushButton(QStringLiteral("Remove Account\u2026"), this);
  remove->setObjectName(QStringLiteral("button.removeAccount"));
  removal->addRow(remove);
  connect(remove, &QPushButton::clicked, this, [this] {
    QMessageBox box(QMessageBox::Warning, AccountRules::removeTitle(account_),
                    AccountRules::removeTitle(account_), QMessageBox::Cancel, this);
    // Keeps Qt from guessing the format, so a title built from account data can't be taken for
    // rich text.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(AccountRules::kRemoveMessage);
    QPushButton* confirm = box.addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    box.exec();
    // Only the Remove button goes on; Cancel, Escape and closing the box all leave the account as
    // it is. The explicit this-> is needed because the local button named remove hides the method.
    if (box.clickedButton() == confirm) this->remove();
  });
  // Has to come last: it uses the identity section, the methods layout, the steppers and the save
  // button made above.
  refresh();
}

void AccountDetail::remove() {
  if (!context_.model.runtime()) return;
  const AccountsRemoveParams params{account_.id};
  context_.model.perform({account_.id}, std::string("Removed"), {}, [params](CoreService& service) {
    service.accountsRemove(params, Actor::user);
  });
  reloadAccounts();
}

// Reads the list straight back after a change so the model needn't wait for the service's
// announcement. Without a runtime it does nothing, and if the read throws, the model keeps the
// accounts it had.
void AccountDetail::reloadAccounts() {
  AppRuntime* runtime = context_.model.runtime();
  if (!runtime) return;
  try {
    context_.model.setAccounts(runtime->service()->accountsList().items);
  } catch (const std::exception&) {
    // The service announces the change when its work is done; the model reloads then.
  }
}

void AccountDetail::refresh() {
  const Account& a = account_;
  AppModel& model = context_.model;
  // The identity rows are rebuilt from nothing each time, so optional ones (status detail, last
  // check, the needsYou buttons, the busy bar) come and go without any tracking.
  identity_->clearRows();
  identity_->setFooter(AccountRules::detailFooter(a));

  auto* who = new QWidget(this);
  auto* whoRow = new QHBoxLayout(who);
  whoRow->setContentsMargins(0, 0, 0, 0);
  whoRow->setSpacing(10);
  whoRow->addWidget(new NetworkBadge(a.network, 28, who));
  auto* names = new QVBoxLayout;
  QLabel* handle = plainLabel(QStringLiteral("@") + qs(a.handle), who);
  handle->setFont(dsSection());
  names->addWidget(handle);
  names->addWidget(secondaryLabel(qs(NetworkCatalog::displayName(a.network)), std::nullopt, who));
  whoRow->addLayout(names, 1);
  const auto stability = AccountRules::stability(a.networkStability);
  whoRow->addWidget(new Tag(stability.text, stability.tone, nullptr, who));
  identity_->addRow(who);

  const auto status = AccountRules::status(a.status);
  QLabel* statusLabel = plainLabel(status.text, this);
  statusLabel->setWordWrap(false);
  colourLabel(statusLabel, status.tone);
  identity_->addLabelled(QStringLiteral("Status"), statusLabel);
  if (a.statusDetail) {
    QLabel* detail = plainLabel(qs(*a.statusDetail), this);
    detail->setFont(dsMeta());
    // The detail text is coloured as a failure only while the account waits for the user; in any
    // other status it is a neutral remark.
    colourLabel(detail, a.status == AccountStatus::needsYou ? Tone::failed : Tone::neutral);
    identity_->addRow(detail);
  }
  if (a.lastCheckedAt) {
    identity_->addLabelled(
        QStringLiteral("Last checked"),
        secondaryLabel(relativeTimeText(*a.lastCheckedAt, context_.now()), std::nullopt, this));
  }

  auto* actions = new QWidget(this);
  actions->setObjectName(QStringLiteral("accountActions"));
  auto* row = new QHBoxLayout(actions);
  row->setContentsMargins(0, 0, 0, 0);
  const auto signIn = AccountRules::signInButton(a);
  auto* signInButton = new QPushButton(PlainText::title(signIn.title), actions);
  signInButton->setObjectName(QStringLiteral("button.signIn"));
  signInButton->setDefault(signIn.prominent);
  signInButton->setFlat(!signIn.prominent);
  row->addWidget(signInButton);
  // The click handlers and the work they start hold their own copy of the id, so the asynchronous
  // call doesn't reach back into this widget, which may be replaced before it finishes. Capturing
  // model by reference binds to the AppModel itself, not to the local name, and so outlasts this
  // call.
  const std::string id = a.id;
  connect(signInButton, &QPushButton::clicked, this, [&model, id] {
    if (!model.runtime()) return;
    model.performAsync({id}, std::string("Sign in in the window that opened"),
                       [id](CoreService& s) {
                         s.accountsRequestSignIn(AccountsRequestSignInParams{id}, Actor::user);
                       });
  });
  auto* check = new QPushButton(QStringLiteral("Check Session"), actions);
  row->addWidget(check);
  connect(check, &QPushButton::clicked, this, [&model, id] {
    if (!model.runtime()) return;
    model.performAsync({id}, std::nullopt, [id](CoreService& s) {
      s.accountsCheckSession(AccountsCheckSessionParams{id}, Actor::user);
    });
  });
  if (a.status == AccountStatus::needsYou) {
    auto* report = new QPushButton(QStringLiteral("Report This"), actions);
    row->addWidget(report);
    // Unlike its neighbours this handler reads account_ when clicked, so the report carries the
    // account as it stands then.
    connect(report, &QPushButton::clicked, this,
            [this] { context_.model.reportProblem(std::nullopt, std::nullopt, account_); });
    auto* resume = new QPushButton(QStringLiteral("I Resolved It, Resume"), actions);
    row->addWidget(resume);
    connect(resume, &QPushButton::clicked, this, [&model, id] {
      if (!model.runtime()) return;
      model.performAsync({id}, std::nullopt, [id](CoreService& s) {
        s.accountsResume(AccountsResumeParams{id}, Actor::user);
      });
    });
  }
  if (model.pendingIds().contains(a.id)) {
    auto* busy = new QProgressBar(actions);
    // An empty range, 0 to 0, makes Qt draw a moving busy bar instead of a percentage. It goes
    // away when pendingIdsChanged triggers a refresh and the id is no longer pending.
    busy->setRange(0, 0);
    busy->setMaximumWidth(40);
    busy->setTextVisible(false);
    busy->setAccessibleName(QStringLiteral("Working"));
    row->addWidget(busy);
  }
  row->addStretch();
  // Disables every button in the row at once unless the engine is running; engineHealthChanged
  // brings the code back here to enable them again.
  actions->setEnabled(model.engineHealth().state == EngineState::running);
  identity_->addRow(actions);

  // Methods.
  auto* methods = static_cast<QVBoxLayout*>(methodsBody_->layout());
  // takeAt() hands over the layout item but not its widget, which still belongs to methodsBody_.
  // Both have to be deleted, or old lines would stay on screen beneath the new ones.
  while (QLayoutItem* item = methods->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  for (const MethodState& method : a.methods) {
    auto* line = new QWidget(methodsBody_);
    auto* lineRow = new QHBoxLayout(line);
    lineRow->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(AccountRules::methodLabel(method.method), line));
    texts->addWidget(secondaryLabel(AccountRules::operationList(method), dsCaption(), line));
    lineRow->addLayout(texts, 1);
    if (method.note) lineRow->addWidget(secondaryLabel(qs(*method.note), dsCaption(), line));
    const auto look = AccountRules::stability(method.stability);
    lineRow->addWidget(new Tag(look.text, look.tone, nullptr, line));
    line->setEnabled(method.available);  // drawn faded when nothing works yet
    methods->addWidget(line);
  }

  // Caps.
  if (caps_) {
    posts_->setValue(caps_->postsPerDay);
    reads_->setValue(caps_->readsPerHour);
    minutes_->setValue(caps_->minSecondsBetweenWrites);
    // The button shows only while the draft differs from the stored caps. With 10 posts per day
    // stored, stepping to 11 shows it and stepping back to 10 hides it; after a save it hides once
    // the updated account arrives.
    saveCaps_->setVisible(*caps_ != a.rateCaps);
  }
}

// ---- AccountsTab ----

AccountsTab::AccountsTab(ShellContext& context, const SettingsHooks& hooks, QWidget* parent)
    : SettingsTab(parent), context_(context), hooks_(hooks) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* left = new QWidget(this);
  left->setFixedWidth(220);
  auto* leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  list_ = new QListWidget(left);
  list_->setObjectName(QStringLiteral("list.accounts"));
  list_->setAccessibleName(QStringLiteral("Accounts"));
  leftColumn->addWidget(list_, 1);
  auto* add = new QPushButton(QStringLiteral("+ Add Account"), left);
  add->setObjectName(QStringLiteral("button.addAccount"));
  add->setAccessibleName(QStringLiteral("Add Account"));
  add->setFlat(true);
  auto* addRow = new QHBoxLayout;
  addRow->setContentsMargins(8, 8, 8, 8);
  addRow->addWidget(add);
  addRow->addStretch();
  leftColumn->addLayout(addRow);
  layout->addWidget(left);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::VLine);
  divider->setFrameShadow(QFrame::Plain);
  hideFromAccessibility(divider);
  layout->addWidget(divider);

  side_ = new QStackedWidget(this);
  empty_ = new EmptyState(
      QStringLiteral("No accounts"), "plus",
      QStringLiteral(
          "Add the accounts you post from. You sign in once, in a browser window Larkwell opens."),
      QStringLiteral("Add Account"), [this] { addAccount(); }, side_);
  empty_->setObjectName(QStringLiteral("emptyState.accounts"));
  side_->addWidget(empty_);
  layout->addWidget(side_, 1);

  connect(add, &QPushButton::clicked, this, &AccountsTab::addAccount);
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Rebuilding the list also changes its current row. Without the refreshing_ check that would
    // call select(), and so refresh(), from inside refresh(); a row of -1 has no item to read.
    if (refreshing_ || row < 0) return;
    select(list_->item(row)->data(Qt::UserRole).toString().toStdString());
  });
  connect(&context_.signals, &AppModelSignals::accountsChanged, this, &AccountsTab::refresh);
  refresh();
}

void AccountsTab::appear() {
  // Picks the first account in display order only when nothing was chosen before, so coming back
  // to the tab keeps the earlier choice.
  if (!selection_) {
    const auto ordered = AccountRules::ordered(context_.model.accounts());
    if (!ordered.empty()) selection_ = ordered.front().id;
  }
  refresh();
}

void AccountsTab::select(const std::optional<std::string>& id) {
  selection_ = id;
  refresh();
}

void AccountsTab::addAccount() {
  if (hooks_.addAccount) {
    // The flow may report its new account after the tab has been destroyed. The QPointer is null
    // by then and the id is dropped.
    QPointer<AccountsTab> self(this);
    hooks_.addAccount(context_.model, window(), [self](const std::string& id) {
      if (self) self->select(id);
    });
    return;
  }
  // Without the add-account flow: the shell's stand-in sheet.
  QDialog* sheet = withStandIns(ShellViews{}).addAccount(context_.model, std::nullopt, window());
  // open() returns at once, so nobody here is left to delete the sheet; it deletes itself when
  // closed.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->open();
}

void AccountsTab::refresh() {
  const std::vector<Account>& accounts = context_.model.accounts();
  const auto ordered = AccountRules::ordered(accounts);
  refreshing_ = true;
  list_->clear();
  int current = -1;
  for (const Account& account : ordered) {
    auto* item = new QListWidgetItem(list_);
    item->setData(Qt::UserRole, qs(account.id));
    const QString name = AccountRules::rowAccessibleName(account);
    // The item has no text of its own, as the row widget does the drawing, so the name for
    // assistive technology has to be set on the item.
    item->setData(Qt::AccessibleTextRole, name);
    item->setToolTip(name);
    QWidget* row = accountRow(account, list_);
    // The list doesn't take an item's height from the widget placed on it; without this hint the
    // rows would be sized as if for an empty line of text.
    item->setSizeHint(row->sizeHint());
    list_->setItemWidget(item, row);
    // The item was appended when it was constructed, so its row is the count less one: if the
    // second of three accounts is selected, the count is 2 at that point and current becomes 1.
    if (selection_ && account.id == *selection_) current = list_->count() - 1;
  }
  // Still -1 when nothing is selected or the selected account is no longer listed, which leaves
  // the list without a current row. It must stay ahead of clearing refreshing_.
  list_->setCurrentRow(current);
  refreshing_ = false;

  const auto shown = AccountRules::detailAccount(selection_, accounts);
  if (!shown) {
    if (detail_) detail_->deleteLater();
    side_->setCurrentWidget(empty_);
    return;
  }
  // For the same account the widget is kept and only given new data, so opened sections and
  // unsaved caps survive. Choosing another account builds a new detail, and the old one's draft
  // goes with it.
  if (detail_ && detail_->accountId() == shown->id) {
    detail_->setAccount(*shown);
    return;
  }
  if (detail_) {
    side_->removeWidget(detail_);
    // Deletion waits for the event loop because this refresh can be reached from a handler of the
    // old detail, for example through reloadAccounts(), and that code still has to return.
    detail_->deleteLater();
  }
  detail_ = new AccountDetail(context_, hooks_, *shown, side_);
  side_->addWidget(detail_);
  side_->setCurrentWidget(detail_);
}

}  // namespace larkwell
