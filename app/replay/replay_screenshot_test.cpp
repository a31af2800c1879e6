// Session replay of the real main window on a real window system (Xvfb): the
// demo workspace's calendar is recorded for a few frames, and the decoded
// pictures are checked where post texts and a password field are.

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "app/inspector/post_inspector.h"
#include "app/replay/replay_capture.h"
#include "app/replay/replay_test_support.h"
#include "app/schedule/schedule_view.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_test_support.h"
#include "app/ui/screenshot_test_support.h"
#include "core/runtime/demo_seed.h"
#include "telemetry/capture_sources.h"

namespace larkwell {
namespace {

using testing::kPatienceMs;
using testing::ReplayRig;
using testing::ShellHarness;

// The share of a rectangle's pixels that are black (JPEG edges allowed for).
double blackShare(const QImage& picture, const QRect& area) {
  // QRect's right and bottom are inclusive, hence the <= in the loops. An area wholly outside the
  // picture gives 0, so a check for a mostly black area fails there.
  const QRect inside = area & picture.rect();
  int black = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (qGray(picture.pixel(x, y)) < 40) ++black;
  return inside.isEmpty() ? 0 : double(black) / (inside.width() * inside.height());
}

// Records three frames and measures how black certain areas are. The password field must be black
// in both modes, the post chips only when `broad` masks all text inputs and images.
void recordDemo(bool broad) {
  ShellHarness shell;
  shell.harness.environment["LW_SEED_DEMO"] = "1";
  shell.configure = [](AppShell::Options& options) {
    options.views.schedule = [](ShellContext& context, QWidget* parent) {
      return new ScheduleView(context, parent);
    };
    options.views.inspector = [](AppModel& model, QWidget* parent) {
      return new PostInspector(model, parent);
    };
  };
  shell.build();
  AppModel& model = shell.model();
  ASSERT_TRUE(model.runtime());
  ASSERT_TRUE(
      DemoSeed::seed(*model.runtime()->service(), false, CalendarContext("America/New_York")));
  model.reloadAll();
  model.setCalendarMode(CalendarMode::month);

  auto* window = static_cast<MainWindow*>(shell.shell().windows().open(kMainWindowId));
  auto* secret = new QLineEdit(window);
  secret->setEchoMode(QLineEdit::Password);
  secret->setText(QStringLiteral("correct horse"));
  // Spans x 1000 to 1200 and y 780 to 806, inside the 1280 by 820 asked for below. raise() puts it
  // above its siblings, so nothing in the window hides it.
  secret->setGeometry(1000, 780, 200, 26);
  secret->show();
  secret->raise();
  ASSERT_FALSE(testing::captureWindow(*window, QSize(1280, 820)).isNull());

  telvar::ReplayConfig config;
  config.maskAllTextInputs = broad;
  config.maskAllImages = broad;
  config.throttleDelay = 0.2;
  ReplayRig rig(config);
  // Declared after the rig and so destroyed before it, while the recorder is still attached.
  ReplayCapture capture(rig.recorder);
  capture.install();
  ASSERT_EQ(capture.targetWindow(), window);
  // Each frame after the first is sent although nothing moved.
  for (std::size_t frames = 1; frames <= 3; ++frames) {
    // qWaitFor() keeps the event loop running, so timers and queued calls go on during the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.items().size() >= frames; }, kPatienceMs));
    rig.recorder->resetDedupe();
  }

  std::vector<QRect> chips;
  // The class is matched by its name. Shrinking by 2 on each side keeps borders and JPEG blur out
  // of the measurement: a chip 21 wide is measured over 17.
  for (QWidget* w : window->findChildren<QWidget*>())
    if (w->inherits("larkwell::PostChip") && w->isVisibleTo(window) && w->width() > 20)
      chips.push_back(QRect(w->mapTo(window, QPoint()), w->size()).adjusted(2, 2, -2, -2));
  // Without some chips the loop over them would pass having checked nothing.
  ASSERT_GE(chips.size(), 3u);
  const QRect field(secret->mapTo(window, QPoint()), secret->size());

  std::filesystem::create_directories(testing::screenshotDir());
  for (const Json& item : rig.items()) {
    const QImage picture = testing::snapshotOf(item);
    // One picture pixel per window point, so the rectangles taken from the widgets index the
    // picture unscaled.
    ASSERT_EQ(picture.size(), QSize(window->width(), window->height()));
    // The name is the same for each frame of a run, so the last frame is the one left on disk.
    picture.save(
        QString::fromStdString((testing::screenshotDir() / (std::string("replay_frame_") +
                                                            (broad ? "masked" : "plain") + ".png"))
                                   .string()));
    // The shrunk field has 196 by 22 pixels, 4312 in all, of which at most 215 may be lighter than
    // the black limit.
    EXPECT_GT(blackShare(picture, field.adjusted(2, 2, -2, -2)), 0.95);
    for (const QRect& chip : chips) {
      if (broad)
        EXPECT_GT(blackShare(picture, chip), 0.95) << chip.x() << "," << chip.y();
      else
        EXPECT_LT(blackShare(picture, chip), 0.5) << chip.x() << "," << chip.y();
    }
  }
}

TEST(ReplayRecording, TheDemoWorkspaceIsRecordedWithPostTextsCovered) {
  recordDemo(true);
}

TEST(ReplayRecording, WithoutTheBroadSettingsOnlyThePasswordIsCovered) {
  recordDemo(false);
}

}  // namespace
}  // namespace larkwell
