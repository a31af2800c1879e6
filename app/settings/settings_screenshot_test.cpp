// The settings window on a real window system (Xvfb): the tabs whose content
// does not name the test's temporary folders, each over a small workspace.

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "app/settings/settings_test_support.h"
#include "app/settings/settings_window.h"
#include "app/ui/screenshot_test_support.h"
#include "core/rules/network_catalog.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"

namespace larkwell {
namespace {

using testing::kScreenshotNow;

// The constructor fills the world before a window exists, so every capture starts from the same
// stored profile, accounts and preferences. GoogleTest builds a new fixture for each test, so
// nothing carries over between tests.
class SettingsScreenshot : public ::testing::Test {
 protected:
  SettingsScreenshot() {
    // A flash time of zero stops the text cursor from blinking. Otherwise a focused field could be
    // captured with or without its cursor and the image would differ between runs.
    QApplication::setCursorFlashTime(0);
    ContextUpdateParams profile;
    profile.productName = "Larkwell";
    profile.productUrl = "https://larkwell.app";
    profile.pitch = "Plan, write and publish posts about what you build.";
    profile.audience = "Indie makers who ship weekly";
    profile.goal = MarketingGoal::signups;
    profile.stage = MarketingStage::launched;
    profile.networks = std::vector<PublicNetwork>{PublicNetwork::x, PublicNetwork::threads};
    profile.hoursPerWeek = 7.5;
    profile.brandVoice = "Plain, warm, specific.";
    profile.postingRules = std::vector<std::string>{"No hashtags", "One link at most"};
    // The engine is not started here, so the result of the update is handed to the model directly
    // instead of waiting for a change event.
    world.model->setContext(world.service().contextUpdate(profile, Actor::user));

    // One account for each of three states: connected, needing the user (with a detail text) and
    // still checking.
    std::vector<Account> accounts(3);
    accounts[0].id = "acc_1";
    accounts[0].network = Network::x;
    accounts[0].handle = "larkwell";
    accounts[0].status = AccountStatus::connected;
    accounts[1].id = "acc_2";
    accounts[1].network = Network::threads;
    accounts[1].handle = "larkwell.app";
    accounts[1].status = AccountStatus::needsYou;
    accounts[1].statusDetail = "Threads asks for a code sent by e-mail.";
    accounts[2].id = "acc_3";
    accounts[2].network = Network::instagram;
    accounts[2].handle = "larkwell";
    accounts[2].status = AccountStatus::checking;
    // All three accounts are saved in one write transaction, past the service. The fixed creation
    // time keeps the stored data the same from run to run.
    world.model->runtime()->database().write([&](WriteTx& tx) {
      for (Account& a : accounts) {
        a.rateCaps = NetworkCatalog::defaultRateCaps(a.network);
        a.createdAt = kScreenshotNow;
        Docs::save(tx, a);
      }
    });
    // The write above went straight to the database, so the model has to be told to read the
    // accounts again.
    world.model->reloadAll();

    // The privacy tab reads these from the core each time it is shown.
    PreferencesUpdateParams prefs;
    // The preference is stored before the report is sent, so the report is handled with asking
    // already on.
    prefs.askBeforeFeedback = true;
    world.service().preferencesUpdate(prefs, Actor::user);
    SendFeedbackParams report;
    report.message = "The Threads session expired twice today.";
    world.service().sendFeedback(report, Actor::agent);
    world.model->setPreferences(world.service().preferencesGet());
    UpdateStatus status;
    status.app.current = "1.4.0";
    status.app.available = "1.5.0";
    status.app.state = UpdateState::available;
    status.adapters.component = UpdateComponent::adapters;
    status.adapters.current = "2026.03.01";
    status.adapters.state = UpdateState::blocked;
    status.adapters.blockedBy = "A post is being published.";
    world.model->setUpdateStatus(status);
  }

  testing::ViewWorld world;
};

TEST_F(SettingsScreenshot, Tabs) {
  for (const char* tag : {"general", "accounts", "updates", "privacy"}) {
    ::setenv("LW_DEBUG_SETTINGS_TAB", tag, 1);
    // The window reads the variable once, when it is built, so each tag needs its own window,
    // created after the variable is set.
    SettingsHooks hooks;
    hooks.clipboard = &world.clipboard;
    SettingsWindow window(*world.context, hooks);
    // The engine is not started: the tab must not wait on it, and its section is stable.
    const QImage image = testing::captureWindow(window, QSize(700, 580));
    // Without an image there is nothing to compare, so this stops the test, while the checks below
    // record a failure and let the remaining tabs run.
    ASSERT_FALSE(image.isNull()) << tag;
    EXPECT_TRUE(testing::matchesReference(image, std::string("settings_") + tag)) << tag;
    EXPECT_TRUE(testing::unnamedAccessibleItems(window).isEmpty())
        << tag << ": " << testing::unnamedAccessibleItems(window).join("; ").toStdString();
  }
  ::unsetenv("LW_DEBUG_SETTINGS_TAB");
}

}  // namespace
}  // namespace larkwell
