/*
 * Checks which launch, update, open and background items the client queues when the application
 * starts, changes version and quits. Each test works on a LaunchKit, whose client writes to a
 * temporary folder and uploads to a recording sender. Tests reach the client through sync, which
 * runs a body on its queue and hands back the result, so a check sees the effect of each step
 * before it. What the client stored in the folder survives a relaunch, and the next launch is
 * judged against it.
 */
#include "telemetry/lifecycle.h"

#include <gtest/gtest.h>

#include "core/foundation/foundation_test_support.h"
#include "telemetry/device_context.h"
#include "telemetry/kit_client.h"
#include "telemetry/telemetry_test_support.h"

namespace larkwell::telvar {
namespace {

using larkwell::testing::testConfig;

struct LaunchKit {
  explicit LaunchKit(const std::function<void(Config&)>& change = {}) {
    Config config = testConfig();
    // With no wait the launch events are queued within launch() itself, and the high flushAt keeps
    // them on disk where names() can read them instead of being uploaded.
    config.launchEventsWait = 0;
    config.flushAt = 100000;
    // Runs after the defaults so that a test can override either of them.
    if (change) change(config);
    sender = std::make_shared<larkwell::testing::RecordingSender>();
    client = larkwell::testing::makeClient(dir.path(), config, clock, sender);
  }
  // A launch of the application: a fresh client on the same folder.
  void relaunch(const std::function<void(Config&)>& change = {}) {
    // The old client must be gone before the new one opens the same folder. Assigning straight
    // over it would build the second while the first still lives.
    client.reset();
    Config config = testConfig();
    config.launchEventsWait = 0;
    config.flushAt = 100000;
    if (change) change(config);
    client = larkwell::testing::makeClient(dir.path(), config, clock, sender);
  }
  void launch(const std::string& version, const std::string& build) {
    client->sync([&](Client& c) { c.scheduleLaunchEvents(version, build); });
  }
  // The queued items as (name or message), oldest first.
  std::vector<std::string> names() {
    return client->sync([](Client& c) {
      std::vector<std::string> out;
      // The predicate accepts each item and the limit is far above what a test queues. An item
      // without a name is listed by its type, and one with neither as an empty string.
      for (auto& e : c.diskQueue().peek(1000, [](const std::string&) { return true; }))
        out.push_back(e.item.value("name", e.item.value("type", "")));
      return out;
    });
  }
  // Needs at least one queued item, because back() on an empty result is undefined.
  Json last() {
    return client->sync([](Client& c) {
      return c.diskQueue().peek(1000, [](const std::string&) { return true; }).back().item;
    });
  }
  // Removes the queued items but leaves the stored version and build, so the next launch is still
  // compared with the one before.
  void clearQueue() {
    client->sync([](Client& c) { c.diskQueue().remove(c.diskQueue().names()); });
  }

  // Members are destroyed in reverse order: the client goes first, while the folder it writes to
  // and the clock its time function points at still exist.
  larkwell::testing::TempDir dir;
  larkwell::testing::KitClock clock;
  std::shared_ptr<larkwell::testing::RecordingSender> sender;
  std::unique_ptr<Client> client;
};

using Names = std::vector<std::string>;

TEST(LifecycleEvents, LaunchesAreInstalledUpdatedAndOpened) {
  LaunchKit kit;
  kit.launch("1.0", "10");
  EXPECT_EQ(kit.names(), (Names{"Application Installed", "Application Opened"}));
  EXPECT_EQ(kit.last().at("props").at("from_background"), false);

  kit.clearQueue();
  kit.relaunch();
  kit.launch("1.0", "10");
  EXPECT_EQ(kit.names(), (Names{"Application Opened"}));

  kit.clearQueue();
  kit.relaunch();
  // The build alone moves from 10 to 11 while the version stays 1.0, and that is enough to count
  // as an update.
  kit.launch("1.0", "11");
  EXPECT_EQ(kit.names(), (Names{"Application Updated", "Application Opened"}));
  const auto updated = kit.client->sync([](Client& c) {
    return c.diskQueue().peek(1, [](const std::string&) { return true; }).at(0).item;
  });
  EXPECT_EQ(updated.at("props").at("previous_build"), "10");
  EXPECT_EQ(updated.at("props").at("previous_version"), "1.0");

  // A stored version without a build.
  kit.clearQueue();
  // saveState writes the removal to the folder. The next launch repeats 1.0 and 11, so the missing
  // build is the only difference that can make it an update.
  kit.client->sync([](Client& c) {
    c.state.build.reset();
    c.saveState();
  });
  kit.relaunch();
  kit.launch("1.0", "11");
  EXPECT_EQ(kit.names(), (Names{"Application Updated", "Application Opened"}));
}

TEST(LifecycleEvents, HeldLaunchEventsGoWithTheFirstRegisterOrTheBackgroundStep) {
  // An hour is far longer than the test runs, so the timer cannot be what releases the events.
  LaunchKit kit([](Config& c) { c.launchEventsWait = 3600; });
  kit.launch("1.0", "10");
  EXPECT_TRUE(kit.names().empty());
  // The held events go out after the new property is in place, which is why the opened event
  // carries the plan.
  kit.client->sync([](Client& c) { c.registerProps(Json{{"plan", "pro"}}); });
  EXPECT_EQ(kit.names(), (Names{"Application Installed", "Application Opened"}));
  EXPECT_EQ(kit.last().at("props").at("plan"), "pro");

  LaunchKit quitting([](Config& c) { c.launchEventsWait = 3600; });
  quitting.launch("1.0", "10");
  // The held pair must be queued ahead of the background event, so that the order on disk is the
  // order in which things happened.
  quitting.client->sync([](Client& c) { c.appBackground(); });
  EXPECT_EQ(quitting.names(),
            (Names{"Application Installed", "Application Opened", "Application Backgrounded"}));

  // Configured super properties send them at once.
  LaunchKit configured([](Config& c) {
    c.launchEventsWait = 3600;
    c.superProperties = Json{{"plan", "pro"}};
  });
  configured.launch("1.0", "10");
  EXPECT_EQ(configured.names().size(), 2u);
}

TEST(LifecycleEvents, TheWaitTimerSendsHeldLaunchEvents) {
  // Two queued items start an upload, so the sender sees when the timer ran.
  LaunchKit kit([](Config& c) {
    // The short wait lets the timer fire during the test. Installed and opened together reach a
    // flushAt of 2, which starts the upload without a flush call.
    c.launchEventsWait = 0.05;
    c.flushAt = 2;
  });
  kit.launch("1.0", "10");
  ASSERT_TRUE(kit.sender->waitForBatches(1));
  const auto items = kit.sender->envelopes().at(0).at("items");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].at("name"), "Application Installed");
  EXPECT_EQ(items[1].at("name"), "Application Opened");
}

TEST(LifecycleEvents, WithoutLifecycleEventsOnlyBreadcrumbsAndTheUploadRemain) {
  LaunchKit kit([](Config& c) { c.captureLifecycleEvents = false; });
  kit.client->sync([](Client& c) { c.startTimers(true); });
  Lifecycle lifecycle(*kit.client);
  lifecycle.didBecomeActive();
  lifecycle.willResignActive();
  // Gives the termination step something to upload. Without it a missing upload and an empty queue
  // would look alike.
  kit.client->sync([](Client& c) { c.event("work", Json::object(), std::nullopt, std::nullopt); });
  // The sender is read right after this call with no further wait, so the call has to return after
  // the batch was sent.
  lifecycle.willTerminate(larkwell::testing::kPatience);
  const auto crumbs = kit.client->sync([](Client& c) { return c.breadcrumbs; });
  Names messages;
  for (const auto& crumb : crumbs) messages.push_back(crumb.at("message"));
  // The third crumb comes from willTerminate, which takes the background step although no separate
  // call asked for it.
  EXPECT_EQ(messages, (Names{"active", "inactive", "background"}));
  EXPECT_EQ(crumbs.at(0).at("category"), "app.lifecycle");
  // Termination uploaded what was queued, and no launch event was sent.
  ASSERT_EQ(kit.sender->envelopes().size(), 1u);
  EXPECT_EQ(kit.sender->batchSizes(), std::vector<std::size_t>{1});
  EXPECT_EQ(kit.sender->envelopes()[0].at("items")[0].at("name"), "work");
}

}  // namespace
}  // namespace larkwell::telvar
