#include <gtest/gtest.h>

#include "core/service/core_service.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

using RateLimitRules::Planned;

struct RateContextTest : ::testing::Test, testing::ServiceFixture {
  Timestamp ago(std::chrono::milliseconds span) { return clock.now() - span; }
  Timestamp ahead(std::chrono::milliseconds span) { return clock.now() + span; }
  RateContext context(std::optional<std::string> exclude = std::nullopt) {
    return db.read([&](const ReadTx& tx) { return service->rateContext(tx, exclude); });
  }
  RateLimitRules::Input input(const Account& a) {
    return db.read([&](const ReadTx& tx) {
      return service->rateInput(tx, a, 0, {}, std::nullopt, service->rateContext(tx, std::nullopt));
    });
  }
  // A published post on the account at the given time, changed now.
  Post published(const Account& a, Timestamp at) {
    return addPost(PostStatus::published, {a}, at, TargetStatus::published,
                   [&](Post& p) { p.targets[0].publishedAt = at; });
  }
};

TEST_F(RateContextTest, PlannedWritesComeFromQueuedTargetsAndNeverLieInThePast) {
  Account a = addAccount(Network::x, "a");
  Account b = addAccount(Network::x, "b");
  addPost(PostStatus::scheduled, {a}, ahead(1h), TargetStatus::queued, [&](Post& p) {
    p.targets[0].retryAt = ago(1min);  // a retry time in the past is planned now
    p.targets[0].comments = std::vector<std::string>{};
  });
  addPost(PostStatus::scheduled, {a}, std::nullopt, TargetStatus::rateLimited, [&](Post& p) {
    p.targets[0].comments = std::vector<std::string>{"one", "two"};
  });
  const Post later = addPost(PostStatus::scheduled, {b}, ahead(1h), TargetStatus::scheduledNative);
  addPost(PostStatus::scheduled, {b}, ahead(1h), TargetStatus::pending);     // not planned
  addPost(PostStatus::draft, {b}, ahead(1h), TargetStatus::queued);          // not planned
  addPost(PostStatus::needsApproval, {b}, ahead(1h), TargetStatus::queued);  // not planned

  const auto ctx = context();
  EXPECT_EQ(ctx.plannedOf(a.id),
            (std::vector<Planned>{{clock.now(), std::nullopt}, {clock.now(), 2}}));
  EXPECT_EQ(ctx.plannedOf(b.id), (std::vector<Planned>{{ahead(1h), std::nullopt}}));
  EXPECT_TRUE(context(later.id).plannedOf(b.id).empty());

  // Later checks see time move on: a planned time that has passed becomes now.
  clock.advance(2h);
  EXPECT_EQ(context().plannedOf(b.id), (std::vector<Planned>{{clock.now(), std::nullopt}}));
}

TEST_F(RateContextTest, RecentPublicationsJoinTheRecordedWritesUnlessWithinFifteenMinutes) {
  Account a = addAccount(Network::x, "a");
  const Timestamp base = ago(10h);
  service->recordRateEvents(a.id, {{RateEventKind::write, base}});
  published(a, base + 899s);   // the same write, seen twice
  published(a, base + 15min);  // another write
  const Post excluded = published(a, base - 50min);
  EXPECT_EQ(context(excluded.id).writesOf(a.id),
            (std::vector<Timestamp>{base, base + 15min, base - 50min}));
}

TEST_F(RateContextTest, PublicationsCountForFortyEightHours) {
  Account a = addAccount(Network::x, "a");
  published(a, ago(48h));  // exactly at the cut-off: counted
  published(a, ago(48h + 1s));
  EXPECT_EQ(context().writesOf(a.id), std::vector<Timestamp>{ago(48h)});
  clock.advance(1s);  // the same history, checked a second later
  EXPECT_TRUE(context().writesOf(a.id).empty());
  clock.advance(-1s);  // and a clock set back sees it again
  EXPECT_EQ(context().writesOf(a.id).size(), 1u);
}

TEST_F(RateContextTest, TheCachedHistoryFollowsEveryChangeOfTheStore) {
  Account a = addAccount(Network::x, "a");
  EXPECT_TRUE(context().writesOf(a.id).empty());

  service->recordRateEvents(a.id, {{RateEventKind::write, ago(1min)}});
  EXPECT_EQ(context().writesOf(a.id), std::vector<Timestamp>{ago(1min)});

  const Post p = published(a, ago(2h));
  EXPECT_EQ(context().writesOf(a.id).size(), 2u);

  Account b = addAccount(Network::x, "b");
  EXPECT_EQ(context().accounts.size(), 2u);

  // Seen inside the transaction that made it, gone when that rolls back.
  EXPECT_THROW(db.write([&](WriteTx& tx) {
    Post moved = p;
    moved.status = PostStatus::scheduled;
    moved.scheduledAt = ahead(1h);
    moved.targets[0].status = TargetStatus::queued;
    moved.targets[0].publishedAt.reset();
    Docs::save(tx, moved);
    const auto inside = service->rateContext(tx, std::nullopt);
    EXPECT_EQ(inside.plannedOf(a.id).size(), 1u);
    EXPECT_EQ(inside.writesOf(a.id).size(), 1u);
    throw std::runtime_error("abandon");
  }),
               std::runtime_error);
  const auto after = context();
  EXPECT_TRUE(after.plannedOf(a.id).empty());
  EXPECT_EQ(after.writesOf(a.id).size(), 2u);

  db.write([&](WriteTx& tx) { Docs::remove<Post>(tx, p.id); });
  EXPECT_EQ(context().writesOf(a.id).size(), 1u);
  EXPECT_TRUE(context().writesOf(b.id).empty());
}

TEST_F(RateContextTest, OneNetworkAccountUnderTwoHandlesCountsAsOne) {
  Account a = addAccount(Network::x, "Maker");
  Account b = addAccount(Network::x, "@@maker");
  Account other = addAccount(Network::threads, "maker");
  service->recordRateEvents(a.id, {{RateEventKind::write, ago(100s)}});
  service->recordRateEvents(b.id, {{RateEventKind::write, ago(50s)}});
  addPost(PostStatus::scheduled, {b}, ahead(1h), TargetStatus::queued);

  EXPECT_TRUE(CoreService::sameAccount(a, b));
  EXPECT_FALSE(CoreService::sameAccount(a, other));
  const auto in = input(a);
  EXPECT_EQ(in.writes->size(), 2u);
  EXPECT_EQ(in.planned->size(), 1u);
  EXPECT_TRUE(in.appWrites->empty());
  EXPECT_TRUE(input(other).writes->empty());
}

TEST_F(RateContextTest, AccountsOnOneMetaAppShareItsLoad) {
  Account ig = withDeveloperApp(addAccount(Network::instagram, "shop"), "abcdef1234");
  Account fb = withDeveloperApp(addAccount(Network::facebook, "shoppage"), "abcdef1234");
  Account plain = addAccount(Network::instagram, "plain");
  service->recordRateEvents(fb.id, {{RateEventKind::write, ago(100s)}});
  addPost(PostStatus::scheduled, {fb}, ahead(1h), TargetStatus::queued);
  service->keepQuota(DeveloperAppCounterScope::app, "meta:abcdef1234",
                     {"meta_app_calls", 10, 100, 1, clock.now(), std::nullopt, std::nullopt});
  service->keepQuota(DeveloperAppCounterScope::account, ig.id,
                     {"instagram_posts", 1, 25, 24, clock.now(), std::nullopt, std::nullopt});

  const auto in = input(ig);
  EXPECT_TRUE(in.writes->empty());
  EXPECT_EQ(in.appWrites->size(), 1u);
  EXPECT_EQ(in.appPlanned->size(), 1u);
  EXPECT_TRUE(in.otherApps->empty());
  ASSERT_EQ(in.quotas->size(), 2u);
  EXPECT_EQ((*in.quotas)[0].name, "instagram_posts");  // the account's readings first
  EXPECT_EQ((*in.quotas)[1].name, "meta_app_calls");

  // Without an app of its own, an Instagram account has no other apps.
  EXPECT_TRUE(input(plain).otherApps->empty());
}

TEST_F(RateContextTest, AnXAccountWithoutAnAppSeesEveryXAppAsAnAlternative) {
  Account mine = addAccount(Network::x, "mine");
  Account one = withDeveloperApp(addAccount(Network::x, "one"), "client-aaaaaa");
  withDeveloperApp(addAccount(Network::x, "two"), "client-aaaaaa");
  withDeveloperApp(addAccount(Network::x, "three"), "zz");
  withDeveloperApp(addAccount(Network::tiktok, "tt"), "client-aaaaaa");
  service->recordRateEvents(one.id, {{RateEventKind::write, ago(100s)}});
  service->extendRateBlock(RateLimitScope::app, "x:zz", clock.now(), "ends now");

  const auto in = input(mine);
  ASSERT_EQ(in.otherApps->size(), 2u);
  const auto& first = (*in.otherApps)[0];
  EXPECT_EQ(first.label, "X app \u2026aaaaaa");
  EXPECT_EQ(first.appWrites->size(), 1u);
  const auto& second = (*in.otherApps)[1];
  EXPECT_EQ(second.label, "X app \u2026zz");
  EXPECT_TRUE(second.blocks->empty());  // a block ending now is over
}

TEST_F(RateContextTest, AppLabelsAndQuotaOrder) {
  EXPECT_EQ(CoreService::appLabel(Network::threads, "0123456789"), "Meta app \u2026456789");
  EXPECT_EQ(CoreService::appLabel(Network::x, "0123456789"), "X app \u2026456789");
  EXPECT_EQ(CoreService::appLabel(Network::tiktok, "abcd"), "TikTok app \u2026abcd");
  EXPECT_EQ(CoreService::rateAppKey(Network::facebook, "c"), "meta:c");
  EXPECT_EQ(CoreService::rateAppKey(Network::x, "c"), "x:c");

  service->keepQuota(DeveloperAppCounterScope::app, "x:k",
                     {"x_user_24h", 1, 2, 24, clock.now(), {}, {}});
  service->keepQuota(DeveloperAppCounterScope::app, "x:k",
                     {"x_app_24h", 1, 2, 24, clock.now(), {}, {}});
  const auto q = db.read(
      [&](const ReadTx& tx) { return service->quotas(tx, DeveloperAppCounterScope::app, "x:k"); });
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].name, "x_app_24h");
  EXPECT_EQ(q[1].name, "x_user_24h");

  Account a = addAccount(Network::x, "a");
  a.api = AccountApi{};
  a.api->clientId = "c";
  EXPECT_FALSE(CoreService::appKey(a));  // not enabled
  a.api->enabled = true;
  a.api->clientId = "";
  EXPECT_FALSE(CoreService::appKey(a));
}

TEST_F(RateContextTest, UndecodableCountersFailTheContext) {
  Account a = addAccount(Network::x, "a");
  setKvBytes("{}", "rate." + a.id);
  EXPECT_THROW(context(), DecodeError);
}

}  // namespace
}  // namespace larkwell
