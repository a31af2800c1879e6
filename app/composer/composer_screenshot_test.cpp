// The composer on a real window system (Xvfb): a new post being written, an
// agent's proposal opened for review, and a post for three accounts with one
// account's own text and two images, over the stand-in engine's routes.

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <chrono>

#include "app/composer/composer_test_support.h"
#include "app/composer/composer_view.h"
#include "app/composer/preview_column.h"
#include "app/inspector/publish_preview_card.h"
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
    // The picture's size from the start, so the previews are laid out at
    // their final width.
    view->setFixedSize(PostWindowSize::ideal);
    view->show();
    view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(view.get(), 20000));
    // The verdict depends on the core's own clock: no check in the picture.
    view->rateTimer()->stop();
    view->findChild<QPlainTextEdit*>(QStringLiteral("composer-text"))->setFocus();
    QCoreApplication::processEvents();
    return *view;
  }

  // Loads every card's preview now and waits until each is drawn, so the
  // picture does not depend on how fast the core answered.
  void settle() {
    auto cards = view->findChildren<PublishPreviewCard*>();
    auto shown = std::make_shared<int>(0);
    for (PublishPreviewCard* card : cards) {
      QObject::connect(card, &PublishPreviewCard::previewShown, view.get(), [shown] { ++*shown; });
      card->loadNow();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return *shown >= int(cards.size()); }, 60000));
    layOut();
  }

  // A drawn preview takes the height its text needs, which moves what follows
  // it and the scroll bar: lay out until nothing in the column has moved for
  // a few rounds.
  void layOut() {
    auto geometry = [&] {
      QList<QRect> out;
      for (QWidget* widget : view->findChildren<QWidget*>()) {
        if (widget->isVisible()) out.push_back(widget->geometry());
      }
      return out;
    };
    QList<QRect> before;
    for (int round = 0, still = 0; round < 200 && still < 3; ++round) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QCoreApplication::processEvents();
      const QList<QRect> now = geometry();
      still = now == before ? still + 1 : 0;
      before = now;
    }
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
  settle();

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
  settle();

  const QImage image = testing::captureWindow(*view, PostWindowSize::ideal);
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(testing::matchesReference(image, "composer_agent_proposal"));
}

TEST_F(ComposerScreenshot, ThreeAccountsOneOwnTextTwoImages) {
  // Two pictures imported into the library, as the user would.
  std::vector<std::string> files;
  const std::pair<QColor, QColor> colours[] = {{QColor(99, 102, 241), QColor(236, 72, 153)},
                                               {QColor(16, 185, 129), QColor(59, 130, 246)}};
  for (size_t i = 0; i < 2; ++i) {
    QImage picture(480, 360, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient fill(0, 0, 480, 360);
    fill.setColorAt(0, colours[i].first);
    fill.setColorAt(1, colours[i].second);
    painter.fillRect(picture.rect(), fill);
    painter.end();
    const auto path = harness.root() / ("launch-" + std::to_string(i + 1) + ".png");
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG"));
    files.push_back(path.string());
  }
  ComposerRequest request = ComposerRequest::newPost(std::nullopt);
  request.accountIds = {"acc_1", "acc_2", "acc_3"};
  request.text = "Shipping the new onboarding today: two screens instead of five.";
  open(request);
  view->importFiles(files);
  ASSERT_EQ(view->state().mediaIds.size(), 2u);
  ASSERT_FALSE(view->state().error);

  PreviewAccountItem* threads = view->previewColumn()->item("acc_3");
  ASSERT_NE(threads, nullptr);
  threads->overrideToggle()->click();
  threads->overrideEditor()->setPlainText(
      QStringLiteral("Two screens instead of five. Thread below on how we got there."));
  settle();
  // The column scrolled to the account's own text.
  auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("composer-previews"));
  ASSERT_NE(scroll, nullptr);
  // Once laid out, the frame around the account's text, whole.
  for (int pass = 0; pass < 2; ++pass) {
    scroll->ensureWidgetVisible(threads->overrideEditor()->parentWidget(), 0, 16);
    layOut();
  }

  const QImage image = testing::captureWindow(*view, PostWindowSize::ideal);
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(testing::matchesReference(image, "composer_three_accounts_media"));
  EXPECT_TRUE(testing::unnamedAccessibleItems(*view).isEmpty())
      << testing::unnamedAccessibleItems(*view).join(QStringLiteral("; ")).toStdString();
}

}  // namespace
}  // namespace larkwell
