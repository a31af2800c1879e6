/*
 * Drives the sequence with a recorder in place of a real stop and exit. The recorded stop only
 * counts and keeps its callback, so a test can look at the state while the core is still stopping
 * and then finish it by calling done. The tests wait for a signal because a request queues the
 * stop instead of running it directly.
 */
#include "app/shell/quit_sequence.h"

#include <QCoreApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "app/shell/shell_test_support.h"
#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

using testing::kPatience;

using testing::kPatienceMs;

// A stop the test finishes by hand, and the exits the sequence asked for.
struct Recorder {
  int stops = 0;
  int exits = 0;
  std::function<void()> done;

  // The returned function holds this recorder's address, so tests declare the recorder before the
  // sequence, which is then destroyed first.
  QuitSequence::Stop stop() {
    return [this](std::function<void()> d) {
      ++stops;
      done = std::move(d);
    };
  }
  QuitSequence::Exit exit() {
    return [this] { ++exits; };
  }
};

TEST(QuitSequence, ExitsOnceAfterTheStopHowEverOftenItIsAsked) {
  Recorder r;
  QuitSequence quit(r.stop(), r.exit());
  QSignalSpy stopping(&quit, &QuitSequence::stopping);
  quit.request();
  quit.request();
  // The count is tested first because wait looks for a further emission and would time out if the
  // only one had already happened.
  ASSERT_TRUE(stopping.count() == 1 || stopping.wait(kPatienceMs));
  EXPECT_EQ(r.stops, 1);
  EXPECT_EQ(r.exits, 0);  // the core is still stopping
  quit.request();
  QCoreApplication::processEvents();
  EXPECT_EQ(r.stops, 1);

  r.done();
  EXPECT_EQ(r.exits, 1);
  EXPECT_TRUE(quit.isFinished());
  quit.request();
  QCoreApplication::processEvents();
  EXPECT_EQ(r.stops, 1);
  EXPECT_EQ(r.exits, 1);
}

TEST(QuitSequence, WithNothingToStopExitsAtOnce) {
  Recorder r;
  QuitSequence quit({}, r.exit());
  QSignalSpy finished(&quit, &QuitSequence::finished);
  quit.request();
  // The finished signal and the exit happen within one call, so the exit is already counted when
  // the wait returns.
  ASSERT_TRUE(finished.count() == 1 || finished.wait(kPatienceMs));
  EXPECT_EQ(r.exits, 1);
}

TEST(QuitSequence, ClosesOpenDialogsBeforeStopping) {
  Recorder r;
  QuitSequence quit(r.stop(), r.exit());
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Sheet"));
  dialog.show();
  QSignalSpy rejected(&dialog, &QDialog::rejected);
  QSignalSpy stopping(&quit, &QuitSequence::stopping);
  quit.request();
  // Dialogs close inside request itself, so this holds before any event is processed.
  EXPECT_EQ(rejected.count(), 1);
  EXPECT_FALSE(dialog.isVisible());
  ASSERT_TRUE(stopping.count() == 1 || stopping.wait(kPatienceMs));
  r.done();
  EXPECT_EQ(r.exits, 1);
}

TEST(QuitSequence, SignalsAndThePlatformsQuitRunTheSequence) {
  Recorder r;
  QuitSequence quit(r.stop(), r.exit());
  quit.installHandlers();
  QSignalSpy stopping(&quit, &QuitSequence::stopping);

  // The platform's quit (and QCoreApplication::quit) is held back.
  QEvent event(QEvent::Quit);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
  ASSERT_TRUE(stopping.count() == 1 || stopping.wait(kPatienceMs));
  EXPECT_TRUE(quit.isRequested());

  // A signal during the stop starts no second one.
  ASSERT_EQ(::raise(SIGTERM), 0);
  ASSERT_EQ(::raise(SIGINT), 0);
  // Gives the notifier time to read the bytes of both signals; each request then returns early, as
  // the quit event has already started the sequence.
  QTest::qWait(50);
  EXPECT_EQ(r.stops, 1);
  r.done();
  EXPECT_EQ(r.exits, 1);
}

TEST(QuitSequence, ASignalStartsTheSequence) {
  Recorder r;
  QuitSequence quit(r.stop(), r.exit());
  quit.installHandlers();
  QSignalSpy stopping(&quit, &QuitSequence::stopping);
  // raise returns after the handler has run, so at this point only a byte is waiting; the sequence
  // starts once the event loop runs.
  ASSERT_EQ(::raise(SIGTERM), 0);
  ASSERT_TRUE(stopping.count() == 1 || stopping.wait(kPatienceMs));
  EXPECT_EQ(r.stops, 1);
  r.done();
  EXPECT_EQ(r.exits, 1);
}

}  // namespace
}  // namespace larkwell
