// The first-run checklist and an account's developer-app section on a real
// window system (Xvfb).

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/accounts/developer_app_section.h"
#include "app/accounts/onboarding_view.h"
#include "app/model/model_test_support.h"
#include "app/ui/screenshot_test_support.h"
#include "app/ui/ui_test_support.h"
#include "app/ui/url_opener.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"

namespace larkwell {
namespace {

using testing::kScreenshotNow;

// Reference images only match if what gets drawn is the same on each run, so the fixture pins the
// cursor, the executable path and the creation times.
class AccountsScreenshot : public ::testing::Test {
 protected:
  AccountsScreenshot() {
    // A flash time of zero stops the text cursor blinking, so a capture can't differ by blink
    // phase.
    QApplication::setCursorFlashTime(0);
    // A fixed place for the agent bridge, so the command reads the same everywhere.
    AppModel::Setup setup = harness.setup();
    setup.applicationExecutable = "/opt/larkwell/larkwell";
    model = std::make_unique<AppModel>(std::move(setup));
  }
  // Members are destroyed after this body, so the model ends while the clipboard and harness still
  // exist.
  ~AccountsScreenshot() override { model.reset(); }

  // Saves the accounts in one transaction with one fixed creation time. The write bypasses the
  // model, so it has to reload before a view can show them.
  void store(std::vector<Account> accounts) {
    model->runtime()->database().write([&](WriteTx& tx) {
      for (Account& a : accounts) {
        a.createdAt = kScreenshotNow;
        Docs::save(tx, a);
      }
    });
    model->reloadAll();
  }

  testing::ModelHarness harness;
  std::unique_ptr<AppModel> model;
  testing::RecordingClipboard clipboard;
};

Account account(std::string id, Network network, std::string handle, AccountStatus status) {
  Account a;
  a.id = std::move(id);
  a.network = network;
  a.handle = std::move(handle);
  a.status = status;
  return a;
}

TEST_F(AccountsScreenshot, Checklist) {
  store({account("acc_1", Network::x, "larkwell", AccountStatus::connected),
         account("acc_2", Network::tiktok, "larkwell.app", AccountStatus::notConnected)});
  OnboardingView view(*model, *harness.defaults, clipboard, [](const auto&, const auto&) {});
  const QImage image = testing::captureWindow(view, QSize(660, 740));
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(testing::matchesReference(image, "onboarding_checklist"));
}

TEST_F(AccountsScreenshot, DeveloperAppSection) {
  model->start();
  // A running engine may not have reported adapters yet, so both are awaited before the section is
  // built.
  ASSERT_TRUE(harness.main->runUntil([&] {
    return model->engineHealth().state == EngineState::running &&
           !model->runtime()->supervisor()->adapters().empty();
  }));
  Account x = account("acc_1", Network::x, "larkwell", AccountStatus::connected);
  // The fields below are reached through api, so it needs a value first.
  x.api = AccountApi{};
  x.api->enabled = true;
  x.api->auth = ApiAuthKind::oauth1;
  x.api->clientId = "k3yAbc123";
  x.api->hasClientSecret = true;
  x.api->redirectUri = "http://127.0.0.1:53682/oauth/x/callback";
  x.api->authorizedHandle = "larkwell";
  x.api->postsMade = 12;
  store({x});
  // Reports success without opening anything.
  UrlOpener opener([](const QUrl&) { return true; });
  QWidget window;
  window.setWindowTitle(QStringLiteral("Developer app"));
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->addWidget(new DeveloperAppSection(*model, x.id, clipboard, opener, &window));
  // The stretch takes the spare height and keeps the section at the top of the window.
  layout->addStretch(1);
  const QImage image = testing::captureWindow(window, QSize(600, 560));
  // Stops here on a failed capture, before a null image reaches the comparison.
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(testing::matchesReference(image, "developer_app_section"));
}

}  // namespace
}  // namespace larkwell
