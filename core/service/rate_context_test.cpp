/*
 * Checks the rate contexts and estimator inputs that the service builds from a real store under a
 * clock the tests move by hand. Short scenarios each fix one rule: which targets count as planned,
 * when a publication is a write of its own, how long it counts, and which accounts and apps are
 * taken together. The last test makes random changes and compares the service's cached history
 * with a plain re-read of the store after each step. It also compares the estimator's verdicts on
 * both, so a cache that misses a change shows up even where no scenario covers it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>

#include "core/service/core_service.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

using RateLimitRules::Planned;

// `ago` and `ahead` read the clock at the moment of the call, so the same expression means another
// time after clock.advance. Each helper opens its own read transaction and therefore sees
// committed data.
struct RateContextTest : ::testing::Test, testing::ServiceFixture {
  Timestamp ago(std::chrono::milliseconds span) { return clock.now() - span; }
  Timestamp ahead(std::chrono::milliseconds span) { return clock.now() + span; }
  RateContext context(std::optional<std::string> exclude = std::nullopt) {
    return db.read([&](const ReadTx& tx) { return service->rateContext(tx, exclude); });
  }
  // Asks for a post without replies, media or a wished time, which leaves the account's history as
  // the part that varies.
  RateLimitRules::Input input(const Account& a) {
    return db.read([&](const ReadTx& tx) {
      return service->rateInput(tx, a, 0, {}, std::nullopt, service->rateContext(tx, std::nullopt));
    });
  }
  // A published post on the account at the given time, changed now.
  Post published(const Account& a, Timestamp at) {
    // The history takes a publication's time from the target's publishedAt, not from the post's
    // schedule, so it is set separately.
    return addPost(PostStatus::published, {a}, at, TargetStatus::published,
                   [&](Post& p) { p.targets[0].publishedAt = at; });
  }
};

// A target is planned only if both the post's status and its own allow it. Account a has two such
// targets; account b has one, beside three posts that each fail one of the two tests.
TEST_F(RateContextTest, PlannedWritesComeFromQueuedTargetsAndNeverLieInThePast) {
  Account a = addAccount(Network::x, "a");
  Account b = addAccount(Network::x, "b");
  addPost(PostStatus::scheduled, {a}, ahead(1h), TargetStatus::queued, [&](Post& p) {
    p.targets[0].retryAt = ago(1min);  // a retry time in the past is planned now
    p.targets[0].comments = std::vector<std::string>{};
  });
  // Neither a retry time nor a schedule: such a target is planned for now. Its two comments become
  // two replies, while the empty comment list above gives none.
  addPost(PostStatus::scheduled, {a}, std::nullopt, TargetStatus::rateLimited, [&](Post& p) {
    p.targets[0].comments = std::vector<std::string>{"one", "two"};
  });
  const Post later = addPost(PostStatus::scheduled, {b}, ahead(1h), TargetStatus::scheduledNative);
  addPost(PostStatus::scheduled, {b}, ahead(1h), TargetStatus::pending);     // not planned
  addPost(PostStatus::draft, {b}, ahead(1h), TargetStatus::queued);          // not planned
  addPost(PostStatus::needsApproval, {b}, ahead(1h), TargetStatus::queued);  // not planned

  const auto ctx = context();
  // Both entries fall on now, so the replies decide the order, with none sorting as 0 before 2.
  EXPECT_EQ(ctx.plannedOf(a.id),
            (std::vector<Planned>{{clock.now(), std::nullopt}, {clock.now(), 2}}));
  EXPECT_EQ(ctx.plannedOf(b.id), (std::vector<Planned>{{ahead(1h), std::nullopt}}));
  // Leaving out the post that holds b's single planned write empties the list.
  EXPECT_TRUE(context(later.id).plannedOf(b.id).empty());

  // Later checks see time move on: a planned time that has passed becomes now.
  clock.advance(2h);
  EXPECT_EQ(context().plannedOf(b.id), (std::vector<Planned>{{clock.now(), std::nullopt}}));
}

// The limit is 900 seconds and is strict: 899 seconds from the recorded write is the same write,
// exactly 900 is another one.
TEST_F(RateContextTest, RecentPublicationsJoinTheRecordedWritesUnlessWithinFifteenMinutes) {
  Account a = addAccount(Network::x, "a");
  const Timestamp base = ago(10h);
  service->recordRateEvents(a.id, {{RateEventKind::write, base}});
  published(a, base + 899s);   // the same write, seen twice
  published(a, base + 15min);  // another write
  const Post excluded = published(a, base - 50min);
  // The excluded post's publication still counts, since leaving a post out takes away its planned
  // writes alone. The recorded write comes first, then the publications in stored order rather
  // than by time.
  EXPECT_EQ(context(excluded.id).writesOf(a.id),
            (std::vector<Timestamp>{base, base + 15min, base - 50min}));
}

// The cut-off is inclusive: a publication exactly 48 hours old counts and drops out one second
// later, although nothing in the store has changed.
TEST_F(RateContextTest, PublicationsCountForFortyEightHours) {
  Account a = addAccount(Network::x, "a");
  published(a, ago(48h));  // exactly at the cut-off: counted
  published(a, ago(48h + 1s));
  EXPECT_EQ(context().writesOf(a.id), std::vector<Timestamp>{ago(48h)});
  clock.advance(1s);  // the same history, checked a second later
  EXPECT_TRUE(context().writesOf(a.id).empty());
  // The cut-off now lies before the one the merged list was built for, so that list has to be
  // rebuilt rather than reused.
  clock.advance(-1s);  // and a clock set back sees it again
  EXPECT_EQ(context().writesOf(a.id).size(), 1u);
}

// Changes one kind of stored data at a time (counters, posts, accounts) and asks again after each,
// so that a stale part of the cache is caught where it arises.
TEST_F(RateContextTest, TheCachedHistoryFollowsEveryChangeOfTheStore) {
  Account a = addAccount(Network::x, "a");
  EXPECT_TRUE(context().writesOf(a.id).empty());

  service->recordRateEvents(a.id, {{RateEventKind::write, ago(1min)}});
  EXPECT_EQ(context().writesOf(a.id), std::vector<Timestamp>{ago(1min)});

  const Post p = published(a, ago(2h));
  EXPECT_EQ(context().writesOf(a.id).size(), 2u);

  // A new account without counters must still get an entry in the history.
  Account b = addAccount(Network::x, "b");
  EXPECT_EQ(context().accounts.size(), 2u);

  // Seen inside the transaction that made it, gone when that rolls back.
  EXPECT_THROW(db.write([&](WriteTx& tx) {
    // Turns the publication back into a queued write: inside the transaction one planned write
    // appears, and the recorded write alone is left.
    Post moved = p;
    moved.status = PostStatus::scheduled;
    moved.scheduledAt = ahead(1h);
    moved.targets[0].status = TargetStatus::queued;
    moved.targets[0].publishedAt.reset();
    Docs::save(tx, moved);
    // This call makes the cache take in rows that are never committed. The checks after the
    // rollback prove that it lets go of them.
    const auto inside = service->rateContext(tx, std::nullopt);
    EXPECT_EQ(inside.plannedOf(a.id).size(), 1u);
    EXPECT_EQ(inside.writesOf(a.id).size(), 1u);
    throw std::runtime_error("abandon");
  }),
               std::runtime_error);
  const auto after = context();
  EXPECT_TRUE(after.plannedOf(a.id).empty());
  EXPECT_EQ(after.writesOf(a.id).size(), 2u);

  // Deleting the post takes its publication along; the write recorded in the counters stays.
  db.write([&](WriteTx& tx) { Docs::remove<Post>(tx, p.id); });
  EXPECT_EQ(context().writesOf(a.id).size(), 1u);
  EXPECT_TRUE(context().writesOf(b.id).empty());
}

// Both handles normalise to "maker" on X, so the writes and planned posts of either connection
// count for both. The Threads account has the same name and gets none of them.
TEST_F(RateContextTest, OneNetworkAccountUnderTwoHandlesCountsAsOne) {
  Account a = addAccount(Network::x, "Maker");
  Account b = addAccount(Network::x, "@@maker");
  Account other = addAccount(Network::threads, "maker");
  service->recordRateEvents(a.id, {{RateEventKind::write, ago(100s)}});
  service->recordRateEvents(b.id, {{RateEventKind::write, ago(50s)}});
  addPost(PostStatus::scheduled, {b}, ahead(1h), TargetStatus::queued);

  EXPECT_TRUE(CoreService::sameAccount(a, b));
  EXPECT_FALSE(CoreService::sameAccount(a, other));
  // One recorded write from each connection makes two, and the planned one comes from b alone.
  // Neither has an app, so nothing is counted as app load.
  const auto in = input(a);
  EXPECT_EQ(in.writes->size(), 2u);
  EXPECT_EQ(in.planned->size(), 1u);
  EXPECT_TRUE(in.appWrites->empty());
  EXPECT_TRUE(input(other).writes->empty());
}

// Instagram and Facebook keys both begin with "meta", so one client id gives both accounts the key
// "meta:abcdef1234".
TEST_F(RateContextTest, AccountsOnOneMetaAppShareItsLoad) {
  Account ig = withDeveloperApp(addAccount(Network::instagram, "shop"), "abcdef1234");
  Account fb = withDeveloperApp(addAccount(Network::facebook, "shoppage"), "abcdef1234");
  Account plain = addAccount(Network::instagram, "plain");
  service->recordRateEvents(fb.id, {{RateEventKind::write, ago(100s)}});
  addPost(PostStatus::scheduled, {fb}, ahead(1h), TargetStatus::queued);
  // The app's reading is stored before the account's, so the order checked below cannot come from
  // the order of storing.
  service->keepQuota(DeveloperAppCounterScope::app, "meta:abcdef1234",
                     {"meta_app_calls", 10, 100, 1, clock.now(), std::nullopt, std::nullopt});
  service->keepQuota(DeveloperAppCounterScope::account, ig.id,
                     {"instagram_posts", 1, 25, 24, clock.now(), std::nullopt, std::nullopt});

  // The Facebook page's write and planned post count against the app, not against the Instagram
  // account. The one key in use is the account's own, so no other app is offered.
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

// Two of the accounts share a client id and must give one entry between them. The TikTok account
// has the same client id under another family and must not appear.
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
  // A label shows the last six characters of the client id, and a shorter id such as "zz" in full.
  EXPECT_EQ(first.label, "X app \u2026aaaaaa");
  EXPECT_EQ(first.appWrites->size(), 1u);
  const auto& second = (*in.otherApps)[1];
  EXPECT_EQ(second.label, "X app \u2026zz");
  EXPECT_TRUE(second.blocks->empty());  // a block ending now is over
}

// Facebook and Threads both fall under Meta, while X and TikTok keep names of their own.
TEST_F(RateContextTest, AppLabelsAndQuotaOrder) {
  EXPECT_EQ(CoreService::appLabel(Network::threads, "0123456789"), "Meta app \u2026456789");
  EXPECT_EQ(CoreService::appLabel(Network::x, "0123456789"), "X app \u2026456789");
  EXPECT_EQ(CoreService::appLabel(Network::tiktok, "abcd"), "TikTok app \u2026abcd");
  EXPECT_EQ(CoreService::rateAppKey(Network::facebook, "c"), "meta:c");
  EXPECT_EQ(CoreService::rateAppKey(Network::x, "c"), "x:c");

  // Kept in reverse name order, so that the order checked below must come from the names.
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
  // The account is changed in memory only, because appKey looks at nothing but the struct it is
  // given.
  a.api = AccountApi{};
  a.api->clientId = "c";
  EXPECT_FALSE(CoreService::appKey(a));  // not enabled
  a.api->enabled = true;
  // An enabled app with an empty client id still gives no key.
  a.api->clientId = "";
  EXPECT_FALSE(CoreService::appKey(a));
}

// Counters that cannot be decoded must not pass for an account without writes, which would let a
// check approve too much. The error travels from the decoder through the cache to the caller.
TEST_F(RateContextTest, UndecodableCountersFailTheContext) {
  Account a = addAccount(Network::x, "a");
  setKvBytes("{}", "rate." + a.id);
  EXPECT_THROW(context(), DecodeError);
}

// ---- The kept history against a full read ----

// The rate context as a full read of the store gives it, step by step: every
// account, the planned writes of scheduled, publishing and failed posts in the
// store's order, each account's recorded writes, then the recent publications
// at least 15 minutes from every time already listed.
struct FullRead {
  // Identifiers only, in the order the store returns them.
  std::vector<std::string> accounts;
  // An account without planned writes has no key here, not an empty list.
  std::map<std::string, std::vector<Planned>> planned;
  // Each stored account has a key even without writes; an account that is gone gets one if a
  // recent publication names it.
  std::map<std::string, std::vector<Timestamp>> writes;
  bool operator==(const FullRead&) const = default;
};

// Planned writes in time order, then by replies: the order the kept loads give.
void sortByTime(std::vector<Planned>& list) {
  // No replies sorts as 0. The two cannot be confused, because fullRead never lists 0: an empty
  // comment list gives no value.
  std::sort(list.begin(), list.end(), [](const Planned& a, const Planned& b) {
    return std::pair(a.at.ms, a.replies.value_or(0)) < std::pair(b.at.ms, b.replies.value_or(0));
  });
}

// Works out the answer with no cache and no shortcuts, so that it can serve as the measure for the
// kept history. `exclude` touches the planned writes alone; the left-out post's publications still
// count.
FullRead fullRead(const ReadTx& tx, Timestamp now, const std::optional<std::string>& exclude) {
  FullRead out;
  const auto& plannedStatuses = RateLimitRules::plannedStatuses();
  for (const Account& a : Docs::fetchAll<Account>(tx)) out.accounts.push_back(a.id);
  for (const Post& p :
       Docs::fetchAll<Post>(tx, {.where = "status IN ('scheduled', 'publishing', 'failed')"})) {
    if (exclude == p.id) continue;
    for (const PostTarget& t : p.targets) {
      if (std::find(plannedStatuses.begin(), plannedStatuses.end(), t.status) ==
          plannedStatuses.end())
        continue;
      std::optional<int64_t> replies;
      if (t.comments && !t.comments->empty()) replies = static_cast<int64_t>(t.comments->size());
      // The retry time wins over the schedule, and without either the write is planned for now.
      // Times in the past move up to now.
      out.planned[t.accountId].push_back(
          {std::max(t.retryAt.value_or(p.scheduledAt.value_or(now)), now), replies});
    }
  }
  // The recorded writes must all be in place before the publications, which are compared with
  // them.
  for (const std::string& id : out.accounts) {
    const auto counters = Docs::getValue<RateCounters>(tx, "rate." + id);
    out.writes[id] = counters ? counters->writes : std::vector<Timestamp>{};
  }
  const Timestamp cutoff = now - 48h;
  // The order of these rows matters: of two publications ten minutes apart, the first one met is
  // listed and the second is dropped. The kept history has to meet them in the same order.
  for (const Post& p : Docs::fetchAll<Post>(
           tx, {.where = "status IN ('published', 'failed', 'publishing') AND updatedAt > ?",
               .arguments = {cutoff.secondsSince1970()}})) {
    for (const PostTarget& t : p.targets) {
      if (!t.publishedAt || *t.publishedAt < cutoff) continue;
      auto& list = out.writes[t.accountId];
      // Looks at publications added earlier in this loop as well as at recorded writes.
      const bool near = std::any_of(list.begin(), list.end(), [&](Timestamp w) {
        return std::llabs(w.ms - t.publishedAt->ms) < 900'000;
      });
      if (!near) list.push_back(*t.publishedAt);
    }
  }
  return out;
}

// Brings a context into the form of a full read so that == can compare them.
FullRead kept(const RateContext& ctx) {
  FullRead out;
  for (const Account& a : ctx.accounts) out.accounts.push_back(a.id);
  if (ctx.planned) {
    for (const auto& [id, load] : *ctx.planned) {
      auto list = ctx.plannedOf(id);
      // Leaving out an account's one planned post empties its load but keeps its key in the shared
      // map; a full read has no key there.
      if (!list.empty()) out.planned[id] = std::move(list);
    }
  }
  out.writes = *ctx.writes;
  return out;
}

// Random creates, edits, publications, failures, deletes, counter changes,
// clock moves, rolled-back transactions and changes the document operations do
// not make; after each, the service's kept history and a full read agree, for
// every post left out in turn.
TEST_F(RateContextTest, TheKeptHistoryGivesTheChecksOfAFullRead) {
  // Fixed seeds make a failing run repeatable. The second round starts on the store the first one
  // left, with two more accounts.
  for (const unsigned seed : {1u, 2u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    // A number from 0 to n - 1.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Tight caps, so that the verdicts warn, block and suggest other times.
    const auto tight = [](Account& a) { a.rateCaps = RateCaps{4, 1000, 600}; };
    // Two networks and no apps, so neither account's history counts towards the other.
    std::vector<Account> accounts{addAccount(Network::x, "a" + std::to_string(seed), tight),
                                  addAccount(Network::threads, "b" + std::to_string(seed), tight)};
    std::vector<std::string> ids;
    // Up to 50 hours either way, a little more than the 48-hour window, so times fall on both
    // sides of its edge.
    const auto someTime = [&] { return clock.now() + std::chrono::minutes(pick(6000) - 3000); };
    const auto randomise = [&](Post& p) {
      p.status = static_cast<PostStatus>(pick(7));
      p.scheduledAt = pick(4) == 0 ? std::nullopt : std::optional<Timestamp>(someTime());
      // An updatedAt unrelated to the publication times exercises both conditions of the window
      // separately.
      p.updatedAt = pick(3) == 0 ? someTime() : clock.now();
      p.targets.clear();
      for (int i = 0, n = 1 + pick(3); i < n; ++i) {
        PostTarget t;
        t.id = Ids::make("tgt");
        // An account that is not stored has no counters, yet its targets still count.
        t.accountId = pick(8) == 0 ? "acc_gone" : accounts[pick(2)].id;
        t.status = static_cast<TargetStatus>(pick(9));
        if (pick(3) == 0) t.retryAt = someTime();
        if (pick(3) == 0) t.publishedAt = someTime();
        if (pick(3) == 0) t.comments = std::vector<std::string>(pick(3), "reply");
        p.targets.push_back(std::move(t));
      }
    };
    // Two times in three it picks a known post to edit. That post may have been deleted or rolled
    // back, in which case a new one is made.
    const auto save = [&](WriteTx& tx) {
      std::optional<Post> found;
      if (!ids.empty() && pick(3) != 0)
        found = Docs::fetch<Post>(tx, ids[pick(static_cast<int>(ids.size()))]);
      Post p;
      if (found) {
        p = std::move(*found);
      } else {
        p.id = Ids::make("post");
        p.createdAt = clock.now();
        ids.push_back(p.id);
      }
      switch (pick(3)) {
        case 0:  // published, as publishing leaves it
          p.status = PostStatus::published;
          p.updatedAt = clock.now();
          for (PostTarget& t : p.targets) {
            t.status = TargetStatus::published;
            // 0 to 29 minutes back, on both sides of the 15-minute limit.
            t.publishedAt = clock.now() - std::chrono::minutes(pick(30));
          }
          // A new post has no targets to publish yet, so it is filled at random instead.
          if (!p.targets.empty()) break;
          [[fallthrough]];
        default:
          randomise(p);
      }
      Docs::save(tx, p);
    };
    // Takes a read transaction, which a write transaction can stand in for, so the same checks run
    // on uncommitted changes.
    const auto check = [&](const ReadTx& tx) {
      // No exclusion, an identifier that was never stored, and up to two that were.
      std::vector<std::optional<std::string>> excludes{std::nullopt, "post_none"};
      for (int i = 0; i < 2 && !ids.empty(); ++i)
        excludes.push_back(ids[pick(static_cast<int>(ids.size()))]);
      for (const auto& exclude : excludes) {
        const RateContext ctx = service->rateContext(tx, exclude);
        const FullRead full = fullRead(tx, clock.now(), exclude);
        // Sorted for the comparison only: `full` keeps the store's order for the verdicts below.
        FullRead byTime = full;
        for (auto& [id, list] : byTime.planned) sortByTime(list);
        ASSERT_EQ(kept(ctx), byTime);
        // The estimator's verdicts on the kept loads are those on the lists
        // of a full read, in the store's order.
        for (const Account& a : accounts) {
          for (const std::optional<Timestamp> at : {std::optional<Timestamp>(), {someTime()}}) {
            const int64_t replies = pick(3);
            const RateLimitRules::PostTarget target =
                service->rateTarget(tx, a, replies, {}, at, ctx);
            ASSERT_FALSE(target.input.planned);
            // Built without the loads, so that the estimator has to work from the lists.
            RateLimitRules::PostTarget rebuilt{target.label, target.input};
            const auto it = full.planned.find(a.id);
            rebuilt.input.planned = it == full.planned.end() ? std::vector<Planned>{} : it->second;
            // An empty list is right here because neither account has an app.
            rebuilt.input.appPlanned = std::vector<Planned>{};
            ASSERT_EQ(RateLimitRules::checkPost({target}), RateLimitRules::checkPost({rebuilt}));
            // The input with the lists written out from the kept loads, too.
            ASSERT_EQ(RateLimitRules::checkTarget(service->rateInput(tx, a, replies, {}, at, ctx)),
                      RateLimitRules::checkTarget(rebuilt.input));
          }
        }
      }
    };

    for (int step = 0; step < 120; ++step) {
      switch (pick(10)) {
        // Identifiers stay in `ids` after a delete, so this may also remove a post that is already
        // gone.
        case 0:
          db.write([&](WriteTx& tx) {
            if (!ids.empty()) Docs::remove<Post>(tx, ids[pick(static_cast<int>(ids.size()))]);
          });
          break;
        case 1:
          service->recordRateEvents(
              accounts[pick(2)].id,
              {{RateEventKind::write, clock.now() - std::chrono::minutes(pick(600))}});
          break;
        case 2:
          // From 60 minutes back to 539 forward: the clock sometimes runs backwards, and then
          // older publications count again.
          clock.advance(std::chrono::minutes(pick(600) - 60));
          break;
        case 3:  // a change the document operations do not make
          db.write([&](WriteTx& tx) {
            // Goes past Docs, so the cache has to notice the change by the table itself.
            tx.execute("DELETE FROM posts WHERE rowid = (SELECT MIN(rowid) FROM posts)");
          });
          break;
        case 4:
          // The check before the throw fills the cache with rows that then roll back; the check
          // after the switch fails if any of them stay.
          EXPECT_THROW(db.write([&](WriteTx& tx) {
            save(tx);
            check(tx);
            throw std::runtime_error("abandon");
          }),
                       std::runtime_error);
          break;
        default:
          db.write([&](WriteTx& tx) {
            // Several posts changed in one transaction reach the cache together.
            for (int n = 1 + pick(3); n > 0; --n) save(tx);
            check(tx);  // inside the transaction that made the changes
          });
      }
      db.read([&](const ReadTx& tx) { check(tx); });
      // A failed ASSERT inside `check` leaves only that lambda, so the test has to stop itself
      // here.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace larkwell
