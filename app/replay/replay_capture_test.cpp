/*
 * Exercises capture, rendering and screen naming with real widgets, and reads back what the
 * recorder queued through ReplayRig. Exposure, timer ticks and the recorder's own thread all work
 * asynchronously, so the tests wait for conditions with a time limit and do not assume a result
 * right after a call. They need a platform that exposes and activates windows.
 */
#include "app/replay/replay_capture.h"

#include <QGraphicsBlurEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

#include "app/replay/replay_render.h"
#include "app/replay/replay_test_support.h"

namespace larkwell {
namespace {

using testing::ReplayRig;

constexpr int kPatienceMs = int(std::chrono::milliseconds(testing::kPatience).count());

// A main window of 300 × 200 holding a password field and a label.
struct Window {
  // The fixed geometry lets tests pick sample points. Within the central widget the field covers x
  // 20 to 140 and y 20 to 44, the label x 20 to 180 and y 80 to 104, so a point such as (250, 150)
  // lies outside both.
  Window() {
    window.setWindowTitle(QStringLiteral("Replay"));
    auto* central = new QWidget(&window);
    central->setAutoFillBackground(true);
    window.setCentralWidget(central);
    field = new QLineEdit(central);
    field->setEchoMode(QLineEdit::Password);
    field->setText(QStringLiteral("hunter2"));
    field->setGeometry(20, 20, 120, 24);
    label = new QLabel(QStringLiteral("Launch day draft"), central);
    label->setGeometry(20, 80, 160, 24);
    window.resize(300, 200);
  }
  bool show() {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowExposed(&window, kPatienceMs);
  }
  QMainWindow window;
  QLineEdit* field;
  QLabel* label;
};

// Ticks until the recorder has queued `count` items.
bool waitForItems(ReplayRig& rig, std::size_t count) {
  // qWaitFor runs the event loop, without which the capture's timer and its queued first tick
  // would never fire.
  return QTest::qWaitFor([&] { return rig.items().size() >= count; }, kPatienceMs);
}

TEST(ReplayCapture, TheTimerFollowsTheThrottleDelayButNotBelowATenth) {
  struct Case {
    double delay;
    int intervalMs;
  };
  // The first case lies under the floor of 0.1 seconds and is raised to 100 ms; the others convert
  // directly.
  for (const Case c : {Case{0.05, 100}, Case{1.0, 1000}, Case{2.0, 2000}}) {
    telvar::ReplayConfig config;
    config.throttleDelay = c.delay;
    ReplayRig rig(config);
    ReplayCapture capture(rig.recorder);
    EXPECT_EQ(capture.intervalMs(), c.intervalMs) << c.delay;
  }
}

TEST(ReplayCapture, TheActiveWindowIsRecordedWithItsSecretsAndTextsCovered) {
  // With the broad rule off only the password field may be covered; with it on the label must be
  // covered too.
  for (const bool broad : {false, true}) {
    telvar::ReplayConfig config;
    config.maskAllTextInputs = broad;
    ReplayRig rig(config);
    Window w;
    ASSERT_TRUE(w.show());
    ReplayCapture capture(rig.recorder);
    capture.install();
    ASSERT_EQ(capture.targetWindow(), &w.window);
    ASSERT_TRUE(waitForItems(rig, 1));
    const Json item = rig.items().at(0);
    EXPECT_EQ(item.at("data")[0].at("data"),
              (Json{{"href", "app"}, {"width", 300}, {"height", 200}}));
    const QImage picture = testing::snapshotOf(item);
    // The picture must match the window's logical size, because widget positions are used below as
    // pixel positions.
    ASSERT_EQ(picture.size(), QSize(300, 200));
    const auto gray = [&](QPoint p) { return qGray(picture.pixel(p)); };
    const QPoint fieldCenter = w.field->mapTo(&w.window, w.field->rect().center());
    const QPoint labelCenter = w.label->mapTo(&w.window, w.label->rect().center());
    // Masks are painted black, so a covered point is dark. The password field has to be dark in
    // both runs.
    EXPECT_LT(gray(fieldCenter), 40);
    EXPECT_EQ(gray(labelCenter) < 40, broad);
    EXPECT_GT(gray(QPoint(250, 150)), 150);  // the window's plain background
  }
}

TEST(ReplayCapture, HidingEveryWindowPausesAndSendsTheClicksAndShowingOneResumes) {
  ReplayRig rig;
  Window w;
  ASSERT_TRUE(w.show());
  ReplayCapture capture(rig.recorder);
  capture.install();
  ASSERT_TRUE(capture.running());
  ASSERT_TRUE(waitForItems(rig, 1));
  // Handed straight to the recorder, this click waits there until pause() flushes it, which makes
  // it the second item.
  rig.recorder->touch(3, 4, true, testing::kReplayStart);

  w.window.showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !capture.running(); }, kPatienceMs));
  EXPECT_EQ(capture.targetWindow(), nullptr);
  ASSERT_TRUE(waitForItems(rig, 2));
  EXPECT_EQ(testing::recordTypes(rig.items().at(1)), std::vector<int>{3});

  // Back on screen the same picture goes out again, since capture resumed.
  w.window.showNormal();
  ASSERT_TRUE(w.show());
  ASSERT_TRUE(QTest::qWaitFor([&] { return capture.running(); }, kPatienceMs));
  ASSERT_TRUE(waitForItems(rig, 3));
  EXPECT_EQ(testing::recordTypes(rig.items().at(2)), (std::vector<int>{4, 2}));

  // Minimising was tried above; hiding takes the other branch of the visibility check and must
  // pause as well.
  w.window.hide();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !capture.running(); }, kPatienceMs));
  EXPECT_EQ(capture.targetWindow(), nullptr);
}

TEST(ReplayCapture, OnlyLeftClicksInTheRecordedWindowBecomeTouches) {
  telvar::ReplayConfig config;
  config.throttleDelay = 3600;  // one frame, then only clicks
  ReplayRig rig(config);
  QWidget other;
  other.setWindowTitle(QStringLiteral("Other"));
  other.resize(100, 100);
  // Shown before the main window, so that the later activation makes the main window the target.
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, kPatienceMs));
  Window w;
  ASSERT_TRUE(w.show());
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, kPatienceMs));
  ReplayCapture capture(rig.recorder);
  capture.install();
  ASSERT_EQ(capture.targetWindow(), &w.window);
  ASSERT_TRUE(waitForItems(rig, 1));

  // The clicks go to the native window handles, because the filter accepts mouse events only when
  // their receiver is a QWindow.
  QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 7));
  QTest::mouseClick(w.window.windowHandle(), Qt::RightButton, {}, QPoint(9, 9));
  QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
  rig.flush();
  const auto items = rig.items();
  // One item is the frame, the other the batch of clicks. The batch holds only the press and
  // release of the left click at (5, 7); the right click and the click in the other window add
  // nothing.
  ASSERT_EQ(items.size(), 2u);
  const Json& data = items[1].at("data");
  ASSERT_EQ(data.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(data[i].at("data").at("type"), i == 0 ? 7 : 9);
    EXPECT_EQ(data[i].at("data").at("x"), 5);
    EXPECT_EQ(data[i].at("data").at("y"), 7);
  }
}

TEST(ReplayRender, BlankPicturesScoreZeroAndAPlainWindowKeepsItsGrab) {
  QImage blank(300, 100, QImage::Format_RGB32);
  blank.fill(QColor(240, 240, 240));
  EXPECT_EQ(ReplayRender::content(blank, QColor(240, 240, 240)), 0.0);
  QImage stripes = blank;
  // Every sixth column turns black, 50 of the 300, which is enough content to rise above the blank
  // limit.
  for (int x = 0; x < stripes.width(); x += 6)
    for (int y = 0; y < stripes.height(); ++y) stripes.setPixel(x, y, qRgb(0, 0, 0));
  EXPECT_GT(ReplayRender::content(stripes, QColor(240, 240, 240)), ReplayRender::kBlank);

  Window w;
  ASSERT_TRUE(w.show());
  const QColor background = ReplayRender::background(w.window);
  EXPECT_FALSE(ReplayRender::hasComposited(w.window));
  // best() has to succeed first, since the strategy it settled on is what remembered() returns for
  // this window.
  ASSERT_TRUE(ReplayRender::best(w.window, background, testing::kReplayStart));
  EXPECT_EQ(ReplayRender::remembered(w.window), ReplayRender::Strategy::cache);

  w.label->setGraphicsEffect(new QGraphicsBlurEffect(w.label));
  EXPECT_TRUE(ReplayRender::hasComposited(w.window));
  // An effect on a hidden widget is not on screen, so it no longer counts as composited.
  w.label->hide();
  EXPECT_FALSE(ReplayRender::hasComposited(w.window));
}

TEST(ReplayScreen, AShownViewNamesTheScreenOfLaterFramesEachTimeItAppears) {
  testing::TempDir dir;
  telvar::Telvar::Options options;
  options.sender = std::make_shared<testing::RecordingSender>();
  options.client.watchNetwork = false;
  telvar::Telvar kit(options);
  kit.setReplayStarter(&ReplayCapture::start);
  // The callback is stored in the kit's configuration and can run off this thread, hence a counter
  // that is both shared and atomic.
  auto screens = std::make_shared<std::atomic<int>>(0);
  telvar::Config config = testing::testConfig();
  config.storageDirectory = dir.path();
  config.captureLifecycleEvents = false;
  config.replay.enabled = true;
  config.beforeSend = [screens](Json item) -> std::optional<Json> {
    if (item.value("name", "") == "$screen") ++*screens;
    return item;
  };
  kit.start(config);
  // start() only queues the capture's creation, so the event loop has to run before shared() finds
  // it.
  ASSERT_TRUE(QTest::qWaitFor([] { return ReplayCapture::shared() != nullptr; }, kPatienceMs));
  EXPECT_EQ(ReplayCapture::shared()->screen().get(), "app");

  QWidget settings;
  // The local kit is passed explicitly; the default argument would report to the process-wide one.
  telvarScreen(settings, "Settings", Json::object(), kit);
  for (int shown = 0; shown < 2; ++shown) {
    settings.show();
    settings.hide();
  }
  kit.isOptedOut();  // waits for the kit's queue
  EXPECT_EQ(*screens, 2);
  EXPECT_EQ(ReplayCapture::shared()->screen().get(), "Settings");
  // The capture belongs to the application, not to the kit, and would go on filtering events
  // during later tests.
  delete ReplayCapture::shared();
}

}  // namespace
}  // namespace larkwell
