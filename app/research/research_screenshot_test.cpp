// The main window on the research sections of the demo workspace, on a real
// window system (Xvfb): the swipe file with a post selected, and the brief.

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "app/research/research_view.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_test_support.h"
#include "app/ui/screenshot_test_support.h"
#include "core/runtime/demo_seed.h"
#include "core/store/docs.h"
#include "core/store/stored_research.h"

namespace larkwell {
namespace {

using testing::ShellHarness;

// The demo workspace with its research times moved as if seeded at the
// screenshot clock's now.
void seedDemo(ShellHarness& shell) {
  AppModel& model = shell.model();
  ASSERT_TRUE(model.runtime());
  const CalendarContext newYork("America/New_York");
  ASSERT_TRUE(DemoSeed::seed(*model.runtime()->service(), false, newYork));
  // Read after the seed: every distance comes out a little longer, never shorter,
  // so a time seeded a whole number of days back keeps its day.
  const Timestamp seededAt = SystemClock().now();
  const auto shift = testing::kScreenshotNow - seededAt;
  model.reloadAll();
  std::vector<SwipeItem> swipes = model.swipes();
  std::vector<Brief> briefs = model.briefs();
  std::vector<TrackedAccount> tracked = model.trackedAccounts();
  model.runtime()->database().write([&](WriteTx& tx) {
    for (SwipeItem& s : swipes) {
      s.capturedAt += shift;
      if (s.postedAt) *s.postedAt += shift;
      Docs::save(tx, s);
    }
    for (Brief& b : briefs) {
      b.createdAt += shift;
      b.updatedAt += shift;
      Docs::save(tx, b);
    }
    for (TrackedAccount& t : tracked) {
      if (t.lastCheckedAt) *t.lastCheckedAt += shift;
      Docs::save(tx, t);
    }
  });
  model.reloadAll();
}

MainWindow* showSection(ShellHarness& shell, ResearchSection section) {
  shell.harness.environment["LW_SEED_DEMO"] = "1";
  shell.configure = [](AppShell::Options& options) {
    options.clock =
        std::shared_ptr<const AppClock>(&testing::screenshotClock(), [](const AppClock*) {});
    options.views.research = [clock = options.clock](AppModel& model, ResearchSection s,
                                                     QWidget* parent) {
      ResearchView::Services services;
      services.clock = clock;
      return new ResearchView(model, s, services, parent);
    };
  };
  shell.build();
  seedDemo(shell);
  auto* window = static_cast<MainWindow*>(shell.shell().windows().open(kMainWindowId));
  // The window restores its place from the settings when shown; the test's own follows.
  shell.model().setSidebarSelection(SidebarItem::research(section));
  return window;
}

TEST(ResearchScreenshot, SwipeFileOfTheDemoWorkspace) {
  ShellHarness shell;
  MainWindow* window = showSection(shell, ResearchSection::swipes);
  AppModel& model = shell.model();
  ASSERT_FALSE(model.swipes().empty());
  model.setSelectedSwipeId(model.swipes().front().id);
  ASSERT_TRUE(model.showInspector());
  const QImage image = testing::captureWindow(*window, QSize(1280, 820));
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(testing::matchesReference(image, "research_swipes"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Swipe File"));
}

TEST(ResearchScreenshot, BriefOfTheDemoWorkspace) {
  ShellHarness shell;
  MainWindow* window = showSection(shell, ResearchSection::briefs);
  AppModel& model = shell.model();
  ASSERT_EQ(model.unreadBriefsCount(), 1);
  window->show();
  // Shown once, the brief is marked read; the picture is of the settled list.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        shell.harness.main->runPending();
        return model.unreadBriefsCount() == 0;
      },
      testing::kPatienceMs));
  const QImage image = testing::captureWindow(*window, QSize(1280, 820));
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(testing::matchesReference(image, "research_brief"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Briefs"));
}

}  // namespace
}  // namespace larkwell
