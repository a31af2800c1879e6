/*
 * Drives the account screens as a user would, by clicking, typing and reading labels, over a model
 * with a real runtime. A test calls build() before it touches the model, startEngine() if it needs
 * adapters, and usually stored() to put accounts in the database and the model. Widgets start work
 * that finishes later, so a test pumps until() before it checks the outcome. Side effects land in
 * the fixture: reported steps, copied texts and opened addresses. Two tests replace engine answers
 * through an environment variable, which has to be set before the engine starts.
 */
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/accounts/accounts_widgets.h"
#include "app/accounts/add_account_flow.h"
#include "app/accounts/developer_app_section.h"
#include "app/accounts/developer_apps_settings.h"
#include "app/accounts/network_onboarding_view.h"
#include "app/accounts/onboarding_view.h"
#include "app/model/model_test_support.h"
#include "app/ui/ui_test_support.h"
#include "app/ui/url_opener.h"
#include "core/foundation/ids.h"
#include "core/foundation/json.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"

namespace larkwell {
namespace {

using testing::ModelHarness;

// The views over a model with a real runtime (and the stand-in engine) on
// their own folders.
class AccountsViewTest : public ::testing::Test {
 protected:
  // The recorder, clipboard and opener state is declared after the model and would be destroyed
  // before it. Resetting here ends the model while all of that still exists.
  ~AccountsViewTest() override { model.reset(); }

  // Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
  // The startup error is printed with the failure.
  AppModel& build() {
    model = std::make_unique<AppModel>(harness.setup());
    EXPECT_TRUE(model->runtime()) << model->startupError().value_or("");
    return *model;
  }
  // Needs build() first. The engine can be running before its adapters are known, and the network
  // tags depend on those, so the wait covers both.
  void startEngine() {
    model->start();
    ASSERT_TRUE(harness.main->runUntil([&] {
      return model->engineHealth().state == EngineState::running &&
             !model->runtime()->supervisor()->adapters().empty();
    }));
  }
  // Runs the model's tasks and Qt's events (where background reads report)
  // until `done` holds, within the tests' patience.
  bool until(const std::function<bool()>& done) {
    // The steady clock keeps the limit right even if the system time is changed during a test.
    const auto deadline = std::chrono::steady_clock::now() + testing::kPatience;
    for (;;) {
      harness.main->runPending();
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      // The condition is checked after the pumping and before the deadline, so work that finishes
      // in the last round still counts as success.
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      // A short sleep keeps the loop from spinning at full speed while other threads or the engine
      // work.
      QThread::msleep(2);
    }
  }
  // Writes an account straight to the database, then hands the service's list to the model so that
  // views see it without a reload. The returned account is the one written here; later changes
  // have to be read from the model.
  Account stored(Network network, std::string handle,
                 const std::function<void(Account&)>& adjust = {}) {
    Account account;
    account.id = Ids::make("acc");
    account.network = network;
    account.handle = std::move(handle);
    account.createdAt = SystemClock().now();
    // Runs after the defaults, so a test can override any of them, and before the save, so the
    // changes are stored.
    if (adjust) adjust(account);
    model->runtime()->database().write([&](WriteTx& tx) { Docs::save(tx, account); });
    model->setAccounts(model->runtime()->service()->accountsList().items);
    return account;
  }
  // Counts the activity entries with this action; each comparison adds 0 or 1.
  int64_t operations(const std::string& action) {
    int64_t n = 0;
    for (const Operation& op : model->runtime()->service()->activityList({}).items)
      n += op.action == action;
    return n;
  }
  // Joins step and action with a slash, as in "sign_in/shown", so one list shows both the content
  // and the order. The function holds a pointer to the fixture and must not outlive it.
  StepRecorder recorder() {
    return [this](const std::string& step, const std::string& action) {
      steps.push_back(step + "/" + action);
    };
  }

  ModelHarness harness;
  // Null until build() runs.
  std::unique_ptr<AppModel> model;
  std::vector<std::string> steps;
  testing::RecordingClipboard clipboard;
  std::vector<QString> opened;
  // Notes the address and claims success, so no browser starts during a test.
  UrlOpener opener{[this](const QUrl& url) {
    opened.push_back(url.toString());
    return true;
  }};
};

// Qt ignores click() on a disabled button. The check turns that silent nothing into a failure that
// names the button, and a null button fails here instead of crashing the test.
QPushButton* click(QPushButton* button) {
  EXPECT_NE(button, nullptr);
  if (!button) return nullptr;
  EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
  button->click();
  return button;
}

TEST_F(AccountsViewTest, AddingAnXAccountOpensItsSignInWindowOnce) {
  build();
  startEngine();
  NetworkOnboardingView::Actions actions;
  std::optional<std::string> done;
  actions.done = [&](const std::string& id) { done = id; };
  NetworkOnboardingView guide(*model, Network::x, actions, recorder());
  // Three clicks lead from step 1 to step 4; the one after the check reaches step 5, where the
  // handle is typed.
  for (int i = 0; i < 3; ++i) click(guide.button("Continue"));
  EXPECT_EQ(guide.stepLine()->text(), "Step 4 of 5: What it will do");
  click(guide.button("Continue"));
  ASSERT_NE(guide.handleField(), nullptr);
  EXPECT_EQ(guide.handleField()->placeholderText(), "@yourhandle");
  // No handle has been typed yet, so there is nothing to add.
  EXPECT_FALSE(guide.button("Add and Open Sign-in Window")->isEnabled());
  // The spaces are deliberate: the stored handle is compared with plain "maker" at the end.
  guide.handleField()->setText(QStringLiteral(" maker "));
  click(guide.button("Add and Open Sign-in Window"));

  ASSERT_TRUE(guide.flow().accountId());
  EXPECT_EQ(steps, (std::vector<std::string>{"add_account/completed", "sign_in/shown"}));
  // Once the account exists the guide can't go back to the form and add it again; it can only be
  // closed.
  EXPECT_EQ(guide.button("Back"), nullptr);
  EXPECT_NE(guide.button("Close"), nullptr);
  // The sign-in runs on the model; the stand-in's window closes by itself.
  ASSERT_TRUE(until(
      [&] { return model->pendingIds().empty() && operations("accounts.requestSignIn") > 0; }));
  // The wait accepts one or more requests, so the exact count is checked after the model has gone
  // idle.
  EXPECT_EQ(operations("accounts.requestSignIn"), 1);
  EXPECT_EQ(guide.flow().account()->handle, "maker");
}

TEST_F(AccountsViewTest, AFailedAddKeepsTheFormAndShowsTheServicesMessage) {
  build();
  // This account makes the later attempt with the same network and handle a duplicate.
  stored(Network::threads, "maker");
  NetworkOnboardingView guide(*model, Network::threads, {}, recorder());
  for (int i = 0; i < 4; ++i) click(guide.button("Continue"));
  // A blank handle: the button is disabled, Return in the field still adds.
  guide.handleField()->setText(QStringLiteral("   "));
  EXPECT_FALSE(guide.button("Add Account")->isEnabled());
  // The key goes to the field itself and so gets past the disabled button; the blank handle has to
  // be refused by the add.
  QTest::keyClick(guide.handleField(), Qt::Key_Return);
  auto* error = guide.findChild<QLabel*>(QStringLiteral("network-add-error"));
  ASSERT_NE(error, nullptr);
  EXPECT_FALSE(error->text().isEmpty());
  guide.handleField()->setText(QStringLiteral("maker"));
  click(guide.button("Add Account"));
  // Looked up again, so the test doesn't depend on whether the guide keeps or replaces its error
  // label.
  error = guide.findChild<QLabel*>(QStringLiteral("network-add-error"));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text().toStdString(), *guide.flow().error());
  EXPECT_EQ(guide.handleField()->text(), "maker");
  // Neither failed attempt may be reported as a completed step.
  EXPECT_TRUE(steps.empty());
}

TEST_F(AccountsViewTest, TheChecklistsWriteAPostSkipsAndOpensAnEmptyComposer) {
  build();
  OnboardingView view(*model, *harness.defaults, clipboard, recorder());
  EXPECT_EQ(view.footerButton()->text(), "Skip for Now");
  ASSERT_NE(view.header(1), nullptr);
  // A fresh checklist starts with card 1 open.
  EXPECT_TRUE(view.header(1)->isExpanded());
  // Opening card 3 by hand, then writing a post.
  view.header(3)->click();
  auto* write = view.findChild<QPushButton*>(QStringLiteral("onboarding-write-post"));
  ASSERT_NE(write, nullptr);
  write->click();
  // Writing a post counts as finishing the checklist, so the stored flag is set although the other
  // cards weren't done.
  EXPECT_TRUE(harness.defaults->flag(std::string(AppModel::kOnboardingDoneKey)));
  // The first entry comes from showing the checklist, the second from leaving it through the write
  // button.
  EXPECT_EQ(steps, (std::vector<std::string>{"welcome/shown", "first_draft/skipped"}));
  ASSERT_TRUE(model->composer());
  // The composer must hold a new post: no existing one under edit and no text.
  EXPECT_FALSE(model->composer()->editing);
  EXPECT_TRUE(model->composer()->text.empty());
  EXPECT_EQ(view.result(), QDialog::Accepted);
}

TEST_F(AccountsViewTest, TheChecklistFollowsTheModelAndLeavesAGuideOnEscape) {
  build();
  OnboardingView view(*model, *harness.defaults, clipboard, recorder());
  view.show();
  // The network tiles belong to card 2, so it is opened before one is looked up.
  view.header(2)->click();
  QApplication::processEvents();
  auto* tile = view.findChild<QPushButton*>(QStringLiteral("onboarding-network-tiktok"));
  ASSERT_NE(tile, nullptr);
  tile->click();
  ASSERT_NE(view.guide(), nullptr);
  EXPECT_EQ(view.guide()->button("All Networks") != nullptr, true);
  // QDialog calls reject() when Escape is pressed. With a guide open, this leaves the guide and
  // returns to card 2 instead of closing the dialog.
  view.reject();
  EXPECT_EQ(view.guide(), nullptr);
  EXPECT_TRUE(view.header(2)->isExpanded());
  // Escape on the checklist itself does not close it.
  view.reject();
  EXPECT_TRUE(view.isVisible());

  // An account that isn't connected leaves step 2 open; the connected one stored next completes
  // it. Both checks follow directly, without pumping events, so the header has to update as the
  // model changes.
  stored(Network::x, "maker");
  EXPECT_EQ(view.header(2)->accessibleName(), "Step 2: Connect an account");
  stored(Network::instagram, "shop", [](Account& a) { a.status = AccountStatus::connected; });
  EXPECT_EQ(view.header(2)->accessibleName(), "Step 2: Connect an account, done");
  EXPECT_EQ(view.header(2)->accessibleDescription(), "Collapse");
}

TEST_F(AccountsViewTest, CopyPutsTheExactTextOnTheClipboardAndSaysCopied) {
  build();
  // The quotes and the space in the path would show up any trimming, escaping or rewrapping of the
  // copied text.
  const QString text = QStringLiteral("claude mcp add --scope user -- \"/opt/a b/larkwell-mcp\"");
  CopyableCode code(*model, clipboard, text);
  EXPECT_EQ(code.copyButton()->accessibleName(), "Copy");
  code.copyButton()->click();
  // A second click copies again, so the clipboard records the same text twice.
  code.copyButton()->click();
  EXPECT_EQ(clipboard.texts, (std::vector<QString>{text, text}));
  ASSERT_TRUE(model->toast());
  EXPECT_EQ(model->toast()->message, "Copied");
  EXPECT_FALSE(model->toast()->isError);
}

TEST_F(AccountsViewTest, ConnectStaysDisabledWhileTheEngineIsNotRunning) {
  build();
  // The developer app is enabled and has a client id, but startEngine() is not called, which is
  // the condition under test.
  const Account x = stored(Network::x, "maker", [](Account& a) {
    a.api = AccountApi{};
    a.api->enabled = true;
    a.api->clientId = "client-1";
  });
  DeveloperAppSection section(*model, x.id, clipboard, opener);
  auto* connect = section.findChild<QPushButton*>(QStringLiteral("developer-app-connect"));
  ASSERT_NE(connect, nullptr);
  EXPECT_EQ(connect->text(), "Connect");
  EXPECT_FALSE(connect->isEnabled());
  // Credential fields are masked in session replay, the secret echoes as dots.
  for (const char* name :
       {"developer-app-client-id", "developer-app-secret", "developer-app-pasted-address"}) {
    auto* field = section.findChild<QLineEdit*>(QString::fromUtf8(name));
    ASSERT_NE(field, nullptr) << name;
    EXPECT_TRUE(field->property(kReplayMaskProperty).toBool()) << name;
  }
  // Password mode shows dots in place of the typed characters.
  EXPECT_EQ(section.findChild<QLineEdit*>(QStringLiteral("developer-app-secret"))->echoMode(),
            QLineEdit::Password);
}

TEST_F(AccountsViewTest, APastedAddressConnectEndsConnected) {
  build();
  startEngine();
  const Account x = stored(Network::x, "maker", [](Account& a) {
    a.api = AccountApi{};
    a.api->enabled = true;
    a.api->clientId = "client-1";
    a.api->redirectUri = "http://127.0.0.1:53682/oauth/x/callback";
  });
  DeveloperAppSection section(*model, x.id, clipboard, opener);
  auto* connect = section.findChild<QPushButton*>(QStringLiteral("developer-app-connect"));
  auto* pasted = section.findChild<QLineEdit*>(QStringLiteral("developer-app-pasted-address"));
  auto* finish = section.findChild<QPushButton*>(QStringLiteral("developer-app-finish"));
  click(connect);
  // The flow has to exist and the request has to be over; only then are the opened address and the
  // paste rows settled.
  ASSERT_TRUE(until(
      [&] { return section.connection()->flow().has_value() && model->pendingIds().empty(); }));
  EXPECT_EQ(opened, (std::vector<QString>{"https://auth.example/authorize?client_id=client-1"}));
  EXPECT_TRUE(pasted->isVisibleTo(&section));
  // Nothing has been pasted yet, so there is nothing to finish with.
  EXPECT_FALSE(finish->isEnabled());

  // A wrong address: the core's message, and the paste rows stay for another try.
  QTest::keyClicks(pasted, QStringLiteral("https://localhost:53682/oauth/x/callback?error=denied"));
  // Works only because the typing above enabled the button; click() checks that.
  click(finish);
  ASSERT_TRUE(until([&] { return model->pendingIds().empty() && model->toast(); }));
  EXPECT_TRUE(model->toast()->isError);
  EXPECT_NE(model->toast()->message.find("authorization code"), std::string::npos)
      << model->toast()->message;
  EXPECT_TRUE(pasted->isVisibleTo(&section));
  // The pasted text survives the failure, so the user can correct it instead of starting over.
  EXPECT_EQ(section.connection()->pasted(), pasted->text().toStdString());

  // The core forgets a flow that failed: a new Connect empties the field once started.
  const std::string failedFlow = section.connection()->flow()->flowId;
  click(connect);
  ASSERT_TRUE(until([&] {
    return model->pendingIds().empty() && section.connection()->flow()->flowId != failedFlow;
  }));
  EXPECT_TRUE(pasted->text().isEmpty());
  QTest::keyClicks(pasted, QStringLiteral("https://localhost:53682/oauth/x/callback?code=abc"));
  // The error toast from the first try may still be set and would satisfy the next wait at once.
  model->setToast(std::nullopt);
  click(finish);
  ASSERT_TRUE(until([&] { return model->pendingIds().empty() && model->toast(); }));
  EXPECT_EQ(model->toast()->message, "Connected");
  EXPECT_FALSE(model->toast()->isError);
  EXPECT_FALSE(pasted->isVisibleTo(&section));
  // The toast can come before the model's account is refreshed, so the handle gets its own wait.
  ASSERT_TRUE(until([&] { return model->account(x.id)->api->authorizedHandle.has_value(); }));
  EXPECT_EQ(connect->text(), "Connect Again");
  auto* authorized = section.findChild<QLabel*>(QStringLiteral("developer-app-authorized"));
  EXPECT_EQ(authorized->text(), "Authorized as @standin");
}

TEST_F(AccountsViewTest, SaveEmptiesTheSecretFieldBeforeStoringIt) {
  build();
  const Account x = stored(Network::threads, "maker", [](Account& a) {
    a.api = AccountApi{};
    a.api->enabled = true;
    a.api->redirectUri = "https://localhost:53682/oauth/threads/callback";
  });
  DeveloperAppSection section(*model, x.id, clipboard, opener);
  auto* id = section.findChild<QLineEdit*>(QStringLiteral("developer-app-client-id"));
  auto* secret = section.findChild<QLineEdit*>(QStringLiteral("developer-app-secret"));
  auto* save = section.findChild<QPushButton*>(QStringLiteral("developer-app-save"));
  // With nothing edited there is nothing to save, so the button stays hidden until a field
  // changes.
  EXPECT_FALSE(save->isVisibleTo(&section));
  secret->setText(QStringLiteral("s3cret"));
  EXPECT_TRUE(save->isVisibleTo(&section));
  id->setText(QStringLiteral("app-9"));
  save->click();
  // Checked before any events are pumped: the click itself has to empty the field, not the answer
  // that arrives later.
  EXPECT_TRUE(secret->text().isEmpty());
  ASSERT_TRUE(until([&] {
    const auto a = model->account(x.id);
    return model->pendingIds().empty() && a && a->api->hasClientSecret;
  }));
  EXPECT_EQ(model->toast()->message, "Saved");
  EXPECT_EQ(model->account(x.id)->api->clientId, "app-9");
  // The secret isn't put back into the field; the placeholder alone tells that one is stored.
  EXPECT_EQ(secret->placeholderText(), "Stored in the keyring");
  // After the refresh the fields match the stored account again, so the button goes away.
  EXPECT_FALSE(save->isVisibleTo(&section));
}

TEST_F(AccountsViewTest, TheAddAccountDialogOpensOnTheGivenNetworkOrThePicker) {
  build();
  AddAccountFlow::Options given;
  given.initial = Network::instagram;
  given.steps = recorder();
  AddAccountFlow direct(*model, given);
  EXPECT_EQ(direct.size(), QSize(600, 520));
  ASSERT_NE(direct.guide(), nullptr);
  EXPECT_EQ(direct.guide()->flow().network(), Network::instagram);
  // A dialog opened for one network offers no way to the picker.
  EXPECT_EQ(direct.guide()->button("All Networks"), nullptr);

  // Without an initial network the dialog starts at the picker.
  AddAccountFlow::Options open;
  open.steps = recorder();
  AddAccountFlow picking(*model, open);
  ASSERT_NE(picking.picker(), nullptr);
  QWidget* tile = picking.picker()->tile(Network::tiktok);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->accessibleName(), "TikTok");
  // Before the engine reports adapters the catalogue decides: nothing signs in yet.
  EXPECT_EQ(tile->accessibleDescription(), "Experimental, Coming soon");
  // tile() hands back a plain QWidget, so the cast is needed to reach click().
  static_cast<QAbstractButton*>(picking.picker()->tile(Network::x))->click();
  ASSERT_NE(picking.guide(), nullptr);
  // Going one step on and back again checks that the first step still offers the way to the
  // picker.
  click(picking.guide()->button("Continue"));
  click(picking.guide()->button("Back"));
  click(picking.guide()->button("All Networks"));
  static_cast<QAbstractButton*>(picking.picker()->tile(Network::threads))->click();
  ASSERT_NE(picking.guide(), nullptr);
  EXPECT_EQ(picking.guide()->flow().network(), Network::threads);
  // The second guide starts from the first step and takes nothing over from the one left before.
  EXPECT_EQ(picking.guide()->flow().step(), 0);
  click(picking.guide()->button("Cancel"));
  EXPECT_EQ(picking.result(), QDialog::Rejected);
}

TEST_F(AccountsViewTest, TheUsageTabShowsEmptyWithoutDeveloperApps) {
  build();
  int opens = 0;
  DeveloperAppsSettings tab(*model, [&] { ++opens; });
  tab.reload();
  EXPECT_NE(tab.findChild<QLabel*>(QStringLiteral("developer-apps-empty")), nullptr);
  // The tab doesn't open the accounts itself; it calls the function it was given, counted here.
  tab.findChild<QPushButton*>(QStringLiteral("developer-apps-open-accounts"))->click();
  EXPECT_EQ(opens, 1);
}

}  // namespace
}  // namespace larkwell

namespace larkwell {
namespace {

TEST_F(AccountsViewTest, RecentVideosReadOnlyWhenAskedAndShowTheFailure) {
  build();
  startEngine();
  const Account tiktok = stored(Network::tiktok, "maker");
  // An account the core does not know: its message, in place of the list.
  RecentVideosRow missing(*model, "acc_missing");
  EXPECT_EQ(missing.button()->text(), "Show");
  // Creating the row reads nothing; the list is fetched only by load().
  EXPECT_TRUE(missing.lines().isEmpty());
  missing.load();
  // The button is off while a read runs, so a second one can't be started from it.
  EXPECT_FALSE(missing.button()->isEnabled());
  ASSERT_TRUE(until([&] { return !missing.loading(); }));
  ASSERT_EQ(missing.lines().size(), 1);
  EXPECT_NE(missing.lines()[0].indexOf("acc_missing"), -1) << missing.lines()[0].toStdString();
  // After a failure the button still says "Show", since no list was ever shown; after a success,
  // as below, it says "Refresh".
  EXPECT_EQ(missing.button()->text(), "Show");
  EXPECT_TRUE(missing.button()->isEnabled());

  RecentVideosRow row(*model, tiktok.id);
  row.load();
  ASSERT_TRUE(until([&] { return !row.loading(); }));
  EXPECT_EQ(row.button()->text(), "Refresh");
  EXPECT_FALSE(row.lines().isEmpty());
  EXPECT_LE(row.lines().size(), 6);
}

TEST_F(AccountsViewTest, TheUsageTabListsEachDeveloperAppWithItsAccounts) {
  build();
  stored(Network::x, "maker", [](Account& a) {
    a.api = AccountApi{};
    a.api->enabled = true;
    a.api->clientId = "client-1";
  });
  // The callback for opening the accounts is left empty because this test doesn't use that button.
  DeveloperAppsSettings tab(*model, {});
  tab.reload();
  ASSERT_EQ(tab.apps().size(), 1u);
  EXPECT_EQ(tab.findChild<QLabel*>(QStringLiteral("developer-apps-empty")), nullptr);
  auto* box = tab.findChild<QWidget*>(QStringLiteral("developer-app-usage"));
  ASSERT_NE(box, nullptr);
  // Gathers every label in the box, so the checks don't depend on their order and a failure can
  // print them all.
  QStringList texts;
  for (QLabel* label : box->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("@maker")) << texts.join("|").toStdString();
  // Nothing was posted or planned through this app, so both counts are zero.
  EXPECT_TRUE(texts.contains("0 in the last 24 hours, 0 planned in the next 24"))
      << texts.join("|").toStdString();
}

}  // namespace
}  // namespace larkwell

namespace larkwell {
namespace {

TEST_F(AccountsViewTest, AListeningConnectWaitsOffTheMainThreadAndOpensOnlyWebAddresses) {
  // An engine that receives the redirect itself, answers after a moment, and
  // hands out an address that is no web page.
  const Json start{
      {"flowId", "flow_listen"}, {"authorizeUrl", "file:///etc/passwd"}, {"listening", true}};
  // What the scripted engine answers at the end of the sign-in; the handle "listener" is what the
  // account must show as authorized.
  const Json finish{{"tokens",
                     {{"accessToken", "a"},
                      {"refreshToken", "r"},
                      {"expiresAt", "2030-01-01T00:00:00.000Z"},
                      {"scopes", Json::array()}}},
                    {"identity", {{"userId", "u1"}, {"handle", "listener"}}}};
  // The finish call takes 300 ms, which leaves time to see the flow while it is still waiting. An
  // instant answer could clear it before the checks.
  const Json script{{"methods",
                     {{"api.authorizeStart", {{"result", start}}},
                      {"api.authorizeFinish", {{"result", finish}, {"delayMs", 300}}}}}};
  ::setenv("LW_ENGINE_SCRIPT", JSONCoding::dump(script).c_str(), 1);
  // The script is already in the environment here, so the engine started next can read it. It is
  // removed once the engine runs, so later tests in this process don't inherit it.
  build();
  startEngine();
  ::unsetenv("LW_ENGINE_SCRIPT");
  const Account x = stored(Network::x, "maker", [](Account& a) {
    a.api = AccountApi{};
    a.api->enabled = true;
    a.api->clientId = "client-1";
    a.api->redirectUri = "http://127.0.0.1:53682/oauth/x/callback";
  });
  DeveloperAppSection section(*model, x.id, clipboard, opener);
  // Far longer than the 300 ms answer, so the time limit can't end the wait first.
  section.actions().listenSeconds = 30;
  auto* connect = section.findChild<QPushButton*>(QStringLiteral("developer-app-connect"));
  auto* pasted = section.findChild<QLineEdit*>(QStringLiteral("developer-app-pasted-address"));
  click(connect);
  // The main thread keeps running while the engine waits for the browser.
  ASSERT_TRUE(until([&] { return section.connection()->flow().has_value(); }));
  EXPECT_TRUE(section.connection()->flow()->listening);
  // The account stays pending for the whole wait, not just while the flow is being started.
  EXPECT_TRUE(model->pendingIds().contains(x.id));
  // The engine receives the redirect itself, so there is no address to paste.
  EXPECT_FALSE(pasted->isVisibleTo(&section));
  ASSERT_TRUE(until([&] { return model->pendingIds().empty(); }));
  EXPECT_FALSE(section.connection()->flow());
  // The authorize address is a file: address, so it must not reach the opener, though the sign-in
  // still completes.
  EXPECT_TRUE(opened.empty());
  // Unlike the pasted connect, this one ends without a toast; the handle on the account shows the
  // result.
  EXPECT_FALSE(model->toast());
  ASSERT_TRUE(until([&] { return model->account(x.id)->api->authorizedHandle.has_value(); }));
  EXPECT_EQ(*model->account(x.id)->api->authorizedHandle, "listener");
}

}  // namespace
}  // namespace larkwell

namespace larkwell {
namespace {

TEST_F(AccountsViewTest, PickerTagsFollowTheEnginesAdapters) {
  build();
  startEngine();
  // Only the tags are read, so both callbacks do nothing.
  NetworkPicker picker(
      *model, [](Network) {}, [] {});
  EXPECT_EQ(picker.tile(Network::x)->accessibleDescription(), "Experimental");
  // With adapters reported, TikTok no longer says "Coming soon" as it does before the engine runs.
  EXPECT_EQ(picker.tile(Network::tiktok)->accessibleDescription(),
            "Experimental, Posts via your developer app");
  // Changes the tag on the picker already built; Facebook, checked last, keeps its developer app
  // text.
  picker.setTiktokLarkwellApp(true);
  EXPECT_EQ(picker.tile(Network::tiktok)->accessibleDescription(),
            "Experimental, Connect with TikTok, no developer account");
  EXPECT_EQ(picker.tile(Network::facebook)->accessibleDescription(),
            "Experimental, Posts via your developer app");
}

}  // namespace
}  // namespace larkwell

namespace larkwell {
namespace {

TEST_F(AccountsViewTest, APricedDeveloperAppShowsItsPriceUntilConfirmed) {
  // An engine whose X developer app bills per post.
  Json caps = Json::array();
  // All three methods get the same operations, each listed as implemented.
  for (const char* method : {"in_page", "web_ui", "official_api"}) {
    Json ops = Json::array({"session_check", "publish", "delete"});
    caps.push_back(Json{{"method", method},
                        {"stability", "experimental"},
                        {"operations", ops},
                        {"implemented", ops}});
  }
  Json adapter{{"network", "x"},
               {"stability", "experimental"},
               {"signInUrl", "https://example.com"},
               {"capabilities", caps}};
  // The price makes this app one that needs confirmation. The two amounts differ, so a mix-up
  // between plain posts and posts with a link would show.
  adapter["api"] = Json{{"scopes", Json::array()},
                        {"loopbackRedirect", true},
                        {"secretRequired", false},
                        {"price", Json{{"usdPerPost", 0.01},
                                       {"usdPerPostWithLink", 0.2},
                                       {"source", "test"},
                                       {"checkedOn", "2026-01-01"}}}};
  const Json configure{{"adaptersVersion", "test-1"},
                       {"adaptersSource", "builtin"},
                       {"adapters", Json::array({adapter})}};
  ::setenv(
      "LW_ENGINE_SCRIPT",
      JSONCoding::dump(Json{{"methods", {{"engine.configure", {{"result", configure}}}}}}).c_str(),
      1);
  // The scripted adapters have to be in place before the engine is configured, so the variable is
  // set before this and cleared once the engine runs.
  build();
  startEngine();
  ::unsetenv("LW_ENGINE_SCRIPT");
  const Account x = stored(Network::x, "maker", [](Account& a) {
    a.api = AccountApi{};
    a.api->enabled = true;
    a.api->clientId = "client-1";
    a.api->authorizedHandle = "maker";
    a.api->redirectUri = "http://127.0.0.1:53682/oauth/x/callback";
  });
  QWidget window;
  auto* section = new DeveloperAppSection(*model, x.id, clipboard, opener, &window);
  // isVisible() is true only if the parents are shown too, so the window is really shown here,
  // where other tests use isVisibleTo().
  window.show();
  auto* price = section->findChild<QLabel*>(QStringLiteral("developer-app-price"));
  // Both amounts come from the script: 0.01 appears with three decimals and 0.2 with two.
  EXPECT_EQ(price->text(), "Price per post: $0.010, $0.20 with a link");
  QPushButton* confirm = nullptr;
  for (QPushButton* b : section->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Confirm the Price\u2026")) confirm = b;
  ASSERT_NE(confirm, nullptr);
  EXPECT_TRUE(confirm->isVisible());
  // The click has to return with the dialog still open. A dialog run with exec() would block here,
  // and the test could not press its buttons.
  confirm->click();
  auto* dialog =
      section->findChild<QMessageBox*>(QStringLiteral("developer-app-price-confirmation"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->text(), "$0.010 a post, $0.20 with a link");
  QPushButton* understand = nullptr;
  for (QAbstractButton* b : dialog->buttons())
    if (b->text() == QStringLiteral("I Understand the Price"))
      understand = static_cast<QPushButton*>(b);
  ASSERT_NE(understand, nullptr);
  // The price's action and Cancel, nothing else.
  EXPECT_EQ(dialog->buttons().size(), 2);
  EXPECT_TRUE(dialog->buttons().contains(dialog->button(QMessageBox::Cancel)));
  understand->click();
  ASSERT_TRUE(until([&] { return model->pendingIds().empty() && model->toast(); }));
  EXPECT_EQ(model->toast()->message, "Price confirmed");
  // The button goes away once the confirmation has reached the model's account, which can be after
  // the toast.
  ASSERT_TRUE(until([&] { return !confirm->isVisible(); }));
  EXPECT_TRUE(model->account(x.id)->api->priceAcknowledgedAt.has_value());
}

TEST_F(AccountsViewTest, TheChecklistListsTheFirstFourAccounts) {
  build();
  // One account more than the card lists, all left unconnected.
  for (const char* handle : {"a1", "a2", "a3", "a4", "a5"}) stored(Network::x, handle);
  OnboardingView view(*model, *harness.defaults, clipboard, recorder());
  view.header(2)->click();
  const auto accounts = view.findChildren<QWidget*>(QStringLiteral("onboarding-account"));
  ASSERT_EQ(accounts.size(), 4);
  // The list starts with the account stored first; "a5" is the one left out.
  EXPECT_EQ(accounts[0]->accessibleName(), "@a1, Not signed in");
  EXPECT_EQ(view.header(2)->accessibleDescription(), "Collapse");
  // Ends without ", done", since none of the five accounts is connected.
  EXPECT_TRUE(view.header(2)->accessibleName().endsWith("Connect an account"));
}

}  // namespace
}  // namespace larkwell
