// The main window with the schedule on the demo workspace, on a real window
// system (Xvfb): the month grid, the week timeline and the list.

#include <QApplication>

#include <gtest/gtest.h>

#include "app/schedule/schedule_view.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_test_support.h"
#include "app/ui/screenshot_test_support.h"
#include "core/runtime/demo_seed.h"
#include "core/store/docs.h"
#include "core/store/stored_posts.h"

namespace larkwell {
namespace {

using testing::ShellHarness;

// The demo workspace with its posts on the days around the screenshot clock's
// today, at the same wall-clock times as seeded around the real one.
void seedDemo(ShellHarness& shell) {
  AppModel& model = shell.model();
  ASSERT_TRUE(model.runtime());
  const CalendarContext newYork("America/New_York");
  ASSERT_TRUE(DemoSeed::seed(*model.runtime()->service(), false, newYork));
  const Timestamp realToday = *newYork.startOfDay(SystemClock().now());
  const Timestamp shotToday = *newYork.startOfDay(testing::kScreenshotNow);
  const auto days = std::llround(double((shotToday - realToday).count()) / 86'400'000.0);
  model.reloadAll();
  std::vector<Post> posts = model.runtime()->service()->postsListAll();
  model.runtime()->database().write([&](WriteTx& tx) {
    for (Post& p : posts) {
      if (p.scheduledAt)
        p.scheduledAt = newYork.adding(*p.scheduledAt, CalendarContext::Unit::day, days);
      Docs::save(tx, p);
    }
  });
  model.reloadAll();
}

void showDemo(CalendarMode mode) {
  ShellHarness shell;
  shell.harness.environment["LW_SEED_DEMO"] = "1";
  shell.configure = [](AppShell::Options& options) {
    options.clock =
        std::shared_ptr<const AppClock>(&testing::screenshotClock(), [](const AppClock*) {});
    options.views.schedule = [](ShellContext& context, QWidget* parent) {
      return new ScheduleView(context, parent);
    };
  };
  shell.build();
  seedDemo(shell);
  AppModel& model = shell.model();
  model.setAnchorDate(testing::kScreenshotNow);
  model.setCalendarMode(mode);

  auto* window = static_cast<MainWindow*>(shell.shell().windows().open(kMainWindowId));
  // The window restores its place from the settings when shown; the test's own follow.
  model.setAnchorDate(testing::kScreenshotNow);
  model.setCalendarMode(mode);
  const QImage image = testing::captureWindow(*window, QSize(1280, 820));
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(testing::matchesReference(image, "schedule_" + std::string(wireString(mode))));
  auto* view = window->detail()->findChild<ScheduleView*>();
  if (!view) view = qobject_cast<ScheduleView*>(window->detail());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(window->windowTitle(), view->title());
}

TEST(ScheduleScreenshot, MonthOfTheDemoWorkspace) {
  showDemo(CalendarMode::month);
}

TEST(ScheduleScreenshot, WeekOfTheDemoWorkspace) {
  showDemo(CalendarMode::week);
}

TEST(ScheduleScreenshot, ListOfTheDemoWorkspace) {
  showDemo(CalendarMode::list);
}

}  // namespace
}  // namespace larkwell
