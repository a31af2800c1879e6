// The inspector on a real window system (Xvfb): a demo post going to three
// accounts, its previews loaded.

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/inspector/post_detail.h"
#include "app/inspector/post_inspector.h"
#include "app/inspector/publish_preview_card.h"
#include "app/shell/shell_test_support.h"
#include "app/ui/screenshot_test_support.h"
#include "app/ui/url_opener.h"
#include "core/runtime/demo_seed.h"
#include "core/store/docs.h"
#include "core/store/stored_posts.h"

namespace larkwell {
namespace {

using testing::kPatienceMs;

TEST(InspectorScreenshot, ADemoPostWithThreeAccounts) {
  testing::ShellHarness shell;
  shell.harness.environment["LW_SEED_DEMO"] = "1";
  shell.build();
  AppModel& model = shell.model();
  ASSERT_TRUE(model.runtime());
  ASSERT_TRUE(
      DemoSeed::seed(*model.runtime()->service(), false, CalendarContext("America/New_York")));
  model.reloadAll();
  std::optional<Post> post;
  for (const auto& p : model.posts()) {
    if (p.targets.size() == 3 && p.status == PostStatus::needsApproval) post = model.post(p.id);
  }
  ASSERT_TRUE(post);
  // A fixed time far from the demo's other posts: Tuesday 5 March 2030, 9:00
  // in New York, with nothing near it to warn about.
  post->scheduledAt = Timestamp::fromMillis(1898949600000);
  model.runtime()->database().write([&](WriteTx& tx) { Docs::save(tx, *post); });
  model.reloadPosts();

  const UrlOpener opener([](const QUrl&) { return true; });
  PostInspector inspector(model, {&opener, {}});
  inspector.setWindowTitle(QStringLiteral("Inspector"));
  model.setSelectedPostIds({post->id});
  auto* detail = inspector.detail();
  ASSERT_TRUE(detail);
  const auto cards = detail->cards();
  ASSERT_EQ(cards.size(), 3u);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return std::all_of(cards.begin(), cards.end(),
                           [](const PublishPreviewCard* card) { return card->preview(); });
      },
      kPatienceMs));

  // The frames take their height once the column has its width.
  inspector.resize(360, 1000);
  inspector.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector, kPatienceMs));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return std::all_of(cards.begin(), cards.end(), [](PublishPreviewCard* card) {
          auto* frame = card->frameView();
          return frame->width() < 360 && frame->height() == frame->heightForWidth(frame->width());
        });
      },
      kPatienceMs));
  const QImage image = testing::captureWindow(inspector, QSize(360, 1000));
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(testing::matchesReference(image, "inspector_demo_post"));
}

}  // namespace
}  // namespace larkwell
