/*
 * Drives updateStatus through fake updaters and checks its message, statuses and order of calls.
 * Tests set a state on a fake, call the service and compare the result with the exact wording
 * users see. Both fakes write to one call list, so the order across the two components can be
 * checked. Nothing is attached until a test does so, which lets the built-in fallbacks be tested
 * as well.
 */
#include <gtest/gtest.h>

#include "core/service/no_app_updater.h"
#include "core/service/service_test_support.h"
#include "core/service/system_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

using testing::FakeAdapterUpdater;
using testing::FakeAppUpdater;

struct UpdateStatusTest : ::testing::Test, testing::ServiceFixture {
  // The members declared further down are already initialised when this body runs, so both fakes
  // exist here.
  UpdateStatusTest() {
    adapters->calls = app->calls;  // one list shows the order across both
  }
  void attachBoth() {
    service->attach(std::shared_ptr<AppUpdating>(app));
    service->attach(std::shared_ptr<AdapterUpdating>(adapters));
  }
  static void set(FakeAppUpdater& u, UpdateState state) {
    u.statusValue.withLock([&](auto& s) { s.state = state; });
  }
  static void set(FakeAdapterUpdater& u, UpdateState state) {
    u.statusValue.withLock([&](auto& s) { s.state = state; });
  }
  std::shared_ptr<FakeAppUpdater> app = std::make_shared<FakeAppUpdater>();
  std::shared_ptr<FakeAdapterUpdater> adapters = std::make_shared<FakeAdapterUpdater>();
};

TEST_F(UpdateStatusTest, NoAppUpdaterReportsNoFeed) {
  NoAppUpdater none("3.1.4");
  EXPECT_EQ(none.status().current, "3.1.4");
  EXPECT_EQ(none.status().state, UpdateState::unavailable);
  EXPECT_EQ(none.status().detail, "This build has no update feed (development build).");
  EXPECT_EQ(none.install(), "This build has no update feed.");
  EXPECT_FALSE(none.lastCheckedAt());
  EXPECT_FALSE(none.automaticChecks());
}

TEST_F(UpdateStatusTest, NothingAttachedReportsBuiltInParts) {
  // Attaching a null engine takes away the fixture's own, so the version falls back to "built-in"
  // until the engine is attached again below.
  service->attach(std::shared_ptr<EngineControlling>());
  const UpdateStatus s = service->updateStatus({});
  EXPECT_EQ(s.app, NoAppUpdater("0.0.0-test").status());
  EXPECT_EQ(s.adapters.component, UpdateComponent::adapters);
  EXPECT_EQ(s.adapters.current, "built-in");
  EXPECT_EQ(s.adapters.state, UpdateState::upToDate);
  EXPECT_EQ(s.adapters.detail, "Adapters update with the app in this build.");
  EXPECT_FALSE(s.lastCheckedAt);
  EXPECT_FALSE(s.automaticChecks);
  EXPECT_EQ(s.message, "Everything is up to date.");

  service->attach(std::shared_ptr<EngineControlling>(engine));
  engine->healthValue.withLock([](EngineHealth& h) { h.adaptersVersion = "7.7.0"; });
  EXPECT_EQ(service->updateStatus({}).adapters.current, "7.7.0");
}

TEST_F(UpdateStatusTest, ReadyUpdateIsOfferedAndBlockedWhileOperationsRun) {
  attachBoth();
  set(*app, UpdateState::readyToInstall);
  EXPECT_EQ(service->updateStatus({}).message,
            "Update available: call update_status with install=true.");
  // Ready but not yet blocked: the mark must come from the running operation, not from the update
  // itself.
  EXPECT_FALSE(service->updateStatus({}).app.blockedBy);
  service->setOperationsRunning([] { return true; });
  const UpdateStatus s = service->updateStatus({});
  EXPECT_EQ(s.app.blockedBy, "An operation is running.");
  // The adapters have no update waiting, so there is nothing to block even though an operation
  // runs.
  EXPECT_FALSE(s.adapters.blockedBy);
}

TEST_F(UpdateStatusTest, InstallWhileBusyIsRefusedAfterTheChecks) {
  attachBoth();
  set(*app, UpdateState::available);
  // A busy engine counts as a running operation too, without the setOperationsRunning callback
  // used in the test above.
  engine->busy = true;
  const UpdateStatus s = service->updateStatus({.check = true, .install = true});
  EXPECT_EQ(s.message,
            "An operation is running; nothing was installed. Try again when it finishes.");
  // The list holds both checks and no install entry, which shows that the refusal came before
  // either updater was asked to install.
  EXPECT_EQ(app->calls->current(), (std::vector<std::string>{"app.check", "adapters.check"}));
  // Two components are checked but one event is captured, and it names the app.
  ASSERT_EQ(analytics->captured().size(), 1u);
  EXPECT_EQ(analytics->captured()[0].event, "update_event");
  EXPECT_EQ(analytics->captured()[0].properties,
            (AnalyticsProperties{{"component", "app"}, {"kind", "check"}}));
}

TEST_F(UpdateStatusTest, InstallRunsAdaptersFirstOrSaysNothingToInstall) {
  attachBoth();
  // This first call must leave no trace in the shared list, as the comparison at the end expects
  // the two installs alone.
  EXPECT_EQ(service->updateStatus({.install = true}).message, "Nothing to install.");
  set(*app, UpdateState::available);
  set(*adapters, UpdateState::readyToInstall);
  EXPECT_EQ(service->updateStatus({.install = true}).message, "adapters installed. app installed.");
  // The message follows the order of the calls, so both are compared: adapters, then app.
  EXPECT_EQ(app->calls->current(), (std::vector<std::string>{"adapters.install", "app.install"}));
}

TEST_F(UpdateStatusTest, LastCheckIsTheLaterOfBothAndALaterUpdaterReplacesTheFirst) {
  attachBoth();
  app->lastChecked.withLock([&](auto& t) { t = clock.now(); });
  adapters->lastChecked.withLock([&](auto& t) { t = clock.now() + 5s; });
  // The adapters' time is five seconds later, so returning the app's time by default would fail
  // here.
  EXPECT_EQ(service->updateStatus({}).lastCheckedAt, clock.now() + 5s);

  auto second = std::make_shared<FakeAppUpdater>();
  second->automatic.withLock([](bool& a) { a = false; });
  // The first updater says true and the second false, so a false answer can only come from the one
  // attached last.
  app->automatic.withLock([](bool& a) { a = true; });
  service->attach(std::shared_ptr<AppUpdating>(second));
  EXPECT_FALSE(service->updateStatus({}).automaticChecks);
}

}  // namespace
}  // namespace larkwell
