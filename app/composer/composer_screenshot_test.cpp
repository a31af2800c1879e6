// The composer on a real window system (Xvfb): a new post being written, and
// an agent's proposal opened for review, over the stand-in engine's routes.

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

#include "app/composer/composer_test_support.h"
#include "app/composer/composer_view.h"
#include "app/model/model_test_support.h"
#include "app/ui/pinned_footer_scroll.h"
#include "app/ui/screenshot_test_support.h"
#include "app/ui/ui_test_support.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;
using testing::kScreenshotNow;

class ComposerScreenshot : public ::testing::Test {
 protected:
  ComposerScreenshot() {
    // A caret that blinks would make two runs differ.
    QApplication::setCursorFlashTime(0);
    model = std::make_unique<AppModel>(harness.setup());
    model->start();
    EXPECT_TRUE(harness.main->runUntil([&] {
      return model->engineHealth().state == EngineState::running &&
             !model->runtime()->supervisor()->adapters().empty();
    }));
    accounts = {
        testing::composerAccount("acc_1", Network::x, "larkwell"),
        testing::composerAccount("acc_2", Network::instagram, "larkwell.app"),
        testing::composerAccount("acc_3", Network::threads, "larkwell", AccountStatus::needsYou),
        testing::composerAccount("acc_4", Network::tiktok, "larkwell", AccountStatus::notConnected),
    };
    model->runtime()->database().write([&](WriteTx& tx) {
      for (Account& a : accounts) {
        a.createdAt = kScreenshotNow;
        Docs::save(tx, a);
      }
    });
    model->reloadAll();
  }
  ~ComposerScreenshot() override {
    view.reset();
    model.reset();
  }

  ComposerView& open(ComposerRequest request) {
    ComposerView::Options options;
    options.clock =
        std::shared_ptr<const AppClock>(&testing::screenshotClock(), [](const AppClock*) {});
    view = std::make_unique<ComposerView>(*model, std::move(request), options);
    view->show();
    view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(view.get(), 20000));
    // The verdict depends on the core's own clock: no check in the picture.
    view->rateTimer()->stop();
    view->findChild<QPlainTextEdit*>(QStringLiteral("composer-text"))->setFocus();
    QCoreApplication::processEvents();
    return *view;
  }

  testing::ModelHarness harness;
  std::unique_ptr<AppModel> model;
  std::vector<Account> accounts;
  std::unique_ptr<ComposerView> view;
};

TEST_F(ComposerScreenshot, ANewPost) {
  ComposerRequest request = ComposerRequest::newPost(std::nullopt);
  request.accountIds = {"acc_1", "acc_3"};
  open(request);
  auto* text = view->findChild<QPlainTextEdit*>(QStringLiteral("composer-text"));
  QTest::keyClicks(text, QStringLiteral("Shipping the new onboarding today: two screens instead "
                                        "of five, and a checklist that remembers where you "
                                        "stopped."));
  view->findChild<QPushButton*>(QStringLiteral("composer-later"))->click();
  ASSERT_EQ(view->derived().buttons.primaryTitle, "Schedule");

  const QImage image = testing::captureWindow(*view, PostWindowSize::ideal);
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(testing::matchesReference(image, "composer_new_post"));
  EXPECT_TRUE(testing::unnamedAccessibleItems(*view).isEmpty())
      << testing::unnamedAccessibleItems(*view).join(QStringLiteral("; ")).toStdString();
}

TEST_F(ComposerScreenshot, AnAgentsProposal) {
  Post proposal;
  proposal.id = "post_proposal";
  proposal.text =
      "We cut onboarding from five screens to two. Activation went from 31% to 48% in a week.\n\n"
      "The trick: ask for one thing at a time, and remember where people stopped.";
  proposal.status = PostStatus::needsApproval;
  proposal.createdBy = Actor::agent;
  proposal.sourceSwipeId = "swp_demo";
  proposal.scheduledAt = kScreenshotNow + 18h + 25min;  // Wednesday, 9:30 AM
  proposal.createdAt = proposal.updatedAt = kScreenshotNow;
  for (const Account& account : {accounts[0], accounts[1]}) {
    PostTarget target;
    target.id = "tgt_" + account.id;
    target.accountId = account.id;
    target.network = account.network;
    proposal.targets.push_back(target);
  }
  open(ComposerRequest::editingPost(proposal));
  ASSERT_EQ(view->derived().buttons.primaryTitle, "Save & Approve");

  const QImage image = testing::captureWindow(*view, PostWindowSize::ideal);
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(testing::matchesReference(image, "composer_agent_proposal"));
}

}  // namespace
}  // namespace larkwell
