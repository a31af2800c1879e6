/*
 * Builds the part of an account's page where a developer app, or Larkwell's own TikTok app, is
 * connected, together with a row that lists recent videos on request. The constructor makes the
 * fixed widgets once; refresh() then decides from the model's account, the shared ConnectionState
 * and two local flags which of them show, what they say and whether they are enabled. User input
 * goes out through actions_ under the account id, and changes come back through the model observer
 * or the connection's changed callback, both of which run refresh() again. Service calls go
 * through model_.background, which hands the result over in a shared pointer and checks a QPointer
 * before touching the widget.
 */
#include "app/accounts/developer_app_section.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/accounts/accounts_widgets.h"
#include "app/accounts/developer_app_rules.h"
#include "app/model/app_model.h"
#include "app/ui/format.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"
#include "app/ui/url_opener.h"
#include "core/rules/network_catalog.h"
#include "core/service/core_service.h"

namespace larkwell {

namespace {

// A row of a caption label and a control.
QWidget* labelled(QLabel** label, const QString& text, QWidget* control, QWidget* parent) {
  // The control may arrive without a parent, because it is moved into the row here. Callers keep
  // the returned row so that caption and control are shown or hidden together, and they get the
  // caption through the label out-parameter in case its text changes later.
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  *label = PlainText::label(text, row);
  (*label)->setMinimumWidth(150);
  (*label)->setBuddy(control);
  layout->addWidget(*label, 0, Qt::AlignVCenter);
  control->setParent(row);
  layout->addWidget(control, 1);
  return row;
}

QProgressBar* smallSpinner(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  // A range of 0 to 0 puts QProgressBar in its busy state, which suits work with no known length.
  // With the text switched off, the accessible name is what tells a screen reader what the bar
  // means.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedSize(48, 8);
  bar->setAccessibleName(QStringLiteral("Working"));
  return bar;
}

}  // namespace

// ---- RecentVideosRow ----

RecentVideosRow::RecentVideosRow(AppModel& model, std::string accountId, QWidget* parent)
    : QWidget(parent), model_(model), accountId_(std::move(accountId)) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  auto* header = new QHBoxLayout();
  QLabel* title = PlainText::label(QStringLiteral("Your recent videos"), this);
  QFont strong = textStyle(TextStyle::subheadline);
  strong.setWeight(QFont::DemiBold);
  title->setFont(strong);
  header->addWidget(title);
  header->addStretch(1);
  progress_ = smallSpinner(this);
  header->addWidget(progress_);
  button_ = new QPushButton(QStringLiteral("Show"), this);
  button_->setObjectName(QStringLiteral("tiktok-recent-videos"));
  // Inside a QDialog a push button is auto-default unless told otherwise, so pressing Enter
  // elsewhere in the dialog could trigger it. The other buttons built here turn it off for the
  // same reason.
  button_->setAutoDefault(false);
  connect(button_, &QPushButton::clicked, this, &RecentVideosRow::load);
  header->addWidget(button_);
  col->addLayout(header);
  body_ = new QWidget(this);
  // Constructing the layout with body_ as its parent also installs it, which is why
  // body_->layout() works on the next line and later in refresh().
  new QVBoxLayout(body_);
  body_->layout()->setContentsMargins(0, 0, 0, 0);
  body_->layout()->setSpacing(4);
  col->addWidget(body_);
  refresh();
}

// Starts one fetch at a time: a call made while loading_ is set, or without a runtime, does
// nothing. The refresh() before the work starts shows the spinner, disables the button and removes
// an old error, while videos from an earlier fetch stay listed until the new answer arrives.
void RecentVideosRow::load() {
  if (!model_.runtime() || loading_) return;
  loading_ = true;
  error_.reset();
  refresh();
  // The worker fills this vector and the completion empties it, so both closures share ownership
  // and neither depends on this widget's lifetime. The id is copied for the same reason: the
  // worker must not read a member of a widget that may be gone.
  auto posts = std::make_shared<std::vector<RemotePost>>();
  QPointer<RecentVideosRow> self(this);
  const std::string id = accountId_;
  // The read reaches the network; it runs on the model's workers.
  model_.background(
      [posts, id](CoreService& service) {
        AccountsLatestPostsParams params;
        params.accountId = id;
        params.limit = 6;
        *posts = service.accountsLatestPosts(params, Actor::user).posts;
      },
      [self, posts](const std::optional<std::string>& error) {
        // The row can be destroyed while the fetch is running, for instance when the section drops
        // it after a disconnect; the QPointer is then null and the result is discarded.
        if (!self) return;
        if (error) {
          self->loaded(std::nullopt, *error);
        } else {
          self->loaded(std::move(*posts), std::nullopt);
        }
      });
}

// Ends a fetch, whether it succeeded or failed. loading_ has to be cleared on both paths, since
// load() refuses to start while it is set.
void RecentVideosRow::loaded(std::optional<std::vector<RemotePost>> posts,
                             std::optional<std::string> error) {
  loading_ = false;
  // A failure brings no posts, so the earlier list is kept rather than wiped. The error hides it
  // for now, and the next load() clears the error and shows it again.
  if (posts) posts_ = std::move(posts);
  error_ = std::move(error);
  refresh();
}

// Returns the accessible name of each line on display, whether video, error or the empty notice.
// It looks at direct children only, so the labels and icons nested inside a video line are not
// counted as lines of their own.
QStringList RecentVideosRow::lines() const {
  QStringList out;
  for (QWidget* line : body_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    out << line->accessibleName();
  return out;
}

// Rebuilds the row from loading_, error_ and posts_. An error takes the place of the list; an
// unset posts_ means nothing has been fetched yet and leaves the body blank, while an empty one
// means the fetch found no videos and gets a notice.
void RecentVideosRow::refresh() {
  progress_->setVisible(loading_);
  button_->setText(posts_ ? QStringLiteral("Refresh") : QStringLiteral("Show"));
  button_->setEnabled(!loading_);
  auto* layout = body_->layout();
  // takeAt() hands over the layout item but not its widget, so both are deleted, the widget first
  // because it is reached through the item. Deleting at once rather than with deleteLater() means
  // lines() cannot find old rows among the children of body_.
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (error_) {
    QLabel* label = textLabel(*error_, dsCaption(), false, body_);
    setForeground(label, Hue::failed);
    label->setAccessibleName(qs(*error_));
    layout->addWidget(label);
    return;
  }
  if (!posts_) return;
  if (posts_->empty()) {
    QLabel* label = textLabel("No public videos yet.", dsCaption(), true, body_);
    label->setAccessibleName(label->text());
    layout->addWidget(label);
  }
  size_t shown = 0;
  for (const RemotePost& post : *posts_) {
    // Stops at the seventh post, so eight posts would give six lines. It matches the limit
    // requested in load() and holds even if more come back.
    if (shown++ == 6) break;
    auto* line = new QWidget(body_);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QString text = post.text.empty() ? QStringLiteral("Untitled video") : qs(post.text);
    QLabel* title = PlainText::label(text, line);
    title->setFont(dsCaption());
    title->setTextFormat(Qt::PlainText);
    row->addWidget(title, 1);
    // Collects the parts of the line's accessible name in the order they are laid out. A post
    // "Cat" with 1200 views, 30 likes and no date becomes "Cat, 1200 views, 30 likes".
    QStringList name{text};
    auto count = [&](std::optional<int64_t> value, const char* symbol, const char* what) {
      // A missing number is left out altogether, icon included, while a real zero is still shown
      // as 0.
      if (!value) return;
      row->addWidget(new GlyphIcon(glyphFor(symbol), 12, Tone::neutral, line));
      QLabel* number = PlainText::label(QString::number(*value), line);
      number->setFont(dsCaption());
      row->addWidget(number);
      name << QStringLiteral("%1 %2").arg(*value).arg(QString::fromUtf8(what));
    };
    if (post.metrics) {
      count(post.metrics->views, "eye", "views");
      count(post.metrics->likes, "heart", "likes");
    }
    if (post.postedAt) {
      QLabel* date = PlainText::label(Format::short_(*post.postedAt), line);
      date->setFont(dsCaption());
      setSecondary(date);
      row->addWidget(date);
      name << date->text();
    }
    line->setAccessibleName(name.join(QStringLiteral(", ")));
    layout->addWidget(line);
  }
}

// ---- DeveloperAppSection ----

DeveloperAppSection::DeveloperAppSection(AppModel& model, std::string accountId,
                                         Clipboard& clipboard, const UrlOpener& opener,
                                         QWidget* parent)
    : QWidget(parent),
      model_(model),
      accountId_(std::move(accountId)),
      opener_(opener),
      connection_(std::make_shared<ConnectionState>()),
      actions_(model, connection_, [this](const std::string& address) {
        // Only a web address opens, through the one opener of the application.
        return opener_.open(QString::fromStdString(address));
      }) {
  setObjectName(QStringLiteral("developer-app-section"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  title_ = PlainText::label({}, this);
  title_->setFont(dsSection());
  col->addWidget(title_);

  // Receives captions that never change after construction. Rows whose caption depends on the
  // account pass idLabel_, secretLabel_ or pageLabel_ instead, so that refresh() can reword them.
  QLabel* unused = nullptr;
  mode_ = new QComboBox();
  mode_->setObjectName(QStringLiteral("tiktok-connect-mode"));
  mode_->addItem(QStringLiteral("Larkwell (recommended)"), true);
  mode_->addItem(QStringLiteral("My own TikTok developer app"), false);
  modeRow_ = labelled(&unused, QStringLiteral("Connect through"), mode_, this);
  mode_->setAccessibleName(QStringLiteral("Connect through"));
  col->addWidget(modeRow_);
  // activated fires for a choice made by the user and not for setCurrentIndex(), so refresh() can
  // set the picker without sending an action. The item data is true for Larkwell, hence the
  // negation for ownAppChosen_. That flag lives in this widget and not in the model, so refresh()
  // is called directly.
  connect(mode_, &QComboBox::activated, this, [this](int index) {
    const bool on = mode_->itemData(index).toBool();
    ownAppChosen_ = !on;
    actions_.useLarkwellApp(accountId_, on);
    refresh();
  });
  productCaption_ = textLabel(
      "Sign in with TikTok and approve Larkwell: no developer account or keys needed. Your "
      "tokens stay in this computer's keyring, and every post still waits for your approval "
      "here.",
      dsCaption(), true, this);
  col->addWidget(productCaption_);

  enabled_ = new QCheckBox(QStringLiteral("Use my developer app"), this);
  enabled_->setObjectName(QStringLiteral("developer-app-enabled"));
  // clicked, unlike toggled, is not emitted by setChecked(), so refresh() can mirror the stored
  // state without writing it back.
  connect(enabled_, &QCheckBox::clicked, this,
          [this](bool on) { actions_.setEnabled(accountId_, on); });
  col->addWidget(enabled_);

  oauth_ = new QComboBox();
  oauth_->addItem(QStringLiteral("OAuth 1.0a (API Key and Secret)"),
                  static_cast<int>(ApiAuthKind::oauth1));
  oauth_->addItem(QStringLiteral("OAuth 2.0 (Client ID)"), static_cast<int>(ApiAuthKind::oauth2));
  oauthRow_ = labelled(&unused, QStringLiteral("Sign-in type"), oauth_, this);
  oauth_->setAccessibleName(QStringLiteral("Sign-in type"));
  col->addWidget(oauthRow_);
  oauthCaption_ = textLabel("", dsCaption(), true, this);
  col->addWidget(oauthCaption_);
  login_ = new QComboBox();
  login_->addItem(QStringLiteral("Instagram Login (Instagram app ID)"),
                  static_cast<int>(ApiAuthKind::oauth2));
  login_->addItem(QStringLiteral("Facebook Login (account linked to a Page)"),
                  static_cast<int>(ApiAuthKind::facebookLogin));
  loginRow_ = labelled(&unused, QStringLiteral("Sign-in type"), login_, this);
  login_->setAccessibleName(QStringLiteral("Sign-in type"));
  col->addWidget(loginRow_);
  loginCaption_ = textLabel("", dsCaption(), true, this);
  col->addWidget(loginCaption_);
  // One handler serves both pickers because the sign-in kind travels in the item data. The index
  // alone would not do: position 0 means oauth1 in the first picker and oauth2 in the second.
  for (QComboBox* picker : {oauth_, login_}) {
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
      actions_.setAuth(accountId_, static_cast<ApiAuthKind>(picker->itemData(index).toInt()));
    });
  }
  verification_ = textLabel("", dsCaption(), true, this);
  col->addWidget(verification_);

  clientId_ = new QLineEdit();
  clientId_->setObjectName(QStringLiteral("developer-app-client-id"));
  markReplaySensitive(clientId_);
  idRow_ = labelled(&idLabel_, {}, clientId_, this);
  col->addWidget(idRow_);
  secret_ = new QLineEdit();
  secret_->setObjectName(QStringLiteral("developer-app-secret"));
  secret_->setEchoMode(QLineEdit::Password);
  markReplaySensitive(secret_);
  secretRow_ = labelled(&secretLabel_, {}, secret_, this);
  col->addWidget(secretRow_);
  // Whether Save is visible depends on the text in both fields, so each change runs refresh().
  // textChanged also fires for changes made in code, which means setText() and clear() on these
  // fields run it too.
  for (QLineEdit* field : {clientId_, secret_})
    connect(field, &QLineEdit::textChanged, this, &DeveloperAppSection::refresh);
  save_ = new QPushButton(QStringLiteral("Save"), this);
  save_->setObjectName(QStringLiteral("developer-app-save"));
  save_->setAutoDefault(false);
  connect(save_, &QPushButton::clicked, this, &DeveloperAppSection::save);
  col->addWidget(save_, 0, Qt::AlignLeft);
  callback_ = new CopyableCode(model_, clipboard, {});
  callback_->setMaximumWidth(360);
  callbackRow_ = labelled(&unused, QStringLiteral("Callback URL"), callback_, this);
  col->addWidget(callbackRow_);

  authorized_ = PlainText::label({}, this);
  authorized_->setObjectName(QStringLiteral("developer-app-authorized"));
  col->addWidget(authorized_);
  failure_ = textLabel("", dsMeta(), false, this);
  failure_->setObjectName(QStringLiteral("developer-app-failure"));
  col->addWidget(failure_);
  price_ = PlainText::label({}, this);
  price_->setObjectName(QStringLiteral("developer-app-price"));
  col->addWidget(price_);
  postsMade_ = PlainText::label({}, this);
  col->addWidget(postsMade_);
  confirmPrice_ = new QPushButton(QStringLiteral("Confirm the Price\u2026"), this);
  confirmPrice_->setAutoDefault(false);
  connect(confirmPrice_, &QPushButton::clicked, this, &DeveloperAppSection::confirmPrice);
  col->addWidget(confirmPrice_, 0, Qt::AlignLeft);

  page_ = new QComboBox();
  page_->setObjectName(QStringLiteral("developer-app-page"));
  pageRow_ = labelled(&pageLabel_, {}, page_, this);
  col->addWidget(pageRow_);
  connect(page_, &QComboBox::activated, this, [this](int index) {
    const QVariant id = page_->itemData(index);
    // The placeholder entry carries a null QVariant, which becomes nullopt here and so clears the
    // chosen page; a real entry passes its page id. The account is looked up at the moment of the
    // choice, and nothing is sent if it no longer exists.
    if (const auto a = account())
      actions_.setPage(
          *a, id.isNull() ? std::nullopt : std::optional<std::string>(id.toString().toStdString()));
  });

  auto* buttons = new QHBoxLayout();
  connect_ = new QPushButton(this);
  connect_->setObjectName(QStringLiteral("developer-app-connect"));
  connect_->setAutoDefault(false);
  connect(connect_, &QPushButton::clicked, this, [this] {
    // Account and TikTok mode are both read at click time, so a mode switched since the button was
    // built is taken into account.
    if (const auto a = account()) actions_.connect(*a, tiktokApp(*a));
  });
  buttons->addWidget(connect_);
  check_ = new QPushButton(QStringLiteral("Check"), this);
  check_->setAutoDefault(false);
  connect(check_, &QPushButton::clicked, this, [this] { actions_.check(accountId_); });
  buttons->addWidget(check_);
  disconnect_ = new QPushButton(QStringLiteral("Disconnect"), this);
  disconnect_->setAutoDefault(false);
  connect(disconnect_, &QPushButton::clicked, this, [this] { actions_.disconnect(accountId_); });
  buttons->addWidget(disconnect_);
  busy_ = smallSpinner(this);
  buttons->addWidget(busy_);
  buttons->addStretch(1);
  col->addLayout(buttons);

  pasteRows_ = new QWidget(this);
  auto* paste = new QVBoxLayout(pasteRows_);
  paste->setContentsMargins(0, 0, 0, 0);
  paste->addWidget(
      textLabel("After you approve, your browser shows a page that cannot be "
                "reached. That is expected: copy that page's whole address from the "
                "address bar and paste it here.",
                dsMeta(), true, pasteRows_));
  auto* pasteLine = new QHBoxLayout();
  pasted_ = new QLineEdit(pasteRows_);
  pasted_->setObjectName(QStringLiteral("developer-app-pasted-address"));
  pasted_->setAccessibleName(QStringLiteral("Address you were sent to"));
  pasted_->setPlaceholderText(QStringLiteral("https://localhost:53682/oauth/\u2026?code=\u2026"));
  markReplaySensitive(pasted_);
  // textEdited reports typing and pasting but not setText(). refresh() can therefore copy the
  // connection's text into the field without sending it back to setPasted() in a loop.
  connect(pasted_, &QLineEdit::textEdited, this,
          [this](const QString& text) { connection_->setPasted(text.toStdString()); });
  pasteLine->addWidget(pasted_, 1);
  finish_ = new QPushButton(QStringLiteral("Finish"), pasteRows_);
  finish_->setObjectName(QStringLiteral("developer-app-finish"));
  finish_->setAutoDefault(false);
  connect(finish_, &QPushButton::clicked, this, [this] { actions_.finish(accountId_); });
  pasteLine->addWidget(finish_);
  paste->addLayout(pasteLine);
  col->addWidget(pasteRows_);

  videosHost_ = new QVBoxLayout();
  col->addLayout(videosHost_);
  footer_ = textLabel("", dsMeta(), true, this);
  col->addWidget(footer_);

  connection_->changed = [this] { refresh(); };
  // These three properties feed refresh(): accounts supplies the account itself, pendingIds drives
  // the spinner, and engineHealth decides whether Connect can be enabled. Other model changes are
  // ignored.
  observer_ = model_.observe([this](ModelProperty property) {
    if (property == ModelProperty::accounts || property == ModelProperty::pendingIds ||
        property == ModelProperty::engineHealth)
      refresh();
  });
  // This has to come after all the widgets are built, because a changed text runs refresh(), which
  // touches nearly all of them. The identifier is filled in here and not in refresh(), so a model
  // update cannot overwrite what the user is typing.
  if (const auto a = account()) clientId_->setText(qs(DevApp::initialClientId(*a)));
  checkLarkwellApp();
  refresh();
}

DeveloperAppSection::~DeveloperAppSection() {
  // The callback captures this, and the ConnectionState is shared with actions_, so it could
  // outlive the section. Clearing the callback and then releasing the observer keeps either from
  // calling refresh() on a widget being torn down.
  connection_->changed = nullptr;
  observer_.reset();
}

// Looks the account up afresh on each call, so callers see its current state and must handle an
// account that has been removed.
std::optional<Account> DeveloperAppSection::account() const {
  return model_.account(accountId_);
}

bool DeveloperAppSection::tiktokApp(const Account& account) const {
  return DevApp::tiktokLarkwellApp(account, larkwellAppAvailable_, ownAppChosen_);
}

// Asks the service once, at construction, whether Larkwell's own app can be used. Accounts on
// other networks skip the call. The completion ignores the error, so a failed call counts as not
// available, the value the shared flag starts with.
void DeveloperAppSection::checkLarkwellApp() {
  const auto a = account();
  if (!a || a->network != Network::tiktok) return;
  auto available = std::make_shared<bool>(false);
  QPointer<DeveloperAppSection> self(this);
  model_.background(
      [available](CoreService& service) { *available = service.tiktokLarkwellAppAvailable(); },
      [self, available](const std::optional<std::string>&) {
        if (self) self->setLarkwellAppAvailable(*available);
      });
}

void DeveloperAppSection::setLarkwellAppAvailable(bool available) {
  larkwellAppAvailable_ = available;
  refresh();
}

// Brings the whole section in line with the current state and can be run at any time, as often as
// needed. If the account is gone, the section is disabled and keeps its last contents.
void DeveloperAppSection::refresh() {
  const auto found = account();
  setEnabled(found.has_value());
  if (!found) return;
  const Account& a = *found;
  const AccountApi api = a.api.value_or(AccountApi{});
  // The own-app choice lasts until an identifier is stored.
  if (api.clientId) ownAppChosen_ = false;
  const std::optional<AdapterApiInfo> info = model_.apiInfo(a.network);
  const bool product = tiktokApp(a);
  const bool own = !product;
  // The two main cases: product means Larkwell's app is used, and on means the user's own app is
  // in use and enabled. They are never both true. With both false, the rows for keys, status and
  // connecting are hidden and the checkbox is what remains to switch the app on.
  const bool on = own && a.api && api.enabled;

  title_->setText(qs(DevApp::sectionTitle(a.network)));
  modeRow_->setVisible(DevApp::showModePicker(a, larkwellAppAvailable_));
  {
    const QSignalBlocker block(mode_);
    // The index follows the order in which the constructor added the items: Larkwell at 0, the
    // user's own app at 1.
    mode_->setCurrentIndex(product ? 0 : 1);
  }
  productCaption_->setVisible(product);
  enabled_->setVisible(own);
  enabled_->setChecked(api.enabled);

  const bool oauth1 = on && info && info->oauth1.value_or(false);
  oauthRow_->setVisible(oauth1);
  oauthCaption_->setVisible(oauth1);
  if (oauth1) {
    const QSignalBlocker block(oauth_);
    // Any kind other than oauth1 selects the second entry, OAuth 2.0. The login picker below works
    // the same way, with Instagram Login as the entry for anything but facebookLogin.
    oauth_->setCurrentIndex(api.auth == ApiAuthKind::oauth1 ? 0 : 1);
    PlainText::setText(*oauthCaption_, qs(DevApp::oauthCaption(a)));
  }
  const bool facebookLogin = on && info && info->facebookLoginScopes;
  loginRow_->setVisible(facebookLogin);
  loginCaption_->setVisible(facebookLogin);
  if (facebookLogin) {
    const QSignalBlocker block(login_);
    login_->setCurrentIndex(api.auth == ApiAuthKind::facebookLogin ? 1 : 0);
    PlainText::setText(*loginCaption_, qs(DevApp::loginCaption(a)));
  }
  const auto verification = DevApp::verification(a.network);
  verification_->setVisible(on && verification);
  if (verification) PlainText::setText(*verification_, qs(*verification));

  idRow_->setVisible(on);
  idLabel_->setText(qs(DevApp::idLabel(a)));
  clientId_->setAccessibleName(idLabel_->text());
  secretRow_->setVisible(on && DevApp::showSecretField(a, info));
  secretLabel_->setText(qs(DevApp::secretLabel(a)));
  secret_->setAccessibleName(secretLabel_->text());
  secret_->setPlaceholderText(qs(DevApp::secretPlaceholder(a)));
  save_->setVisible(
      on && DevApp::saveVisible(a, clientId_->text().toStdString(), secret_->text().toStdString()));
  callbackRow_->setVisible(on);
  callback_->setText(qs(DevApp::redirect(a, info)));

  const bool statusRows = product || on;
  authorized_->setVisible(statusRows && api.authorizedHandle);
  if (api.authorizedHandle)
    PlainText::setText(*authorized_, qs("Authorized as @" + *api.authorizedHandle));
  const auto failure = DevApp::failureLine(a);
  failure_->setVisible(statusRows && failure);
  if (failure) {
    PlainText::setText(*failure_, qs(*failure));
    setForeground(failure_, Hue::failed);
  }
  const bool priced = statusRows && info && info->price;
  price_->setVisible(priced);
  postsMade_->setVisible(priced);
  // The button goes away once an acknowledgement time is stored, while the price and the number of
  // posts made stay visible.
  confirmPrice_->setVisible(priced && !api.priceAcknowledgedAt);
  if (priced) {
    price_->setText(qs("Price per post: " + DevApp::priceRow(info)));
    postsMade_->setText(QStringLiteral("API posts made: %1").arg(api.postsMade));
  }

  const auto pages = on ? DevApp::pageRow(a) : std::nullopt;
  pageRow_->setVisible(pages.has_value());
  // The list is rebuilt from nothing each time, with signals blocked so that listeners do not see
  // the steps in between.
  if (pages) {
    const QSignalBlocker block(page_);
    pageLabel_->setText(qs(pages->title));
    page_->setAccessibleName(pageLabel_->text());
    page_->clear();
    if (pages->placeholder) page_->addItem(qs(*pages->placeholder), QVariant());
    for (const ApiPage& p : pages->pages) {
      page_->addItem(qs(p.name), qs(p.id));
      // The page was added just above, so its index is count() - 1. With a placeholder and two
      // pages, a stored target that matches the second page is found when the count is 3, and
      // index 2 is selected. Without a match the first entry stays current.
      if (api.targetId == p.id) page_->setCurrentIndex(page_->count() - 1);
    }
  }

  const bool rows = product || on;
  const bool running = model_.engineHealth().state == EngineState::running;
  connect_->setVisible(rows);
  connect_->setText(PlainText::title(qs(DevApp::connectTitle(a, product))));
  connect_->setEnabled(DevApp::connectEnabled(a, product, running));
  check_->setVisible(rows && api.authorizedHandle);
  disconnect_->setVisible(rows && api.authorizedHandle);
  busy_->setVisible(rows && model_.pendingIds().contains(accountId_));
  pasteRows_->setVisible(rows && connection_->pasteRows());
  // setText() moves the cursor to the end, so the field is written only when it differs from the
  // connection's text. While the user edits in the middle, the two already agree and the cursor
  // stays put.
  if (pasted_->text().toStdString() != connection_->pasted())
    pasted_->setText(qs(connection_->pasted()));
  finish_->setEnabled(!connection_->pasted().empty());

  const bool videos = product && api.authorizedHandle;
  // The videos row exists only while Larkwell's app is in use and a handle is authorized. It is
  // created the first time both hold and kept through later refreshes, so its fetched list
  // survives them.
  if (videos && !videos_) {
    videos_ = new RecentVideosRow(model_, accountId_, this);
    videosHost_->addWidget(videos_);
  } else if (!videos && videos_) {
    // Deletion waits for the event loop, but the pointer is cleared at once, so a later refresh()
    // can create a new row. That row starts without the old one's videos.
    videos_->deleteLater();
    videos_ = nullptr;
  }
  PlainText::setText(*footer_, qs(DevApp::footerText(a.network, product)));
}

// Sends both fields to be stored. The identifier stays in its field, while the secret is copied
// out first because clear() would lose it.
void DeveloperAppSection::save() {
  std::string secret = secret_->text().toStdString();
  // The field empties before the work starts; the text lives only in the call.
  secret_->clear();
  actions_.save(accountId_, clientId_->text().toStdString(), secret);
  // clear() triggers a refresh only if the field held text. This call covers saving with an empty
  // secret, where no textChanged is emitted.
  refresh();
}

// Asks the user to accept the price per post before it is recorded as acknowledged. The dialog
// does not block: this method returns as soon as it is shown, and the answer arrives later through
// finished.
void DeveloperAppSection::confirmPrice() {
  const auto a = account();
  if (!a) return;
  const auto info = model_.apiInfo(a->network);
  auto box = PlainText::messageBox(QMessageBox::Question, qs(DevApp::priceTitle(info)),
                                   qs(DevApp::priceTitle(info)),
                                   qs(DevApp::priceMessage(a->network)), this);
  // Ownership passes from the smart pointer to Qt: WA_DeleteOnClose below destroys the dialog when
  // it closes. Without release(), box would destroy it at the end of this method, just after it
  // appeared.
  QMessageBox* dialog = box.release();
  dialog->setObjectName(QStringLiteral("developer-app-price-confirmation"));
  QPushButton* understand =
      dialog->addButton(QStringLiteral("I Understand the Price"), QMessageBox::AcceptRole);
  dialog->addButton(QMessageBox::Cancel);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  connect(dialog, &QMessageBox::finished, this, [this, dialog, understand](int) {
    // Only the explicit button counts as agreement. Cancel, Escape or closing the window also emit
    // finished, but they leave the price unacknowledged and the button in place.
    if (dialog->clickedButton() == understand) actions_.acknowledgePrice(accountId_);
  });
  dialog->show();
}

}  // namespace larkwell
