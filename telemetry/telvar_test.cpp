/*
 * Exercises the Telvar facade from the outside: calls go in through its public methods, and the
 * results are read from a recording sender, a fake crash reporter and a fake replay. FacadeKit
 * builds the kit but leaves it unstarted, so a test can still register sources and adjust the
 * settings before it calls start. Most operations are only queued, so tests call sent(), which
 * flushes and waits, before they look at items. Time comes from a clock the test moves by hand.
 */
#include "telemetry/telvar.h"

#include <gtest/gtest.h>

#include <future>

#include "core/foundation/foundation_test_support.h"
#include "telemetry/device_context.h"
#include "telemetry/telemetry_test_support.h"

namespace larkwell::telvar {
namespace {

using larkwell::testing::kPatience;

// A crash reporter that keeps what the kit gives it and hands over the
// reports a test stores in it.
class FakeCrashReporter final : public CrashReporting {
 public:
  bool install(const std::filesystem::path& dir, const std::string& snapshot, bool,
               bool hangs) override {
    std::lock_guard lock(mutex);
    installs.push_back({dir, hangs});
    snapshots.push_back(snapshot);
    return true;
  }
  void setSnapshot(const std::string& snapshot) override {
    std::lock_guard lock(mutex);
    snapshots.push_back(snapshot);
  }
  // Empties the store while handing it over, so a second drain would not deliver the same report
  // again.
  std::vector<Json> drain() override { return std::exchange(stored, {}); }
  // Wraps the report unchanged, which lets a test recognise it in the uploaded item, and keeps the
  // in-app names it was given.
  Json item(const Json& report, const std::vector<std::string>& inApp) override {
    std::lock_guard lock(mutex);
    includes = inApp;
    return Json{{"level", "fatal"}, {"report", report}};
  }
  // Needs at least one install or setSnapshot call before it, since back() on an empty vector is
  // undefined.
  Json lastSnapshot() {
    std::lock_guard lock(mutex);
    return Json::parse(snapshots.back());
  }

  std::mutex mutex;
  std::vector<std::pair<std::filesystem::path, bool>> installs;
  std::vector<std::string> snapshots;
  std::vector<Json> stored;
  std::vector<std::string> includes;
};

class FakeReplay final : public ReplayCapture {
 public:
  void setScreen(const std::string& name) override { screens.push_back(name); }
  std::vector<std::string> screens;
};

// The kit is declared last and so destroyed first, while the folder, clock and sender it was given
// still exist.
struct FacadeKit {
  FacadeKit() : sender(std::make_shared<larkwell::testing::RecordingSender>()) {
    Telvar::Options options;
    options.sender = sender;
    options.client.now = clock.function();
    options.client.watchNetwork = false;
    kit = std::make_unique<Telvar>(options);
    // Has to come before start, which is when sources are wired; a later registration would have
    // no effect.
    kit->setCrashReporting(crash);
  }
  Config config() {
    Config config = larkwell::testing::testConfig();
    config.storageDirectory = dir.path();
    // Lifecycle events would add items of their own and upset the exact counts the tests expect.
    config.captureLifecycleEvents = false;
    return config;
  }
  // Uploads everything queued and returns the items sent so far.
  std::vector<Json> sent() {
    std::promise<void> done;
    // The flush queues behind every call made before it, so its completion also means that those
    // calls have run.
    kit->flush([&] { done.set_value(); });
    EXPECT_EQ(done.get_future().wait_for(kPatience), std::future_status::ready);
    std::vector<Json> items;
    for (const auto& envelope : sender->envelopes())
      for (const auto& item : envelope.at("items")) items.push_back(item);
    return items;
  }

  larkwell::testing::TempDir dir;
  larkwell::testing::KitClock clock;
  std::shared_ptr<larkwell::testing::RecordingSender> sender;
  std::shared_ptr<FakeCrashReporter> crash = std::make_shared<FakeCrashReporter>();
  std::unique_ptr<Telvar> kit;
};

TEST(TelvarFacade, BeforeStartNothingRunsAndAFlushCompletesAtOnce) {
  FacadeKit f;
  f.kit->capture("ignored");
  f.kit->setTag("a", "b");
  // A plain bool is enough: before start the completion runs on this thread, before flush returns.
  bool completed = false;
  f.kit->flush([&] { completed = true; });
  EXPECT_TRUE(completed);
  EXPECT_FALSE(f.kit->isOptedOut());
  EXPECT_EQ(f.kit->distinctId(), std::nullopt);
  EXPECT_EQ(f.kit->sessionId(), std::nullopt);
  EXPECT_TRUE(larkwell::testing::queueFiles(f.dir.path()).empty());
}

TEST(TelvarFacade, TheFirstStartWinsAndWiresTheCrashReporter) {
  FacadeKit f;
  // Stored before start, so that the kit finds the report when it drains the reporter.
  f.crash->stored = {Json{{"id", "r1"}}};
  Config first = f.config();
  first.inAppIncludes = {Context::applicationId()};
  first.hangReporting = true;
  f.kit->start(first);
  Config second = f.config();
  // The differing release shows which start won: the item below must still carry the first one's.
  second.release = "other@2";
  f.kit->start(second);

  const auto items = f.sent();
  ASSERT_EQ(items.size(), 1u);  // the stored crash report
  EXPECT_EQ(items[0].at("report"), (Json{{"id", "r1"}}));
  EXPECT_EQ(items[0].at("release"), "larkwell-test@1.0");
  // A single entry proves that the second start did not install again; its true is the first
  // start's hangReporting.
  EXPECT_EQ(f.crash->installs,
            (std::vector<std::pair<std::filesystem::path, bool>>{{f.dir / "tarnfold", true}}));
  EXPECT_EQ(f.crash->includes, std::vector<std::string>{Context::applicationId()});
  EXPECT_EQ(f.crash->lastSnapshot().at("distinct_id"), f.kit->distinctId());
}

TEST(TelvarFacade, WithoutAReleaseItemsCarryTheDefaultOne) {
  FacadeKit f;
  Config config = f.config();
  // The test settings carry a release, which would otherwise win over the default.
  config.release.reset();
  f.kit->start(config);
  f.kit->capture("opened");
  EXPECT_EQ(f.sent().back().at("release"), Context::defaultRelease());
}

TEST(TelvarFacade, ScreensUserTagsAndContextsReachItemsAndTheSnapshot) {
  FacadeKit f;
  auto replay = std::make_shared<FakeReplay>();
  f.kit->setReplayStarter([&](Client&) { return replay; });
  Config config = f.config();
  config.replay.enabled = true;
  f.kit->start(config);

  f.kit->screen("calendar", Json{{"mode", "week"}});
  // Nothing waits for the queue here, so the name must have reached replay by the time screen
  // returns.
  EXPECT_EQ(replay->screens, std::vector<std::string>{"calendar"});
  f.kit->setUser("u1", std::nullopt, "ann");
  f.kit->setTag("plan", "pro");
  // JSON has no NaN: the context must lose just the bad member and keep the width, while the
  // breadcrumb, whose data is nothing but NaN, must lose its data altogether.
  f.kit->setContext("window", Json{{"width", 1280}, {"bad", std::nan("")}});
  f.kit->breadcrumb("clicked", "ui", Level::info, "default", Json(std::nan("")));
  f.kit->captureMessage("something odd", Level::warning);
  // Cleared after the message was captured: the item must keep the values of that moment, and the
  // crash snapshot must show them gone.
  f.kit->setUser(std::nullopt, std::nullopt, std::nullopt);
  f.kit->setTag("plan", std::nullopt);

  const auto items = f.sent();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].at("name"), "$screen");
  EXPECT_EQ(items[0].at("props"), (Json{{"mode", "week"}, {"$screen_name", "calendar"}}));
  const auto& message = items[1];
  EXPECT_EQ(message.at("level"), "warning");
  EXPECT_EQ(message.at("logentry"), (Json{{"message", "something odd"}}));
  EXPECT_EQ(message.at("user"), (Json{{"id", "u1"}, {"username", "ann"}}));
  EXPECT_EQ(message.at("tags"), (Json{{"plan", "pro"}}));
  EXPECT_EQ(message.at("contexts").at("window"), (Json{{"width", 1280}}));
  const auto crumbs = message.at("breadcrumbs");
  // Two crumbs for one breadcrumb call, because screen leaves one as well.
  ASSERT_EQ(crumbs.size(), 2u);
  EXPECT_EQ(crumbs[0].at("category"), "screen");
  EXPECT_FALSE(crumbs[1].contains("data"));

  const auto snapshot = f.crash->lastSnapshot();
  // A cleared user disappears as a key, whereas tags remain as an empty object.
  EXPECT_FALSE(snapshot.contains("user"));
  EXPECT_EQ(snapshot.at("tags"), Json::object());
}

TEST(TelvarFacade, AnErrorBecomesOneExceptionValueWithTheCallersStack) {
  FacadeKit f;
  f.kit->start(f.config());
  f.kit->captureError(KitError("SyncError", 7, "the sync failed"), Level::error,
                      Json{{"step", "upload"}}, Telvar::Tags{{"source", "app"}},
                      std::vector<std::string>{"sync"});
  const auto item = f.sent().at(0);
  const auto values = item.at("exception").at("values");
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].at("type"), "SyncError");
  EXPECT_EQ(values[0].at("value"), "the sync failed (Code: 7)");
  EXPECT_EQ(values[0].at("mechanism"),
            (Json{{"type", "generic"}, {"handled", true}, {"synthetic", true}}));
  // Only the presence of frames is checked, since their content depends on the build and the
  // machine.
  EXPECT_FALSE(values[0].at("stacktrace").at("frames").empty());
  EXPECT_EQ(item.at("fingerprint"), Json::array({"sync"}));
  EXPECT_EQ(item.at("extra"), (Json{{"step", "upload"}}));
  EXPECT_EQ(item.at("tags"), (Json{{"source", "app"}}));
  EXPECT_EQ(item.at("platform"), "native");
}

TEST(TelvarFacade, IdentityReadsWaitForTheQueue) {
  FacadeKit f;
  f.kit->start(f.config());
  f.kit->syncIdentity("ins_1", std::nullopt, std::nullopt, false);
  EXPECT_EQ(f.kit->distinctId(), "ins_1");
  const auto session = f.kit->sessionId();
  // This is 30 minutes and one millisecond, enough for the next read to answer a new session. No
  // session was passed to syncIdentity, so the kit's own one is in use.
  f.clock.advanceMillis(1'800'001);
  EXPECT_NE(f.kit->sessionId(), session);
  f.kit->optOut();
  EXPECT_TRUE(f.kit->isOptedOut());
}

}  // namespace
}  // namespace larkwell::telvar
