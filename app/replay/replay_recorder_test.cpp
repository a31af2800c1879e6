/*
 * Feeds ReplayRecorder made-up frames and clicks and checks the JSON items that reach the client.
 * Capture times are passed in as offsets from kStart instead of being read from a clock, so
 * throttling is tested without waiting. Where the byte budget or a frame in work matters, the test
 * supplies its own encoder to fix the sizes or hold the queue.
 */
#include "app/replay/replay_recorder.h"

#include <gtest/gtest.h>

#include <future>

#include "app/replay/replay_test_support.h"
#include "core/foundation/foundation_test_support.h"
#include "telemetry/kit_utilities.h"
#include "telemetry/telemetry_test_support.h"

namespace larkwell {
namespace {

using larkwell::testing::frame;
using larkwell::testing::kPatience;
using larkwell::testing::recordTypes;
using larkwell::testing::ReplayRig;
using larkwell::testing::snapshotOf;

// In seconds since 1970; a click at kStart + 0.2 shows up below as 1767225600200 milliseconds.
constexpr double kStart = testing::kReplayStart;

TEST(ReplayRecorder, FramesAreThrottledAndOneAtATime) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> hold{false};
  ReplayRig rig({}, [&](const QImage& image, double quality) {
    // While `hold` is set the encoder blocks the recorder's queue, which keeps a frame in work.
    // The wait has a limit, so a failing test ends instead of hanging.
    if (hold) released.wait_for(kPatience);
    return ReplayImage::jpeg(image, quality);
  });
  struct Case {
    double after;  // seconds after the first frame
    bool accepted;
  };
  ASSERT_TRUE(rig.submit(frame(kStart)));
  // Each case is measured from the last accepted frame. 0.95 is accepted and becomes the new
  // reference, so 1.5 comes only 0.55 seconds later and is refused.
  for (const Case c : {Case{0.85, false}, Case{0.95, true}, Case{1.5, false}})
    EXPECT_EQ(rig.submit(frame(kStart + c.after, QColor(int(c.after * 100), 0, 0))), c.accepted)
        << c.after;

  hold = true;
  std::promise<void> first;
  ASSERT_TRUE(rig.recorder->submit(frame(kStart + 10), [&] { first.set_value(); }));
  // Ten seconds have passed since the last capture, so only the frame in work can be the reason
  // for the refusal.
  EXPECT_FALSE(rig.recorder->wantsFrame(kStart + 20));
  bool refusedDone = false;
  EXPECT_FALSE(rig.recorder->submit(frame(kStart + 20), [&] { refusedDone = true; }));
  EXPECT_TRUE(refusedDone);  // at once, on the caller's thread
  release.set_value();
  EXPECT_EQ(first.get_future().wait_for(kPatience), std::future_status::ready);
  // The in-flight flag is cleared before the callback fulfils the promise, so this holds as soon
  // as the wait above returns.
  EXPECT_TRUE(rig.recorder->wantsFrame(kStart + 20));
}

// Three submissions of one picture give two items: the full snapshot, then the two clicks alone.
// The third frame finds neither a change nor a click.
TEST(ReplayRecorder, RepeatedFramesSendOnlyTheClicksBetweenThem) {
  ReplayRig rig;
  ASSERT_TRUE(rig.submit(frame(kStart)));
  // The fractions test the rounding: 20.5 goes up to 21, and -10.5 goes away from zero to -11.
  rig.recorder->touch(10.4, 20.5, true, kStart + 0.2);
  rig.recorder->touch(-10.5, 20.49, false, kStart + 0.3);
  ASSERT_TRUE(rig.submit(frame(kStart + 1)));  // the same picture
  ASSERT_TRUE(rig.submit(frame(kStart + 2)));  // again, no clicks: nothing

  auto items = rig.items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(recordTypes(items[0]), (std::vector<int>{4, 2}));
  EXPECT_EQ(items[1].at("data"), (Json::parse(R"([
      {"type":3,"timestamp":1767225600200,"data":{"source":2,"type":7,"id":0,"x":10,"y":21,"pointerType":2}},
      {"type":3,"timestamp":1767225600300,"data":{"source":2,"type":9,"id":0,"x":-11,"y":20,"pointerType":2}}
    ])")));
  const std::string window = items[0].at("window_id");
  EXPECT_EQ(items[1].at("window_id"), window);

  // A reset, and then a new session, each send the same picture again; only
  // the new session opens a new window.
  rig.recorder->resetDedupe();
  ASSERT_TRUE(rig.submit(frame(kStart + 3)));
  // Changing the identifier on the client is enough: the recorder compares sessions at each frame,
  // forgets the last hash and makes a new window identifier.
  rig.client->sync([](telvar::Client& c) { c.state.sessionId = "another-session"; });
  ASSERT_TRUE(rig.submit(frame(kStart + 4)));
  items = rig.items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[2].at("window_id"), window);
  EXPECT_EQ(items[3].at("session_id"), "another-session");
  EXPECT_NE(items[3].at("window_id"), window);
}

TEST(ReplayRecorder, AnItemCarriesItsEarliestTimeAndTheFramesPointSize) {
  ReplayRig rig;
  // The click comes half a second before the frame, so it sets the item's time to 23:59:59.500,
  // although it is listed after the two frame records.
  rig.recorder->touch(1, 2, true, kStart - 0.5);
  // The extra 0.4 ms rounds away, leaving a whole-second timestamp in the frame's own records.
  ReplayFrame f = frame(kStart + 0.0004);
  f.screen = "Settings";
  ASSERT_TRUE(rig.submit(f));
  const auto items = rig.items();
  ASSERT_EQ(items.size(), 1u);
  const Json& item = items[0];
  EXPECT_EQ(recordTypes(item), (std::vector<int>{4, 2, 3}));
  EXPECT_EQ(item.at("ts"), "2025-12-31T23:59:59.500Z");
  // Character 14 opens the third group of the UUID's text form and is its version digit.
  EXPECT_EQ(item.at("uuid").get<std::string>().substr(14, 1), "7");
  EXPECT_EQ(item.at("type"), "replay");
  EXPECT_EQ(item.at("release"), "larkwell-test@1.0");
  EXPECT_EQ(item.at("props"), (Json{{"$snapshot_source", "mobile"},
                                    {"$lib", telvar::kSdkName},
                                    {"$lib_version", "0.1.1"}}));
  EXPECT_EQ(item.at("session_id"),
            rig.client->sync([](telvar::Client& c) { return *c.state.sessionId; }));
  const Json& meta = item.at("data")[0];
  EXPECT_EQ(meta.at("timestamp"), 1767225600000);
  EXPECT_EQ(meta.at("data"), (Json{{"href", "Settings"}, {"width", 40}, {"height", 30}}));
  const Json& shot = item.at("data")[1].at("data");
  EXPECT_EQ(shot.at("initialOffset"), (Json{{"top", 0}, {"left", 0}}));
  EXPECT_EQ(shot.at("wireframes")[0].at("width"), 40);
  EXPECT_EQ(shot.at("wireframes")[0].at("type"), "screenshot");

  // Without a configured release the key must be absent, not null or empty.
  telvar::Config unreleased = testing::testConfig();
  unreleased.release.reset();
  ReplayRig bare({}, {}, unreleased);
  ASSERT_TRUE(bare.submit(frame(kStart)));
  EXPECT_FALSE(bare.items().at(0).contains("release"));
}

TEST(ReplayRecorder, MasksArePaintedBlackAPointBeyondTheirEdges) {
  ReplayRig rig;
  ReplayFrame f = frame(kStart, Qt::white, 60, 40);
  // The second mask reaches past the 60 × 40 frame. Grown by a point and clipped, it covers 49..60
  // × 29..40, so (55, 35) is black and (40, 35) stays white.
  f.masks = {QRectF(10.5, 10.5, 10, 5), QRectF(50, 30, 30, 30)};
  ASSERT_TRUE(rig.submit(f));
  const QImage picture = snapshotOf(rig.items().at(0));
  ASSERT_EQ(picture.size(), QSize(60, 40));
  const auto gray = [&](int x, int y) { return qGray(picture.pixel(x, y)); };
  // The first mask grows to 9..22 × 9..17, whole pixels outward (a JPEG at
  // quality 30 blurs its edges a little).
  for (const QPoint p : {QPoint(9, 12), QPoint(15, 9), QPoint(21, 13), QPoint(55, 35)})
    EXPECT_LT(gray(p.x(), p.y()), 90) << p.x() << "," << p.y();
  // These points lie well clear of both masks, so JPEG blur can't darken them below the limit.
  for (const QPoint p : {QPoint(3, 3), QPoint(30, 12), QPoint(15, 25), QPoint(40, 35)})
    EXPECT_GT(gray(p.x(), p.y()), 170) << p.x() << "," << p.y();
}

TEST(ReplayRecorder, SessionsAreSampledByTheirHash) {
  EXPECT_DOUBLE_EQ(ReplaySampler::unit(""), 0.7966707284832713);
  struct Case {
    const char* session;
    double rate;
    bool kept;
  };
  // The rates 0.79 and 0.8 lie on either side of the place checked above. Rates beyond 0 and 1 act
  // like the ends of the range.
  const Case cases[] = {
      {"", 0.79, false}, {"", 0.8, true},  {"", 0.0, false},
      {"", 1.0, true},   {"a", 2.0, true}, {"a", -1.0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaySampler::keep(c.session, c.rate), c.kept) << c.session << " " << c.rate;
  for (const char* session : {"s1", "s2", "019b7692-e01c-7000-8000-000000000000"})
    EXPECT_EQ(ReplaySampler::keep(session, 0.5), ReplaySampler::unit(session) < 0.5);
}

// An encoder that answers with JPEGs of the scripted sizes (the last repeats)
// and notes the widths it was given.
struct SizedEncoder {
  std::vector<int> sizes;
  // Shared because the encoder is copied into the recorder: its calls must write to the same list
  // that the test reads afterwards.
  std::shared_ptr<std::vector<int>> widths = std::make_shared<std::vector<int>>();
  ReplayRecorder::Encoder encoder() const {
    return [sizes = sizes, widths = widths](const QImage& image, double) {
      // The number of widths noted so far is the index of the current call, held at the last
      // entry. The list of sizes must not be empty, or the subtraction would wrap around.
      const auto n = sizes[std::min(widths->size(), sizes.size() - 1)];
      widths->push_back(image.width());
      return std::optional<QByteArray>(QByteArray(n, 'x'));
    };
  }
};

TEST(ReplayRecorder, FramesShrinkToTheByteBudgetOrAreDroppedAfterFiveEncodings) {
  // 449,982 bytes make a data URL of 599,999 bytes: scaled by
  // min(√(512000 ÷ 599999) × 0.9, 0.9) ≈ 0.831.
  SizedEncoder fits{{449'982, 1000}};
  ReplayRig shrunk({}, fits.encoder());
  ASSERT_TRUE(shrunk.submit(frame(kStart, Qt::white, 1000, 10)));
  // The first JPEG is over the budget, so the second encoding gets the picture at 831 pixels,
  // truncated from 1000 × 0.831.
  EXPECT_EQ(*fits.widths, (std::vector<int>{1000, 831}));
  const auto items = shrunk.items();
  ASSERT_EQ(items.size(), 1u);
  const Json& wireframe = items[0].at("data")[1].at("data").at("wireframes")[0];
  // The item still reports the size in points, not that of the shrunken picture.
  EXPECT_EQ(wireframe.at("width"), 1000);
  EXPECT_EQ(wireframe.at("height"), 10);

  // With a single size in the list every encoding is equally oversized, so shrinking never helps
  // and the fifth one ends the attempt.
  SizedEncoder never{{449'982}};
  ReplayRig dropped({}, never.encoder());
  dropped.recorder->touch(5, 5, true, kStart);
  ASSERT_TRUE(dropped.submit(frame(kStart, Qt::white, 1000, 10)));
  EXPECT_EQ(never.widths->size(), 5u);
  EXPECT_TRUE(dropped.items().empty());
  // The frame counts as one drop, however many encodings were tried.
  EXPECT_EQ(dropped.dropped(), (std::map<std::string, int64_t>{{"replay_too_large", 1}}));
  // The click waits for the next frame that fits.
  dropped.flush();
  ASSERT_EQ(dropped.items().size(), 1u);
  EXPECT_EQ(recordTypes(dropped.items()[0]), (std::vector<int>{3}));
}

TEST(ReplayRecorder, AtMostFiveHundredClicksWait) {
  ReplayRig rig;
  // Click 500 is the 501st and finds the list full.
  for (int i = 0; i < 501; ++i) rig.recorder->touch(i, 0, i % 2 == 0, kStart + i * 0.001);
  ASSERT_TRUE(rig.submit(frame(kStart + 1)));
  const auto items = rig.items();
  ASSERT_EQ(items.size(), 1u);
  const Json& data = items[0].at("data");
  // Two frame records and 500 clicks make 502, so index 2 holds click 0 and index 501 holds click
  // 499.
  ASSERT_EQ(data.size(), 502u);
  EXPECT_EQ(data[2].at("data").at("x"), 0);
  EXPECT_EQ(data[501].at("data").at("x"), 499);
}

TEST(ReplayRecorder, NothingIsQueuedForAnOptedOutOrDetachedClient) {
  ReplayRig optedOut;
  optedOut.client->sync([](telvar::Client& c) { c.setOptOut(true); });
  optedOut.recorder->touch(1, 1, true, kStart);
  // Being accepted means only that the throttle let the frame through; whether the session is
  // recorded is decided later on the queue.
  ASSERT_TRUE(optedOut.submit(frame(kStart)));
  // Opting in again before the flush matters: a click that was still waiting would now be sent and
  // fail the test.
  optedOut.client->sync([](telvar::Client& c) { c.setOptOut(false); });
  optedOut.flush();
  EXPECT_TRUE(optedOut.items().empty());  // the click went with the refused frame
  EXPECT_TRUE(optedOut.dropped().empty());

  telvar::ReplayConfig unsampled;
  unsampled.sampleRate = 0;
  ReplayRig never(unsampled);
  ASSERT_TRUE(never.submit(frame(kStart)));
  EXPECT_TRUE(never.items().empty());

  ReplayRig detached;
  detached.recorder->detach();
  // A detached recorder still accepts frames and runs them through its queue, but they produce no
  // items.
  ASSERT_TRUE(detached.submit(frame(kStart)));
  EXPECT_TRUE(detached.items().empty());
}

}  // namespace
}  // namespace larkwell
