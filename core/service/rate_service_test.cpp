/*
 * Runs CoreService's rate bookkeeping against a fake engine and a clock that moves only when a
 * test advances it. Most tests call the service and then read the stored rows directly, so they
 * pin the key layout as well as the behaviour: counters under "rate." plus the account id, one
 * shared block map under "rate.blocks", quotas under "quota.", a scope and a key, and request
 * marks under "limits.at.". Several tests check that stale rows may stay stored while the reading
 * methods filter them out. The limit requests run in the background, so those tests wait for that
 * work before looking at the engine's calls.
 */
#include <gtest/gtest.h>

#include "core/service/core_service.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

using RateLimitRules::Block;
using RateLimitRules::Quota;
using QuotaMap = std::map<std::string, Quota>;

struct RateServiceTest : ::testing::Test, testing::ServiceFixture {
  // Both helpers read the clock when called, so the same span names a different instant after
  // clock.advance. A time recorded as ago(2h) must be written ago(2h + 10s) once ten seconds have
  // passed.
  Timestamp ago(std::chrono::milliseconds span) { return clock.now() - span; }
  Timestamp ahead(std::chrono::milliseconds span) { return clock.now() + span; }
  RateEvent write(Timestamp at) { return RateEvent{RateEventKind::write, at}; }
  RateEvent read(Timestamp at) { return RateEvent{RateEventKind::read, at}; }
  // Dereferences the stored row without a check, so call it only for an account whose counters
  // have been recorded and can be decoded.
  RateCounters counters(const std::string& id) { return *kv<RateCounters>("rate." + id); }
  // Only the name, the usage and the reading time vary, since those are what the keepQuota test
  // compares.
  Quota quota(std::string name, double used, Timestamp at) {
    return Quota{std::move(name), used, 100, 24, at, std::nullopt, std::nullopt};
  }
};

// ---- Counters ----

TEST_F(RateServiceTest, CountersKeepTheLastDayAcrossTheWindowEdge) {
  const std::string id = "acc_1";
  // The day's edge is exclusive: a write exactly 24h old is dropped, one a second younger is kept.
  // The read is two hours old and is still stored, because storage keeps a day of both kinds.
  service->recordRateEvents(
      id, {write(ago(24h)), write(ago(24h - 1s)), write(ago(25h)), read(ago(2h)), write(ago(2h))});
  EXPECT_EQ(counters(id).writes, (std::vector<Timestamp>{ago(24h - 1s), ago(2h)}));
  EXPECT_EQ(counters(id).reads, std::vector<Timestamp>{ago(2h)});

  // Writes count over a day, reads over an hour.
  auto recent = service->recentRateEvents(id);
  EXPECT_EQ(recent.writes, (std::vector<Timestamp>{ago(24h - 1s), ago(2h)}));
  // The stored read from two hours ago is left out here, so the shorter window for reads is
  // applied on reading and not by pruning.
  EXPECT_TRUE(recent.reads.empty());

  // A later recording prunes what has aged out since, in recording order.
  clock.advance(10s);
  // The write that was 24h - 1s old is now 24h + 9s old and goes. The two new ones are given
  // newest first and stay that way, so nothing may rely on the stored times being sorted.
  service->recordRateEvents(id, {write(ago(0s)), write(ago(5s))});
  EXPECT_EQ(counters(id).writes, (std::vector<Timestamp>{ago(2h + 10s), ago(0s), ago(5s)}));
}

// Pruning happens only when there is something to record. The write ends up 49 hours old and still
// stored, so a reader must apply the window itself, as recentRateEvents does. An account without a
// row reads as empty, not as an error.
TEST_F(RateServiceTest, AnEmptyRecordingLeavesStaleTimesStored) {
  service->recordRateEvents("acc_1", {write(ago(1h))});
  clock.advance(48h);
  service->recordRateEvents("acc_1", {});
  EXPECT_EQ(counters("acc_1").writes.size(), 1u);
  EXPECT_TRUE(service->recentRateEvents("acc_1").writes.empty());
  EXPECT_TRUE(service->recentRateEvents("acc_unknown").writes.empty());
}

TEST_F(RateServiceTest, UndecodableCountersReadAsEmptyAndAreNeverOverwritten) {
  // Valid JSON, but without the reads that a counters row also holds.
  setKvBytes(R"({"writes":[]})", "rate.acc_1");
  EXPECT_TRUE(service->recentRateEvents("acc_1").writes.empty());
  service->recordRateEvents("acc_1", {write(ago(1s))});
  // Compares raw bytes, because a row that can't be decoded could not be checked through kv.
  // Recording neither throws nor replaces what it could not read.
  EXPECT_EQ(db.read([](const ReadTx& tx) { return Docs::getValueBytes(tx, "rate.acc_1"); }),
            R"({"writes":[]})");
}

// ---- Signals ----

TEST_F(RateServiceTest, ASignalStoresItsBlockAndItsQuota) {
  EngineEvent e;
  e.kind = EngineEventKind::rateSignal;
  // One event can carry a block and a quota, and recordRateSignal handles each on its own. The
  // block's key in the map joins scope and key with a bar, giving "account|acc_1".
  e.rateBlock = RateBlockSignal{RateSignalScope::account, "acc_1", ahead(1h), "429"};
  e.quota = RateQuotaSignal{RateQuotaScope::app, "x:abc", "x_app_24h", 3, 50, 24, ago(0s), {}};
  service->recordRateSignal(e);
  const auto blocks = *kv<StoredBlocks>("rate.blocks");
  EXPECT_EQ(blocks.items.at("account|acc_1"),
            (Block{RateLimitScope::account, "acc_1", ahead(1h), "429"}));
  // The row is chosen by scope and key, and inside it each quota is filed by name, so one app or
  // account can hold several quotas.
  const auto quotas = *kv<QuotaMap>("quota.app.x:abc");
  EXPECT_EQ(quotas.at("x_app_24h").used, 3);

  // Reuses the event with the block removed, to show that a quota is stored without one and that
  // its scope picks the key prefix.
  e.quota->scope = RateQuotaScope::account;
  e.quota->key = "acc_2";
  e.rateBlock.reset();
  service->recordRateSignal(e);
  EXPECT_TRUE(kv<QuotaMap>("quota.account.acc_2"));

  // A signal with neither part changes nothing.
  const auto before = operations().size();
  e.quota.reset();
  service->recordRateSignal(e);
  // Compared with the earlier count and not with zero, because the first signal's block has
  // already been logged.
  EXPECT_EQ(operations().size(), before);
}

TEST_F(RateServiceTest, ABrokenBlockMapDoesNotStopTheQuota) {
  // An array stands where the block map's object belongs, so the block part can't be stored. The
  // quota must still get through, and no operation is logged for a block that was not kept.
  setKvBytes("[]", "rate.blocks");
  EngineEvent e;
  e.kind = EngineEventKind::rateSignal;
  e.rateBlock = RateBlockSignal{RateSignalScope::network, "x", ahead(1h), "r"};
  e.quota = RateQuotaSignal{RateQuotaScope::account, "acc_1", "x_user_24h", 1, 10, 24, ago(0s), {}};
  service->recordRateSignal(e);
  EXPECT_TRUE(kv<QuotaMap>("quota.account.acc_1"));
  EXPECT_TRUE(operations().empty());
}

// ---- Blocks ----

TEST_F(RateServiceTest, BlocksOnlyGrowLongerAndLogEachExtension) {
  const Block first = service->extendRateBlock(RateLimitScope::account, "acc_1", ahead(1h), "a");
  ASSERT_EQ(operations("rate.block").size(), 1u);

  // An equal or earlier end keeps the stored block and logs nothing.
  EXPECT_EQ(service->extendRateBlock(RateLimitScope::account, "acc_1", ahead(1h), "b"), first);
  // The whole block is compared, so a refused extension must leave the old reason "a" in place as
  // well as the old end.
  EXPECT_EQ(service->extendRateBlock(RateLimitScope::account, "acc_1", ahead(1min), "c"), first);
  EXPECT_EQ(operations("rate.block").size(), 1u);

  // A fixed instant, because the log line prints the end as a calendar time. It has to lie beyond
  // the stored end, or the call would be refused and log nothing.
  const Timestamp later = Timestamp::fromMillis(1'795'530'600'000);  // 2026-11-24 14:30 UTC
  service->extendRateBlock(RateLimitScope::account, "acc_1", later, "Too many posts");
  const auto ops = operations("rate.block");
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[1].actor, Actor::engine);
  EXPECT_EQ(ops[1].accountId, "acc_1");
  EXPECT_EQ(ops[1].detail, "Too many posts: paused until 2026-11-24 14:30 UTC");

  service->extendRateBlock(RateLimitScope::app, "meta:1", ahead(1h), "app");
  service->extendRateBlock(RateLimitScope::network, "x", ahead(1h), "net");
  const auto all = operations("rate.block");
  ASSERT_EQ(all.size(), 4u);
  // Only an account block names an account in the log. For the other scopes the key is an app or a
  // network, which must not end up in accountId.
  EXPECT_FALSE(all[2].accountId);
  EXPECT_FALSE(all[3].accountId);
}

TEST_F(RateServiceTest, EndedBlocksStayADayAndGoWithTheNextWrite) {
  // A block whose end has already passed is still accepted; the write then keeps it only if it
  // ended less than a day ago. Here 23h stays and 25h goes.
  service->extendRateBlock(RateLimitScope::account, "recent", ago(23h), "r");
  service->extendRateBlock(RateLimitScope::account, "old", ago(25h), "o");
  // A block that ended a day or more ago is dropped again at once.
  EXPECT_FALSE(kv<StoredBlocks>("rate.blocks")->items.contains("account|old"));
  EXPECT_TRUE(kv<StoredBlocks>("rate.blocks")->items.contains("account|recent"));
  // The recent block is stored but has ended, so being in the map does not make a block active.
  EXPECT_TRUE(service->activeRateBlocks().empty());

  // The block now ended 25 hours ago, yet time alone removes nothing. It goes only when the next
  // block is written, even one for an unrelated scope and key.
  clock.advance(2h);
  EXPECT_TRUE(kv<StoredBlocks>("rate.blocks")->items.contains("account|recent"));
  service->extendRateBlock(RateLimitScope::network, "x", ahead(1h), "n");
  EXPECT_FALSE(kv<StoredBlocks>("rate.blocks")->items.contains("account|recent"));
}

TEST_F(RateServiceTest, TheBlockForAnAccountIsTheLatestOfItsScopes) {
  Account plain = addAccount(Network::instagram, "plain");
  Account withApp = withDeveloperApp(addAccount(Network::threads, "app"), "client1");
  // The network block matches the Instagram account only, and the app block matches only the
  // Threads account connected through client1, under the key "meta:client1".
  service->extendRateBlock(RateLimitScope::network, "instagram", ahead(1h), "network");
  service->extendRateBlock(RateLimitScope::account, plain.id, ahead(1h), "account");
  service->extendRateBlock(RateLimitScope::app, "meta:client1", ahead(2h), "app");

  // Equal ends: the account block wins; the app block does not cover an account without the app.
  EXPECT_EQ(service->rateBlockFor(plain)->reason, "account");
  // Returns every block that covers the account, here network and account, where rateBlockFor
  // picks a single one.
  EXPECT_EQ(db.read([&](const ReadTx& tx) { return service->rateBlocks(tx, plain); }).size(), 2u);
  EXPECT_EQ(service->rateBlockFor(withApp)->reason, "app");
  // The active list starts with the block that ends last: two hours ahead, against one hour for
  // the others.
  EXPECT_EQ(service->activeRateBlocks().front().reason, "app");

  clock.advance(2h);  // the app block ends exactly now: no longer active
  EXPECT_FALSE(service->rateBlockFor(withApp));
}

TEST_F(RateServiceTest, AnUnreadableBlockMapHoldsNothingBack) {
  Account a = addAccount(Network::x, "maker");
  // The item lacks its key, end and reason, so the map can't be decoded.
  setKvBytes(R"({"items":{"account|x":{"scope":"account"}}})", "rate.blocks");
  EXPECT_FALSE(service->rateBlockFor(a));
  EXPECT_TRUE(service->activeRateBlocks().empty());
  // The lookups above treat a broken map as no block, but the overload that takes a transaction
  // lets the DecodeError out, so its callers must be ready for it.
  EXPECT_THROW(db.read([&](const ReadTx& tx) { return service->rateBlocks(tx, a); }), DecodeError);
}

// ---- Quotas and limits ----

TEST_F(RateServiceTest, AQuotaReadingGivesWayOnlyToALaterOne) {
  // Readings are ranked by their own time, not by arrival: used goes from 5 at now, past an
  // ignored 1 from a minute earlier, to 7 at the same instant. A tie goes to the newcomer.
  service->keepQuota(DeveloperAppCounterScope::account, "acc_1", quota("x_user_24h", 5, ago(0s)));
  service->keepQuota(DeveloperAppCounterScope::account, "acc_1",
                     quota("x_user_24h", 1, ago(1min)));  // older: ignored
  EXPECT_EQ(kv<QuotaMap>("quota.account.acc_1")->at("x_user_24h").used, 5);
  service->keepQuota(DeveloperAppCounterScope::account, "acc_1",
                     quota("x_user_24h", 7, ago(0s)));  // same time: replaces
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
  // A missing usage or a zero limit stores nothing, and neither does TikTok. A missing window
  // becomes 24 hours, while a given one, such as 12, is kept. Replies become a second reading that
  // shares the window of the posts.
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
    // A fresh account for each row, so readings stored by one row can't show up in the next.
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
  // Of the five ids only the Threads account qualifies. The others each fail one condition:
  // stopped, a network without limit readings, no developer app, or no such account.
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
  // refreshLimitsLazily hands the requests to background work, so the engine's calls can be
  // counted only after this wait.
  ASSERT_TRUE(service->waitForBackgroundWork(std::chrono::seconds(20)));
  ASSERT_EQ(engine->apiLimitsCalls().size(), 1u);
  EXPECT_EQ(engine->apiLimitsCalls()[0].accountId, threads.id);
  EXPECT_EQ(engine->apiLimitsCalls()[0].credentials.tokens.accessToken, "access-" + threads.id);
  EXPECT_EQ(kv<LimitsRead>("limits.at." + threads.id)->at, clock.now());
  // A skipped account gets no mark, so nothing delays its first request once it qualifies.
  EXPECT_FALSE(kv<LimitsRead>("limits.at." + x.id));
  EXPECT_EQ(kv<QuotaMap>("quota.account." + threads.id)->at("threads_posts").used, 4);

  // One second short of the 1800 that make half an hour, so no request goes out. The further
  // second reaches the limit exactly, and that is enough.
  clock.advance(1799s);
  service->refreshLimitsLazily(all);
  ASSERT_TRUE(service->waitForBackgroundWork(std::chrono::seconds(20)));
  EXPECT_EQ(engine->apiLimitsCalls().size(), 1u);
  clock.advance(1s);
  service->refreshLimitsLazily(all);
  ASSERT_TRUE(service->waitForBackgroundWork(std::chrono::seconds(20)));
  EXPECT_EQ(engine->apiLimitsCalls().size(), 2u);
}

TEST_F(RateServiceTest, AStoppedEngineMeansNoMarksAndNoRequests) {
  Account threads = withDeveloperApp(addAccount(Network::threads, "t"), "c1");
  engine->setState(EngineState::restarting);
  service->refreshLimitsLazily({threads.id});
  EXPECT_TRUE(service->waitForBackgroundWork(std::chrono::seconds(20)));
  // A mark left here would hold back the first request after the engine returns for half an hour,
  // although nothing was asked.
  EXPECT_FALSE(kv<LimitsRead>("limits.at." + threads.id));
  EXPECT_EQ(engine->calls("apiLimits"), 0);
}

TEST_F(RateServiceTest, AFailedLimitsRequestStillSpacesOutTheNext) {
  Account ig = withDeveloperApp(addAccount(Network::instagram, "i"), "c1");
  service->refreshLimitsLazily({ig.id});  // the fake engine has no script: the call fails
  ASSERT_TRUE(service->waitForBackgroundWork(std::chrono::seconds(20)));
  EXPECT_EQ(engine->calls("apiLimits"), 1);
  // The mark stays even though the call failed, so a failing account is not asked again on every
  // refresh. No quota is stored, because there was no reading.
  EXPECT_TRUE(kv<LimitsRead>("limits.at." + ig.id));
  EXPECT_FALSE(kv<QuotaMap>("quota.account." + ig.id));
}

}  // namespace
}  // namespace larkwell
