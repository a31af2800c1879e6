#include <gtest/gtest.h>

#include "core/service/core_service.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using RateLimitRules::Block;
using RateLimitRules::Quota;
using QuotaMap = std::map<std::string, Quota>;

using testing::kDay;
using testing::kHour;

struct RateServiceTest : ::testing::Test, testing::ServiceFixture {
  Timestamp ago(double seconds) { return clock.now().plusSeconds(-seconds); }
  Timestamp ahead(double seconds) { return clock.now().plusSeconds(seconds); }
  RateEvent write(Timestamp at) { return RateEvent{RateEventKind::write, at}; }
  RateEvent read(Timestamp at) { return RateEvent{RateEventKind::read, at}; }
  CoreService::RateCounters counters(const std::string& id) {
    return *kv<CoreService::RateCounters>("rate." + id);
  }
  Quota quota(std::string name, double used, Timestamp at) {
    return Quota{std::move(name), used, 100, 24, at, std::nullopt, std::nullopt};
  }
};

// ---- Counters ----

TEST_F(RateServiceTest, CountersKeepTheLastDayAcrossTheWindowEdge) {
  const std::string id = "acc_1";
  service->recordRateEvents(id, {write(ago(kDay)), write(ago(kDay - 1)), write(ago(25 * kHour)),
                                 read(ago(2 * kHour)), write(ago(2 * kHour))});
  EXPECT_EQ(counters(id).writes, (std::vector<Timestamp>{ago(kDay - 1), ago(2 * kHour)}));
  EXPECT_EQ(counters(id).reads, std::vector<Timestamp>{ago(2 * kHour)});

  // Writes count over a day, reads over an hour.
  auto recent = service->recentRateEvents(id);
  EXPECT_EQ(recent.writes, (std::vector<Timestamp>{ago(kDay - 1), ago(2 * kHour)}));
  EXPECT_TRUE(recent.reads.empty());

  // A later recording prunes what has aged out since, in recording order.
  clock.advance(testing::secondsOf(10));
  service->recordRateEvents(id, {write(ago(0)), write(ago(5))});
  EXPECT_EQ(counters(id).writes, (std::vector<Timestamp>{ago(2 * kHour + 10), ago(0), ago(5)}));
}

TEST_F(RateServiceTest, AnEmptyRecordingLeavesStaleTimesStored) {
  service->recordRateEvents("acc_1", {write(ago(kHour))});
  clock.advance(testing::secondsOf(2 * kDay));
  service->recordRateEvents("acc_1", {});
  EXPECT_EQ(counters("acc_1").writes.size(), 1u);
  EXPECT_TRUE(service->recentRateEvents("acc_1").writes.empty());
  EXPECT_TRUE(service->recentRateEvents("acc_unknown").writes.empty());
}

TEST_F(RateServiceTest, UndecodableCountersReadAsEmptyAndAreNeverOverwritten) {
  setKvBytes(R"({"writes":[]})", "rate.acc_1");
  EXPECT_TRUE(service->recentRateEvents("acc_1").writes.empty());
  service->recordRateEvents("acc_1", {write(ago(1))});
  EXPECT_EQ(db.read([](const ReadTx& tx) { return Docs::getValueBytes(tx, "rate.acc_1"); }),
            R"({"writes":[]})");
}

// ---- Signals ----

TEST_F(RateServiceTest, ASignalStoresItsBlockAndItsQuota) {
  EngineEvent e;
  e.kind = EngineEventKind::rateSignal;
  e.rateBlock = RateBlockSignal{RateSignalScope::account, "acc_1", ahead(kHour), "429"};
  e.quota = RateQuotaSignal{RateQuotaScope::app, "x:abc", "x_app_24h", 3, 50, 24, ago(0), {}};
  service->recordRateSignal(e);
  const auto blocks = *kv<CoreService::StoredBlocks>("rate.blocks");
  EXPECT_EQ(blocks.items.at("account|acc_1"),
            (Block{RateLimitScope::account, "acc_1", ahead(kHour), "429"}));
  const auto quotas = *kv<QuotaMap>("quota.app.x:abc");
  EXPECT_EQ(quotas.at("x_app_24h").used, 3);

  e.quota->scope = RateQuotaScope::account;
  e.quota->key = "acc_2";
  e.rateBlock.reset();
  service->recordRateSignal(e);
  EXPECT_TRUE(kv<QuotaMap>("quota.account.acc_2"));

  // A signal with neither part changes nothing.
  const auto before = operations().size();
  e.quota.reset();
  service->recordRateSignal(e);
  EXPECT_EQ(operations().size(), before);
}

TEST_F(RateServiceTest, ABrokenBlockMapDoesNotStopTheQuota) {
  setKvBytes("[]", "rate.blocks");
  EngineEvent e;
  e.kind = EngineEventKind::rateSignal;
  e.rateBlock = RateBlockSignal{RateSignalScope::network, "x", ahead(kHour), "r"};
  e.quota = RateQuotaSignal{RateQuotaScope::account, "acc_1", "x_user_24h", 1, 10, 24, ago(0), {}};
  service->recordRateSignal(e);
  EXPECT_TRUE(kv<QuotaMap>("quota.account.acc_1"));
  EXPECT_TRUE(operations().empty());
}

// ---- Blocks ----

TEST_F(RateServiceTest, BlocksOnlyGrowLongerAndLogEachExtension) {
  const Block first = service->extendRateBlock(RateLimitScope::account, "acc_1", ahead(kHour), "a");
  ASSERT_EQ(operations("rate.block").size(), 1u);

  // An equal or earlier end keeps the stored block and logs nothing.
  EXPECT_EQ(service->extendRateBlock(RateLimitScope::account, "acc_1", ahead(kHour), "b"), first);
  EXPECT_EQ(service->extendRateBlock(RateLimitScope::account, "acc_1", ahead(60), "c"), first);
  EXPECT_EQ(operations("rate.block").size(), 1u);

  const Timestamp later = Timestamp::fromMillis(1'795'530'600'000);  // 2026-11-24 14:30 UTC
  service->extendRateBlock(RateLimitScope::account, "acc_1", later, "Too many posts");
  const auto ops = operations("rate.block");
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[1].actor, Actor::engine);
  EXPECT_EQ(ops[1].accountId, "acc_1");
  EXPECT_EQ(ops[1].detail, "Too many posts: paused until 2026-11-24 14:30 UTC");

  service->extendRateBlock(RateLimitScope::app, "meta:1", ahead(kHour), "app");
  service->extendRateBlock(RateLimitScope::network, "x", ahead(kHour), "net");
  const auto all = operations("rate.block");
  ASSERT_EQ(all.size(), 4u);
  EXPECT_FALSE(all[2].accountId);
  EXPECT_FALSE(all[3].accountId);
}

TEST_F(RateServiceTest, EndedBlocksStayADayAndGoWithTheNextWrite) {
  service->extendRateBlock(RateLimitScope::account, "recent", ago(23 * kHour), "r");
  service->extendRateBlock(RateLimitScope::account, "old", ago(25 * kHour), "o");
  // A block that ended a day or more ago is dropped again at once.
  EXPECT_FALSE(kv<CoreService::StoredBlocks>("rate.blocks")->items.contains("account|old"));
  EXPECT_TRUE(kv<CoreService::StoredBlocks>("rate.blocks")->items.contains("account|recent"));
  EXPECT_TRUE(service->activeRateBlocks().empty());

  clock.advance(testing::secondsOf(2 * kHour));
  EXPECT_TRUE(kv<CoreService::StoredBlocks>("rate.blocks")->items.contains("account|recent"));
  service->extendRateBlock(RateLimitScope::network, "x", ahead(kHour), "n");
  EXPECT_FALSE(kv<CoreService::StoredBlocks>("rate.blocks")->items.contains("account|recent"));
}

TEST_F(RateServiceTest, TheBlockForAnAccountIsTheLatestOfItsScopes) {
  Account plain = addAccount(Network::instagram, "plain");
  Account withApp = withDeveloperApp(addAccount(Network::threads, "app"), "client1");
  service->extendRateBlock(RateLimitScope::network, "instagram", ahead(kHour), "network");
  service->extendRateBlock(RateLimitScope::account, plain.id, ahead(kHour), "account");
  service->extendRateBlock(RateLimitScope::app, "meta:client1", ahead(2 * kHour), "app");

  // Equal ends: the account block wins; the app block does not cover an account without the app.
  EXPECT_EQ(service->rateBlockFor(plain)->reason, "account");
  EXPECT_EQ(db.read([&](const ReadTx& tx) { return service->rateBlocks(tx, plain); }).size(), 2u);
  EXPECT_EQ(service->rateBlockFor(withApp)->reason, "app");
  EXPECT_EQ(service->activeRateBlocks().front().reason, "app");

  clock.advance(testing::secondsOf(2 * kHour));  // the app block ends exactly now: no longer active
  EXPECT_FALSE(service->rateBlockFor(withApp));
}

TEST_F(RateServiceTest, AnUnreadableBlockMapHoldsNothingBack) {
  Account a = addAccount(Network::x, "maker");
  setKvBytes(R"({"items":{"account|x":{"scope":"account"}}})", "rate.blocks");
  EXPECT_FALSE(service->rateBlockFor(a));
  EXPECT_TRUE(service->activeRateBlocks().empty());
  EXPECT_THROW(db.read([&](const ReadTx& tx) { return service->rateBlocks(tx, a); }), DecodeError);
}

// ---- Quotas and limits ----

TEST_F(RateServiceTest, AQuotaReadingGivesWayOnlyToALaterOne) {
  service->keepQuota(DeveloperAppCounterScope::account, "acc_1", quota("x_user_24h", 5, ago(0)));
  service->keepQuota(DeveloperAppCounterScope::account, "acc_1",
                     quota("x_user_24h", 1, ago(60)));  // older: ignored
  EXPECT_EQ(kv<QuotaMap>("quota.account.acc_1")->at("x_user_24h").used, 5);
  service->keepQuota(DeveloperAppCounterScope::account, "acc_1",
                     quota("x_user_24h", 7, ago(0)));  // same time: replaces
  EXPECT_EQ(kv<QuotaMap>("quota.account.acc_1")->at("x_user_24h").used, 7);
}

TEST_F(RateServiceTest, LimitsBecomeQuotaReadingsForInstagramAndThreadsOnly) {
  struct Row {
    const char* name;
    Network network;
    EngineApiLimitsResult result;
    std::map<std::string, std::pair<double, double>> expected;  // name -> used, window
  };
  auto limits = [](bool available, std::optional<double> used, std::optional<double> limit,
                   std::optional<double> window, std::optional<double> replyUsed = {},
                   std::optional<double> replyLimit = {}) {
    EngineApiLimitsResult r;
    r.available = available;
    r.used = used;
    r.limit = limit;
    r.windowHours = window;
    r.replyUsed = replyUsed;
    r.replyLimit = replyLimit;
    return r;
  };
  const std::vector<Row> rows = {
      {"unavailable", Network::instagram, limits(false, 1, 25, 24), {}},
      {"zero limit", Network::instagram, limits(true, 1, 0, 24), {}},
      {"no used", Network::instagram, limits(true, {}, 25, 24), {}},
      {"instagram", Network::instagram, limits(true, 3, 25, {}), {{"instagram_posts", {3, 24}}}},
      {"threads without replies",
       Network::threads,
       limits(true, 2, 250, 12),
       {{"threads_posts", {2, 12}}}},
      {"threads with replies",
       Network::threads,
       limits(true, 2, 250, 24, 9, 1000),
       {{"threads_posts", {2, 24}}, {"threads_replies", {9, 24}}}},
      {"tiktok", Network::tiktok, limits(true, 2, 15, 24), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string id = Ids::make("acc");
    service->keepLimits(id, row.network, row.result, clock.now());
    const auto stored = kv<QuotaMap>("quota.account." + id).value_or(QuotaMap{});
    std::map<std::string, std::pair<double, double>> got;
    for (const auto& [name, q] : stored) {
      got[name] = {q.used, q.windowHours};
      EXPECT_EQ(q.at, clock.now());
      EXPECT_FALSE(q.assumed);
    }
    EXPECT_EQ(got, row.expected);
  }
}

TEST_F(RateServiceTest, LimitsAreRequestedAtMostEveryHalfHourPerAccount) {
  Account threads = withDeveloperApp(addAccount(Network::threads, "t"), "c1");
  Account stopped = withDeveloperApp(
      addAccount(Network::instagram, "s", [](Account& a) { a.status = AccountStatus::needsYou; }),
      "c2");
  Account x = withDeveloperApp(addAccount(Network::x, "x"), "c3");
  Account noApp = addAccount(Network::instagram, "n");
  engine->onApiLimits.withLock([](auto& f) {
    f = [](const EngineApiCheckParams&) {
      EngineApiLimitsResult r;
      r.available = true;
      r.used = 4;
      r.limit = 250;
      return r;
    };
  });

  const std::vector<std::string> all{threads.id, stopped.id, x.id, noApp.id, "acc_missing"};
  service->refreshLimitsLazily(all);
  ASSERT_TRUE(service->waitForBackgroundWork(std::chrono::seconds(20)));
  ASSERT_EQ(engine->apiLimitsCalls().size(), 1u);
  EXPECT_EQ(engine->apiLimitsCalls()[0].accountId, threads.id);
  EXPECT_EQ(engine->apiLimitsCalls()[0].credentials.tokens.accessToken, "access-" + threads.id);
  EXPECT_EQ(kv<CoreService::LimitsRead>("limits.at." + threads.id)->at, clock.now());
  EXPECT_FALSE(kv<CoreService::LimitsRead>("limits.at." + x.id));
  EXPECT_EQ(kv<QuotaMap>("quota.account." + threads.id)->at("threads_posts").used, 4);

  clock.advance(testing::secondsOf(1799));
  service->refreshLimitsLazily(all);
  ASSERT_TRUE(service->waitForBackgroundWork(std::chrono::seconds(20)));
  EXPECT_EQ(engine->apiLimitsCalls().size(), 1u);
  clock.advance(testing::secondsOf(1));
  service->refreshLimitsLazily(all);
  ASSERT_TRUE(service->waitForBackgroundWork(std::chrono::seconds(20)));
  EXPECT_EQ(engine->apiLimitsCalls().size(), 2u);
}

TEST_F(RateServiceTest, AStoppedEngineMeansNoMarksAndNoRequests) {
  Account threads = withDeveloperApp(addAccount(Network::threads, "t"), "c1");
  engine->setState(EngineState::restarting);
  service->refreshLimitsLazily({threads.id});
  EXPECT_TRUE(service->waitForBackgroundWork(std::chrono::seconds(20)));
  EXPECT_FALSE(kv<CoreService::LimitsRead>("limits.at." + threads.id));
  EXPECT_EQ(engine->calls("apiLimits"), 0);
}

TEST_F(RateServiceTest, AFailedLimitsRequestStillSpacesOutTheNext) {
  Account ig = withDeveloperApp(addAccount(Network::instagram, "i"), "c1");
  service->refreshLimitsLazily({ig.id});  // the fake engine has no script: the call fails
  ASSERT_TRUE(service->waitForBackgroundWork(std::chrono::seconds(20)));
  EXPECT_EQ(engine->calls("apiLimits"), 1);
  EXPECT_TRUE(kv<CoreService::LimitsRead>("limits.at." + ig.id));
  EXPECT_FALSE(kv<QuotaMap>("quota.account." + ig.id));
}

}  // namespace
}  // namespace larkwell
