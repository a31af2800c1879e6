/*
 * Drives the settings window and its tabs as a user would, through clicks, key presses and field
 * edits, then checks the result in the service, the model and the widgets. The fixture's world
 * supplies a real service whose engine is not started, so tests hand state to the model or reload
 * it themselves where an event would normally do so. After a step that posts work, settle() or
 * waitFor() has to run before the result is read. The last test needs no world and works on the
 * confirmation sheet alone.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

#include "app/settings/settings_test_support.h"
#include "app/settings/settings_window.h"
#include "app/shell/toast_view.h"
#include "core/foundation/ids.h"
#include "core/rules/network_catalog.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"

namespace larkwell {
namespace {

using testing::ViewWorld;

// A missing widget is recorded as a failure with its name, but the test goes on and the caller
// gets null.
template <class T>
T* find(QWidget& root, const QString& name) {
  T* found = root.findChild<T*>(name);
  EXPECT_TRUE(found) << name.toStdString();
  return found;
}

// A button by its visible text, among the visible ones.
QPushButton* button(QWidget& root, const QString& text) {
  // isVisibleTo() asks whether the button would show if the root were shown, so the search also
  // works inside a tab that is not on screen. It skips buttons that are explicitly hidden.
  for (QPushButton* b : root.findChildren<QPushButton*>()) {
    if (b->text() == text && b->isVisibleTo(&root)) return b;
  }
  return nullptr;
}

class SettingsViewTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so a tab name set by one test cannot choose the
  // opening tab of the next.
  ~SettingsViewTest() override { ::unsetenv("LW_DEBUG_SETTINGS_TAB"); }

  // Replaces whatever clipboard the caller's hooks hold, so the desktop's own is left alone. The
  // window is shown and settled before it is returned, so the current tab has had its chance to
  // load.
  std::unique_ptr<SettingsWindow> window(SettingsHooks hooks = {}) {
    hooks.clipboard = &world.clipboard;
    auto w = std::make_unique<SettingsWindow>(*world.context, std::move(hooks));
    w->show();
    world.settle();
    return w;
  }
  // Puts an account in the database without going through the add-account sheet, then reloads the
  // model so views can find it. The returned copy is a snapshot: later changes to the stored
  // account do not reach it.
  Account stored(Network network, std::string handle,
                 const std::function<void(Account&)>& adjust = {}) {
    Account account;
    account.id = Ids::make("acc");
    account.network = network;
    account.handle = std::move(handle);
    account.status = AccountStatus::connected;
    account.rateCaps = NetworkCatalog::defaultRateCaps(network);
    account.createdAt = world.clock->now();
    // Runs after the defaults are filled in and before the save, so a test can override any of
    // them, such as a single rate cap.
    if (adjust) adjust(account);
    world.model->runtime()->database().write([&](WriteTx& tx) { Docs::save(tx, account); });
    world.model->reloadAll();
    return account;
  }

  ViewWorld world;
};

TEST_F(SettingsViewTest, OpensOnTheTabTheVariableNamesAndGeneralForAnythingElse) {
  // A null value means the variable is unset, and "bogus" stands for a name that matches no tab.
  // Both must fall back to general.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {nullptr, "general"}, {"accounts", "accounts"}, {"privacy", "privacy"}, {"bogus", "general"}};
  for (const auto& [value, tab] : cases) {
    if (value)
      ::setenv("LW_DEBUG_SETTINGS_TAB", value, 1);
    else
      ::unsetenv("LW_DEBUG_SETTINGS_TAB");
    auto w = window();
    EXPECT_EQ(w->tab(), tab) << (value ? value : "(unset)");
    // Read once: a later change does not move the open window.
    ::setenv("LW_DEBUG_SETTINGS_TAB", "updates", 1);
    // Showing the window again is the moment a second read of the variable would wrongly move it
    // to the updates tab.
    w->hide();
    w->show();
    EXPECT_EQ(w->tab(), tab);
  }
  ::unsetenv("LW_DEBUG_SETTINGS_TAB");
  auto w = window();
  ASSERT_EQ(w->tabs()->count(), 6);
  EXPECT_EQ(w->tabs()->tabText(2), "Developer Apps");
  EXPECT_EQ(w->size(), QSize(700, 580));
}

TEST_F(SettingsViewTest, TheDeveloperAppsTabLeadsToAccountsAndToastsShowInTheWindow) {
  std::function<void()> openAccounts;
  SettingsHooks hooks;
  hooks.developerApps = [&](AppModel&, std::function<void()> open, QWidget* parent) {
    // Keeps the action the window passes in, so the test can call it later just as a link in the
    // real tab would.
    openAccounts = std::move(open);
    return new QWidget(parent);
  };
  auto w = window(std::move(hooks));
  ASSERT_TRUE(openAccounts);
  // Moves to the apps tab first, so that ending on accounts can only come from the action.
  w->setTab("apps");
  openAccounts();
  EXPECT_EQ(w->tab(), "accounts");
  world.model->showToast("Saved", false);
  world.settle();
  EXPECT_EQ(w->toast()->message(), "Saved");
}

TEST_F(SettingsViewTest, SaveSendsOnlyChangedFieldsSoAnAgentsEditSurvives) {
  ContextUpdateParams first;
  first.pitch = "Old pitch";
  first.productName = "Lark";
  first.hoursPerWeek = 5;
  world.model->setContext(world.service().contextUpdate(first, Actor::user));
  auto w = window();
  auto* general = static_cast<GeneralTab*>(w->tabWidget("general"));
  ASSERT_TRUE(general->loaded());
  QLineEdit* hours = nullptr;
  for (QLineEdit* e : general->findChildren<QLineEdit*>()) {
    if (e->accessibleName() == "Hours per week for marketing") hours = e;
  }
  ASSERT_TRUE(hours);
  EXPECT_EQ(hours->text(), "5");

  // An agent rewrites the pitch while the tab is open.
  ContextUpdateParams agent;
  // This goes to the service alone, so the open form still holds "Old pitch". A save that sent
  // every field would put that text back over the agent's.
  agent.pitch = "Agent pitch";
  world.service().contextUpdate(agent, Actor::agent);

  // The spaces around the number have to be dropped, since 12 is what must be stored.
  hours->setText(" 12 ");
  general->save();
  const BrandContext now = world.service().contextGet();
  EXPECT_EQ(now.pitch, "Agent pitch");
  EXPECT_EQ(now.hoursPerWeek, 12);
  EXPECT_EQ(now.productName, "Lark");
  ASSERT_TRUE(world.model->toast());
  EXPECT_EQ(world.model->toast()->message, "Saved");
  // Nothing reloads the model here, so save() itself must have passed the service's answer on to
  // it.
  EXPECT_EQ(world.model->context(), now);

  // The service's own refusal and the form's, as error toasts; nothing stored.
  const std::vector<std::pair<QString, std::string>> refusals = {
      {"100", "hoursPerWeek must be between 0 and 80."},
      {"abc", "Hours per week must be a number."}};
  // "100" is a valid number, so it gets past the form and fails on the service's range. "abc"
  // fails while the form is being read. The stored 12 from the earlier save must survive both.
  for (const auto& [text, toast] : refusals) {
    hours->setText(text);
    general->save();
    ASSERT_TRUE(world.model->toast());
    EXPECT_EQ(world.model->toast()->message, toast);
    EXPECT_TRUE(world.model->toast()->isError);
    EXPECT_EQ(world.service().contextGet().hoursPerWeek, 12);
  }
}

TEST_F(SettingsViewTest, TheBrandVoiceKeepsEveryCharacterAsStoredAndAsTyped) {
  ContextUpdateParams agent;
  // These characters are easily lost in a text widget: QPlainTextEdit's plain text turns a
  // no-break space into an ordinary one and the U+2028 and U+2029 separators into newlines, and a
  // carriage return with line feed becomes a single line break. The variation selector and the
  // direction mark cannot be seen, so their loss would go unnoticed on screen.
  agent.brandVoice = "Warm,\u00a0plain\u2028never\u2029shouty\r\n\u2764\uFE0F \u200Fmark";
  agent.hoursPerWeek = 5;
  world.model->setContext(world.service().contextUpdate(agent, Actor::agent));
  auto w = window();
  auto* general = static_cast<GeneralTab*>(w->tabWidget("general"));
  ASSERT_TRUE(general->loaded());
  QPlainTextEdit* voice = nullptr;
  QLineEdit* hours = nullptr;
  for (QPlainTextEdit* e : general->findChildren<QPlainTextEdit*>())
    if (e->accessibleName() == "Brand voice") voice = e;
  for (QLineEdit* e : general->findChildren<QLineEdit*>())
    if (e->accessibleName() == "Hours per week for marketing") hours = e;
  ASSERT_TRUE(voice && hours);

  // Saving another field leaves the voice as it was.
  hours->setText("6");
  general->save();
  // The voice was loaded but not edited, so it must not count as changed even if the widget holds
  // it in another form.
  EXPECT_EQ(world.service().contextGet().brandVoice, *agent.brandVoice);

  // One typed character makes the voice a changed field, so its whole text is sent. The expected
  // value is the stored text plus "!", which fails if the rest was normalised on its way through
  // the widget.
  voice->moveCursor(QTextCursor::End);
  QTest::keyClicks(voice, QStringLiteral("!"));
  general->save();
  EXPECT_EQ(world.service().contextGet().brandVoice, *agent.brandVoice + "!");
}

// Where no window manager offers a close button or Alt+F4, the keyboard
// closes the window, wherever the focus is in it.
TEST_F(SettingsViewTest, EscapeAndCtrlWCloseTheWindowFromAnyField) {
  struct Case {
    const char* name;
    QKeyCombination key;
    const char* focus;  // the accessible name of a field, or none
  };
  const Case cases[] = {
      {"Escape", QKeyCombination(Qt::Key_Escape), nullptr},
      {"Ctrl+W", QKeyCombination(Qt::ControlModifier, Qt::Key_W), nullptr},
      {"Escape in a text field", QKeyCombination(Qt::Key_Escape), "Hours per week for marketing"},
      {"Ctrl+W in a text area", QKeyCombination(Qt::ControlModifier, Qt::Key_W), "Brand voice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = window();
    // Keyboard focus works only in the active window, so setFocus() and hasFocus() below depend on
    // this wait.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    if (c.focus) {
      QWidget* field = nullptr;
      for (QWidget* e : w->findChildren<QWidget*>())
        if (e->accessibleName() == QLatin1String(c.focus) && e->isVisible()) field = e;
      ASSERT_TRUE(field);
      field->setFocus();
      ASSERT_TRUE(field->hasFocus());
    }
    // As a person presses it: to the window, which hands it to the focus.
    QTest::keyClick(w->windowHandle(), c.key.key(), c.key.keyboardModifiers());
    world.settle();
    EXPECT_FALSE(w->isVisible());
  }
}

// Builds the tab without a window, so nothing calls appear() until the test does and the unloaded
// state can be observed.
TEST_F(SettingsViewTest, SaveIsOffUntilAProfileIsLoaded) {
  auto tab = std::make_unique<GeneralTab>(*world.context);
  QPushButton* save = find<QPushButton>(*tab, "button.save");
  EXPECT_FALSE(save->isEnabled());
  const BrandContext before = world.service().contextGet();
  // With no loaded form there is nothing to compare against. Sending the blank fields here would
  // wipe the stored profile.
  tab->save();
  EXPECT_EQ(world.service().contextGet(), before);
  tab->appear();
  EXPECT_TRUE(tab->loaded());
  EXPECT_TRUE(save->isEnabled());
}

TEST_F(SettingsViewTest, AccountsListByNetworkAndCapsStepAsMinutes) {
  auto w = window();
  auto* accounts = static_cast<AccountsTab*>(w->tabWidget("accounts"));
  EXPECT_EQ(accounts->list()->count(), 0);
  EXPECT_TRUE(w->findChild<QWidget*>("emptyState.accounts")->isVisibleTo(accounts));

  // The Threads account is stored first, yet the X account must come first in the list, which
  // shows that the order follows the network and not the order of adding.
  stored(Network::threads, "thready");
  // 90 seconds is chosen because it is not a whole number of minutes, which tests how the stepper
  // treats the remainder.
  const Account x =
      stored(Network::x, "bob", [](Account& a) { a.rateCaps.minSecondsBetweenWrites = 90; });
  w->setTab("accounts");
  world.settle();
  ASSERT_EQ(accounts->list()->count(), 2);
  EXPECT_EQ(accounts->list()->item(0)->data(Qt::AccessibleTextRole).toString(),
            "@bob on X, Connected");
  // Nothing was clicked, so the tab must have selected the first row by itself.
  EXPECT_EQ(accounts->selection(), x.id);

  AccountDetail* detail = accounts->detail();
  ASSERT_TRUE(detail);
  auto* minutes = find<WholeStepper>(*detail, "stepper.minutesBetweenPosts");
  auto* saveCaps = find<QPushButton>(*detail, "button.saveCaps");
  // 90 seconds is one and a half minutes, and the label shows the whole minutes, 1.
  EXPECT_EQ(minutes->findChild<QLabel*>()->text(), "Minutes between posts: 1");
  EXPECT_TRUE(saveCaps->isHidden());
  minutes->up()->click();
  // A step adds 60 seconds to the exact value instead of rounding it: 90 becomes 150, which the
  // label cuts to 2. Stepping down therefore returns to exactly 90, equal to the stored cap, and
  // the save button hides again.
  EXPECT_EQ(detail->caps()->minSecondsBetweenWrites, 150);
  EXPECT_EQ(minutes->findChild<QLabel*>()->text(), "Minutes between posts: 2");
  EXPECT_FALSE(saveCaps->isHidden());
  minutes->down()->click();
  EXPECT_EQ(detail->caps()->minSecondsBetweenWrites, 90);
  EXPECT_TRUE(saveCaps->isHidden());

  minutes->up()->click();
  saveCaps->click();
  // The save runs as a pending action of the model, so the test waits until no action is left
  // before it reads the result.
  ASSERT_TRUE(world.waitFor([&] { return world.model->pendingIds().empty(); }));
  // The change event's reload (the model is not started here).
  world.model->reloadAll();
  world.settle();
  EXPECT_EQ(world.model->account(x.id)->rateCaps.minSecondsBetweenWrites, 150);
  // Once reloaded, the stored 150 equals the edited value, so there is nothing left to save. The
  // same button pointer is used, so the reload must update the open detail and not replace it.
  EXPECT_TRUE(saveCaps->isHidden());
}

TEST_F(SettingsViewTest, BothAddAccountButtonsOpenTheSheetAndTheAddedAccountIsSelected) {
  int opened = 0;
  std::string addedId;
  SettingsHooks hooks;
  // Stands in for the sheet and finishes at once, inside the click. stored() reloads the model
  // before the callback runs, so the new identifier is already known when the tab is asked to
  // select it.
  hooks.addAccount = [&](AppModel&, QWidget*, std::function<void(const std::string&)> added) {
    ++opened;
    addedId = stored(Network::instagram, "gram").id;
    added(addedId);
  };
  ::setenv("LW_DEBUG_SETTINGS_TAB", "accounts", 1);
  auto w = window(std::move(hooks));
  find<QPushButton>(*w, "button.addAccount")->click();
  EXPECT_EQ(opened, 1);
  auto* accounts = static_cast<AccountsTab*>(w->tabWidget("accounts"));
  EXPECT_EQ(accounts->selection(), addedId);
  ASSERT_TRUE(accounts->detail());
  EXPECT_EQ(accounts->detail()->accountId(), addedId);
}

TEST_F(SettingsViewTest, AgentSetUpWritesOnlyAfterConfirm) {
  ::setenv("LW_DEBUG_SETTINGS_TAB", "agents", 1);
  auto w = window();
  auto* agents = static_cast<AgentsTab*>(w->tabWidget("agents"));
  const auto config = world.model->agentSetup().configFile(AgentKind::cursor);
  // Checked before any button is pressed: a path outside the harness's home would mean the test
  // could write to the user's real configuration, so it stops here.
  ASSERT_TRUE(config.string().starts_with(world.harness.home().string()));

  find<QPushButton>(*agents, "button.setUp.cursor")->click();
  ASSERT_TRUE(agents->confirmation());
  // The sheet shows the new file whole before anything is written.
  auto* content = agents->confirmation()->findChild<QPlainTextEdit*>("fileContent");
  ASSERT_TRUE(content);
  EXPECT_TRUE(content->toPlainText().contains("larkwell"));
  EXPECT_FALSE(std::filesystem::exists(config));
  // Cancelling must leave no trace, neither a file nor a toast.
  agents->confirmation()->reject();
  world.settle();
  EXPECT_FALSE(std::filesystem::exists(config));
  EXPECT_FALSE(world.model->toast());

  // The first confirmation was rejected, so the button has to make a new plan and open a new
  // sheet.
  find<QPushButton>(*agents, "button.setUp.cursor")->click();
  ASSERT_TRUE(agents->confirmation());
  agents->confirmation()->writeFiles()->click();
  world.settle();
  EXPECT_TRUE(std::filesystem::exists(config));
  ASSERT_TRUE(world.model->toast());
  EXPECT_EQ(world.model->toast()->message, "Cursor is set up. Restart it to load Larkwell.");
  // The status list is indexed by the agent's enum value, so its order has to match the enum.
  EXPECT_TRUE(world.model->agentStatus()[static_cast<size_t>(AgentKind::cursor)].mcpConfigured);
  // The label changes only if the tab was refreshed after the files were written.
  EXPECT_TRUE(button(*agents, QStringLiteral("Reinstall\u2026")));
}

TEST_F(SettingsViewTest, APlanThatCannotBeMadeShowsItsErrorUntilTheNextPress) {
  const auto config = world.model->agentSetup().configFile(AgentKind::cursor);
  // The folder has to exist first, because opening an output stream does not create it.
  std::filesystem::create_directories(config.parent_path());
  // The stream is a temporary that closes at the end of the statement, so the broken text is on
  // disk before the plan reads it.
  std::ofstream(config) << "{ not json";
  ::setenv("LW_DEBUG_SETTINGS_TAB", "agents", 1);
  auto w = window();
  auto* agents = static_cast<AgentsTab*>(w->tabWidget("agents"));
  find<QPushButton>(*agents, "button.setUp.cursor")->click();
  EXPECT_FALSE(agents->confirmation());
  ASSERT_TRUE(agents->planError());
  EXPECT_TRUE(
      agents->planError()->endsWith(" is not valid JSON. Fix it or add the server by hand."));
  // Another agent's plan does not depend on the broken file. Pressing its button must clear the
  // old error as well as open a sheet.
  find<QPushButton>(*agents, "button.setUp.codex")->click();
  EXPECT_FALSE(agents->planError());
  ASSERT_TRUE(agents->confirmation());
  agents->confirmation()->reject();
}

TEST_F(SettingsViewTest, EachToggleWritesExactlyOnePreference) {
  // The model is not started, so it is given the preferences and update status by hand before the
  // window builds its toggles.
  world.model->setPreferences(world.service().preferencesGet());
  world.model->setUpdateStatus(world.service().updateStatus({}));
  auto w = window();
  struct Case {
    const char* tab;
    const char* toggle;
    std::function<void(AppPreferences&)> change;
  };
  // The usage toggle is the inverse of its preference: it starts ticked, and the click that
  // unticks it sets the opt-out to true.
  const std::vector<Case> cases = {
      {"privacy", "toggle.shareUsage", [](AppPreferences& p) { p.analyticsOptOut = true; }},
      {"privacy", "toggle.askBefore", [](AppPreferences& p) { p.askBeforeFeedback = true; }},
      {"updates", "toggle.automaticChecks",
       [](AppPreferences& p) { p.automaticUpdateChecks = !p.automaticUpdateChecks; }},
  };
  for (const Case& c : cases) {
    w->setTab(c.tab);
    world.settle();
    // Taken afresh for each case, since earlier toggles are not undone. Comparing the whole struct
    // after one change also catches a toggle that writes a second field.
    AppPreferences expected = world.service().preferencesGet();
    c.change(expected);
    QCheckBox* toggle = find<QCheckBox>(*w->tabWidget(c.tab), c.toggle);
    ASSERT_TRUE(toggle);
    toggle->click();
    world.settle();
    EXPECT_EQ(world.service().preferencesGet(), expected) << c.toggle;
    EXPECT_EQ(world.model->preferences(), expected) << c.toggle;
  }
}

TEST_F(SettingsViewTest, UpdatesShowStatusWordsAndInstallOnlyWhenSomethingIsOffered) {
  UpdateStatus status;
  status.app.current = "1.0";
  status.app.state = UpdateState::available;
  status.app.available = "1.1";
  status.adapters.state = UpdateState::blocked;
  status.adapters.blockedBy = "A post is being published.";
  world.model->setUpdateStatus(status);
  // Not shown, so no refresh from the core replaces the status given.
  auto tab = std::make_unique<UpdatesTab>(*world.context);
  EXPECT_TRUE(tab->findChild<QPushButton*>("button.install"));
  QStringList texts;
  for (QLabel* l : tab->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("Version 1.1 available"));
  EXPECT_TRUE(texts.contains("Waiting for a running operation"));
  EXPECT_TRUE(texts.contains("A post is being published."));
  // The status given has no time of a last check, so the tab must leave that line out.
  EXPECT_FALSE(texts.join("|").contains("Last checked"));

  // The offered version stays at "1.1" and only the state changes, so the install button must
  // depend on the state and not on a version being present.
  status.app.state = UpdateState::failed;
  world.model->setUpdateStatus(status);
  // Also runs deferred deletes, so a widget that was replaced and left for deletion is not found
  // by the searches below.
  world.settle();
  EXPECT_FALSE(tab->findChild<QPushButton*>("button.install"));
  texts.clear();
  for (QLabel* l : tab->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("Check failed"));
}

TEST_F(SettingsViewTest, PrivacyCountsWaitingReportsAndAsksForTheFeedbackWindow) {
  FeedbackQueueState queue;
  // Two blank reports are enough, because the tab shows only how many there are. The queued count
  // stays at 0, which shows that the two numbers are kept apart.
  queue.awaitingUser.resize(2);
  world.model->setFeedbackQueue(queue);
  auto tab = std::make_unique<PrivacyTab>(*world.context);
  EXPECT_EQ(find<QLabel>(*tab, "count.waiting")->text(), "2");
  EXPECT_EQ(find<QLabel>(*tab, "count.queued")->text(), "0");
  const int64_t before = world.model->feedbackRequestCount();
  find<QPushButton>(*tab, "button.sendFeedback")->click();
  // The counter is what tells listeners that the window was asked for. The request itself stays
  // empty, since this button passes no details along.
  EXPECT_EQ(world.model->feedbackRequestCount(), before + 1);
  EXPECT_FALSE(world.model->feedbackRequest());
  // Before any preferences are loaded: usage on, review off.
  world.model->setPreferences(std::nullopt);
  EXPECT_TRUE(find<QCheckBox>(*tab, "toggle.shareUsage")->isChecked());
  EXPECT_FALSE(find<QCheckBox>(*tab, "toggle.askBefore")->isChecked());
}

TEST_F(SettingsViewTest, EveryControlHasAnAccessibleName) {
  // With one account stored, the accounts tab also builds its list row and detail, so their
  // controls are checked too.
  stored(Network::x, "bob");
  auto w = window();
  for (const auto& tab : SettingsTabs::all()) {
    w->setTab(tab.tag);
    world.settle();
    EXPECT_EQ(testing::unnamedAccessibleItems(*w), QStringList()) << tab.tag;
  }
}

}  // namespace
}  // namespace larkwell

namespace larkwell {
namespace {

TEST(InstallConfirmationTest, ReturnConfirmsEscapeCancelsAndAnEmptyPlanCannotWrite) {
  AgentSetup::InstallPlan plan;
  plan.agent = AgentKind::claudeDesktop;
  std::string longFile;
  // 200 lines cannot fit in the 160 pixels allowed below, so the sheet must scroll the text and
  // not shorten it.
  for (int i = 0; i < 200; ++i) longFile += "line " + std::to_string(i) + "\n";
  plan.changes = {{"/home/u/.config/Claude/claude_desktop_config.json", std::nullopt, longFile,
                   "Adds the server."}};
  {
    InstallConfirmation sheet(plan);
    sheet.show();
    auto* content = sheet.findChild<QPlainTextEdit*>("fileContent");
    ASSERT_TRUE(content);
    EXPECT_EQ(content->toPlainText().toStdString(), longFile);  // the whole file
    EXPECT_LE(content->height(), 160);
    // The key goes to the sheet and not to a button, so it is accepted only if "Write Files" acts
    // as the default button.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
  }
  {
    InstallConfirmation sheet(plan);
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_FALSE(sheet.isVisible());
  }
  // A plan with no changes must disable the write button and say so. The agent named in the
  // question is the one a default-built plan holds.
  AgentSetup::InstallPlan empty;
  InstallConfirmation sheet(empty);
  EXPECT_FALSE(sheet.writeFiles()->isEnabled());
  QStringList texts;
  for (QLabel* l : sheet.findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("Nothing to change: it is already set up."));
  EXPECT_TRUE(texts.contains("Set up Claude Code?"));
}

}  // namespace
}  // namespace larkwell
