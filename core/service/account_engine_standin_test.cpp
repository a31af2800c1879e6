// Reads and deletes through the real engine client against the stand-in engine.

#include <gtest/gtest.h>

#include "core/engine/engine_supervisor.h"
#include "core/engine/engine_test_support.h"
#include "core/rules/network_catalog.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

struct StandInReadsTest : ::testing::Test, testing::ServiceFixture {
  StandInReadsTest() {
    EngineSupervisor::Configuration config;
    config.executable = testing::standinPath();
    config.appVersion = "1.0.0";
    config.paths = paths;
    config.fixture = true;
    EngineSupervisor::Callbacks callbacks;
    supervisor = EngineSupervisor::create(config, callbacks, pool, wallClock);
    supervisor->start();
    service->attach(std::shared_ptr<EngineControlling>(supervisor));
    // A sleeper that returns at once, so a rate wait costs the test no real time.
    service->setRateSleeper([](std::chrono::seconds) {});
  }
  ~StandInReadsTest() override {
    // Detach before stopping, so the service no longer holds this supervisor when its engine goes
    // down.
    service->attach(std::shared_ptr<EngineControlling>());
    supervisor->stop();
  }
  Account storedAccount(const std::string& id) {
    return *db.read([&](const ReadTx& tx) { return Docs::fetch<Account>(tx, id); });
  }

  // Declared first: the pool's tasks may use the clock until the pool is gone.
  SystemClock wallClock;
  WorkerPool pool{2};
  // Declared after the pool and the clock it was created with, so this reference is released
  // before either of them.
  std::shared_ptr<EngineSupervisor> supervisor;
};

TEST_F(StandInReadsTest, ReadRecordsMetricsOfOwnPostsAndAnExpiredSessionSignsOut) {
  ASSERT_EQ(supervisor->health().state, EngineState::running);
  const Account a = addAccount(Network::fixture, "me");
  // The stand-in names its posts "<handle>-<n>".
  const Post own = addPost(PostStatus::published, {a}, std::nullopt, TargetStatus::published,
                           [](Post& p) { p.targets[0].remoteId = "me-2"; });

  // The limit of 5 is an upper bound: three posts come back. "me-2" is among them, and its views
  // land on the stored target with the same remote id.
  const auto read = service->accountsLatestPosts({a.id, 5}, Actor::agent);
  ASSERT_EQ(read.posts.size(), 3u);
  const Post after = *db.read([&](const ReadTx& tx) { return Docs::fetch<Post>(tx, own.id); });
  ASSERT_TRUE(after.targets[0].metrics);
  EXPECT_EQ(after.targets[0].metrics->views, 2000);
  EXPECT_EQ(operations("accounts.latestPosts").back().detail, "Read 3 posts of @me");

  // The third switch makes the next read end in auth while the engine itself keeps running.
  supervisor->configureFixture(
      FixtureSwitches{OutcomeClass::ok, OutcomeClass::ok, OutcomeClass::auth});
  try {
    service->accountsLatestPosts({a.id, {}}, Actor::agent);
    ADD_FAILURE() << "the read did not fail";
  } catch (const CoreError& e) {
    // Only the start is compared, because the rest is the engine's own wording.
    EXPECT_TRUE(e.message().starts_with("The session for @me expired: ")) << e.message();
  }
  // The status was stored before the error was thrown, so it holds although the call failed. The
  // record names the system, not the agent that asked for the read.
  const Account stopped = storedAccount(a.id);
  EXPECT_EQ(stopped.status, AccountStatus::notConnected);
  EXPECT_EQ(stopped.statusDetail, "Sign in again");
  EXPECT_EQ(operations("account.stopped").back().actor, Actor::system);
}

TEST_F(StandInReadsTest, DeleteIsConfirmedByReadingBack) {
  ASSERT_EQ(supervisor->health().state, EngineState::running);
  const Account a = addAccount(Network::fixture, "me");
  const Post p =
      addPost(PostStatus::published, {a}, std::nullopt, TargetStatus::published, [](Post& post) {
        post.targets[0].remoteId = "me-1";
        post.targets[0].usedMethod = ConnectionMethod::inPage;
      });
  const Post after = service->postsDeleteRemote({p.id, std::nullopt}, Actor::user);
  EXPECT_EQ(after.targets[0].status, TargetStatus::removed);
  // The detail is checked as well as the status, since it alone tells that a read confirmed the
  // removal.
  EXPECT_EQ(operations("delete.finish").back().detail,
            "Deleted from " + NetworkCatalog::displayName(Network::fixture) +
                " (confirmed by reading the latest posts)");
}

}  // namespace
}  // namespace larkwell
