/*
 * Exercises the rate preflight against a test store and a clock that moves only when a test
 * advances it. A typical test seeds an account with past writes, builds an unsaved post, takes
 * rateCheck as the expected verdict, then runs enforceRate in a write and compares the note, the
 * post's time and the stamped target verdict. Several tests run the write through
 * searchingOutsideWrite, which may repeat it, so their lambdas rebuild whatever the write changes.
 * The later tests go through postsCheckLimits and appsList, and the last one mixes recording and
 * checking on several threads.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/service/core_service.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

// Expected when a blocked post has no suggested time: the hint must not offer shiftIfLimited,
// since there is nothing to shift to.
constexpr const char* kShortHint =
    "An estimate: the post may hit a rate limit at its time. Pick a later time; "
    "posts.checkLimits shows every limit.";
constexpr const char* kLongHint =
    "An estimate: the post may hit a rate limit at its time. Call again with shiftIfLimited: "
    "true to move it to the suggested time, or pick a later time; posts.checkLimits shows every "
    "limit.";

// Shared setup for the tests below. Times are built relative to the fixture's clock, so a check
// and a later write see the same moment unless a test advances it.
struct RatePreflightTest : ::testing::Test, testing::ServiceFixture {
  Timestamp ago(std::chrono::milliseconds span) { return clock.now() - span; }
  Timestamp ahead(std::chrono::milliseconds span) { return clock.now() + span; }

  // An account with a cap of 10 posts a day and `writes` posts in the last hours.
  // Facebook has no built-in quotas, so the cap alone decides.
  Account capped(const std::string& handle, int writes) {
    Account a = addAccount(Network::facebook, handle, [](Account& a) {
      // The last value is the smallest gap between posts in seconds. Zero keeps spacing out of the
      // verdict, so only the count of 10 matters here.
      a.rateCaps = RateCaps{10, 100, 0};
    });
    std::vector<RateEvent> events;
    // The writes run from oldest to newest: with 10 of them the first is 120 minutes old and the
    // last 30. The first therefore leaves a 24-hour window 22 hours from now, which later tests
    // rely on.
    for (int i = 0; i < writes; ++i) events.push_back({RateEventKind::write, ago(2h - i * 10min)});
    service->recordRateEvents(a.id, events);
    return a;
  }
  // The post is only built in memory and has no scheduledAt, which the preflight treats as posting
  // now. Each call makes fresh ids, so no stored post is mistaken for it.
  Post draft(const std::vector<Account>& accounts) {
    Post p;
    p.id = Ids::make("post");
    p.text = "Hi";
    for (const Account& a : accounts) {
      PostTarget t;
      t.id = Ids::make("tgt");
      t.accountId = a.id;
      t.network = a.network;
      p.targets.push_back(std::move(t));
    }
    return p;
  }
  // Gives the verdict without changing the post, so tests can use it as the expected value before
  // enforceRate and as the comparison after it.
  PostRateCheck check(const Post& post) {
    return db.read([&](const ReadTx& tx) { return service->rateCheck(tx, post); });
  }
};

TEST_F(RatePreflightTest, TheDecisionFollowsTheLevelTheFlagsAndWhoAsks) {
  const Account ok = capped("ok", 0);
  // With this post the count is 9 of 10, which warns. Seven earlier writes would make 8 and still
  // be ok.
  const Account warn = capped("warn", 8);
  const Account full = capped("full", 10);  // blocked, passes again once a post ages out
  const Account paused = capped("paused", 0);
  // The block lasts 192 hours, eight days. The "nothing to move to" rows depend on it outlasting
  // the times the search is willing to suggest.
  service->extendRateBlock(RateLimitScope::account, paused.id, ahead(192h), "Paused");

  enum Outcome { pass, warned, moved, kept, refusedShort, refusedLong };
  struct Row {
    const char* name;
    const Account* account;
    Actor actor;
    bool shift;
    bool allowRisk;
    Outcome outcome;
  };
  // The rows fix the precedence. An ok or warn level passes whatever the flags say. When blocked,
  // shift wins if a time was found; otherwise allowRisk keeps the post, but only for the user.
  // What is left is refused, and the long hint appears only where a suggested time exists.
  const std::vector<Row> rows = {
      {"ok for an agent", &ok, Actor::agent, false, false, pass},
      {"warn for an agent", &warn, Actor::agent, false, false, warned},
      {"warn for the user", &warn, Actor::user, true, true, warned},
      {"move for the user", &full, Actor::user, true, false, moved},
      {"move for an agent", &full, Actor::agent, true, false, moved},
      {"move wins over keep", &full, Actor::user, true, true, moved},
      {"keep for the user", &full, Actor::user, false, true, kept},
      {"no keep for an agent", &full, Actor::agent, false, true, refusedLong},
      {"refuse the user", &full, Actor::user, false, false, refusedLong},
      {"refuse an agent", &full, Actor::agent, false, false, refusedLong},
      {"nothing to move to", &paused, Actor::user, true, false, refusedShort},
      {"nothing to move to, kept", &paused, Actor::user, true, true, kept},
      {"nothing to move to, agent", &paused, Actor::agent, true, true, refusedShort},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Post post = draft({*row.account});
    // Taken before enforceRate, because a move changes scheduledAt and a check made afterwards
    // would describe the new time instead.
    const PostRateCheck before = check(post);
    const std::string message = before.message.value_or("");
    const bool user = row.actor == Actor::user;
    std::optional<std::string> note;
    try {
      note = searchingOutsideWrite([&] {
        return db.write([&](WriteTx& tx) {
          return service->enforceRate(tx, post, user, row.shift, row.allowRisk);
        });
      });
    } catch (const CoreError& e) {
      // Only the two refusal outcomes may throw. A failed ASSERT leaves the whole test, so the
      // rows after it are not run.
      ASSERT_TRUE(row.outcome == refusedShort || row.outcome == refusedLong) << e.message();
      EXPECT_EQ(e.code(), RpcErrorCode::rateCapped);
      EXPECT_EQ(e.message(),
                RateLimitRules::refusalMessage(before.message, before.suggestedTime, user));
      EXPECT_EQ(e.specificHint(), row.outcome == refusedLong ? kLongHint : kShortHint);
      ASSERT_NE(e.rateCheck(), nullptr);
      EXPECT_EQ(*e.rateCheck(), before);
      // A refusal must leave the caller's post untouched: no new time and no stamped verdict.
      EXPECT_FALSE(post.scheduledAt);
      EXPECT_FALSE(post.targets[0].rateCheck);
      // The checks after the switch expect a stamped post, which a refused one is not.
      continue;
    }
    switch (row.outcome) {
      case pass:
        EXPECT_EQ(before.level, RateCheckLevel::ok);
        EXPECT_FALSE(note);
        break;
      case warned:
        EXPECT_EQ(before.level, RateCheckLevel::warn);
        // Comparing the optional with a string also fails when there is no note, so no separate
        // presence check is needed.
        EXPECT_EQ(note, "Rate preflight warning: " + message);
        break;
      case moved:
        ASSERT_TRUE(before.suggestedTime);
        // The post had no time of its own, so the note must say "was now" rather than name a time.
        EXPECT_EQ(post.scheduledAt, before.suggestedTime);
        EXPECT_EQ(note, "Moved to " + RateLimitRules::formatTime(*before.suggestedTime) +
                            " by the rate preflight (was now): " + message);
        break;
      case kept:
        EXPECT_FALSE(post.scheduledAt);
        EXPECT_EQ(note, "Kept despite the rate preflight (the user accepted the risk): " + message);
        break;
      // Reached when a row that expects a refusal came through without an exception.
      default:
        ADD_FAILURE() << "not refused";
    }
    // Every target carries the verdict of the final check.
    ASSERT_TRUE(post.targets[0].rateCheck);
    // check reads the post as enforceRate left it, so for a moved post this is the verdict at the
    // new time, not the blocked one in before.
    EXPECT_EQ(*post.targets[0].rateCheck, check(post).items[0].check);
  }
}

// A refusal leaves the write with the verdict alone: the suggested time is
// searched on the same inputs once the write has rolled back.
TEST_F(RatePreflightTest, ARefusalLeavesTheWriteBeforeItsTimeIsSearched) {
  const Account full = capped("full", 10);
  Post post = draft({full});
  const PostRateCheck before = check(post);
  ASSERT_EQ(before.level, RateCheckLevel::blocked);
  ASSERT_TRUE(before.suggestedTime);
  std::optional<RateRefusal> refusal;
  SearchedRateChecks searched;
  try {
    // The scope makes enforceRate throw RateRefusal instead of the finished error. It sits inside
    // the try block, so it ends as the refusal unwinds, and the second write further down runs
    // without it.
    const SearchedRateChecks::Scope scope(searched);
    db.write([&](WriteTx& tx) { service->enforceRate(tx, post, false, false, false); });
  } catch (const RateRefusal& r) {
    // Copied out of the handler because the checks below use it after the exception object is
    // gone.
    refusal = r;
  }
  ASSERT_TRUE(refusal);
  // Judging the gathered inputs with Search::none gives no suggested time. refusalError then has
  // to find it from the same inputs and arrive at the check taken before the write.
  EXPECT_FALSE(RateArea::judge(refusal->gathered, RateLimitRules::Search::none).suggestedTime);
  const CoreError error = RateArea::refusalError(*refusal);
  ASSERT_NE(error.rateCheck(), nullptr);
  EXPECT_EQ(*error.rateCheck(), before);
  // The post lives outside the transaction, so a rollback would not undo a stamp on it.
  // enforceRate must not have set one before refusing.
  EXPECT_FALSE(post.targets[0].rateCheck);
  // A caller that does not search outside the write gets the error itself.
  try {
    db.write([&](WriteTx& tx) { service->enforceRate(tx, post, false, false, false); });
    ADD_FAILURE() << "not refused";
  } catch (const CoreError& e) {
    EXPECT_EQ(e.message(), error.message());
    ASSERT_NE(e.rateCheck(), nullptr);
    EXPECT_EQ(*e.rateCheck(), before);
  }
}

// A move searches between two runs of the write, and a store that changed
// between them is searched again: the post is moved and stamped by the data
// the write saw.
TEST_F(RatePreflightTest, AMoveIsSearchedBetweenRunsOfTheWriteOnTheDataItWrites) {
  const Account full = capped("full", 10);
  int runs = 0;
  Post post;
  PostRateCheck before;
  const auto note = searchingOutsideWrite([&] {
    // The first run ends in a search. The second finds the store changed by the post added below,
    // so that search no longer applies and another is made. The third run uses it, hence three
    // runs.
    ++runs;
    // Another planned post lands between the first two runs.
    if (runs == 2) addPost(PostStatus::scheduled, {full}, ahead(22h), TargetStatus::queued);
    // Rebuilt on each run so that nothing an earlier attempt set on the post carries over. before
    // is refreshed with it and ends up describing the data of the last run.
    post = draft({full});
    before = check(post);
    return db.write(
        [&](WriteTx& tx) { return service->enforceRate(tx, post, false, true, false); });
  });
  EXPECT_EQ(runs, 3);
  ASSERT_TRUE(note);
  ASSERT_TRUE(before.suggestedTime);
  // before comes from the final run, so the time must take the added post into account. That post
  // sits at 22 hours, just where the oldest write, two hours old, leaves its 24-hour window.
  EXPECT_EQ(post.scheduledAt, before.suggestedTime);
  ASSERT_TRUE(post.targets[0].rateCheck);
  EXPECT_EQ(*post.targets[0].rateCheck, check(post).items[0].check);
  EXPECT_NE(post.targets[0].rateCheck->level, RateCheckLevel::blocked);
}

// The search outside the write and the write read the clock moments apart: a
// window's edge that passes between them leaves the write's own verdict in
// force, never the searched one.
TEST_F(RatePreflightTest, AWindowEdgePassingBetweenSearchAndWriteKeepsTheWritesVerdict) {
  using std::chrono::minutes;
  // Each row gives an account's history and plans, the clock step between search and write, and
  // the level expected on either side of that step.
  struct Row {
    const char* name;
    std::vector<minutes> written;  // recorded writes, before the first run
    std::vector<minutes> planned;  // other scheduled posts, from the first run's time
    minutes step;                  // how far the clock moves before the second run
    RateCheckLevel searched;       // the level at the search
    RateCheckLevel judged;         // the level at the write
    Actor actor;
    bool shift;
    bool allowRisk;
  };
  std::vector<minutes> recent;  // ten writes, the oldest two hours ago
  for (int i = 0; i < 10; ++i) recent.push_back(minutes(-120 + 10 * i));
  // Two of them age out after the step; another post comes within the gap.
  const std::vector<minutes> agingOut = recent;
  // The step is 22 h 15 min. The writes from 120 and 110 minutes ago are then 24 h 15 min and 24 h
  // 5 min old and drop out, while the next, at 23 h 55 min, stays. The planned post at 22 h 45 min
  // is then 30 minutes away, inside the one-hour gap.
  const std::vector<minutes> soonAfter = {minutes(22 * 60 + 45)};
  // Seven earlier writes and a post within the gap; ten more posts wait just
  // past the first run's day and come into the window with the step.
  const std::vector<minutes> seven(recent.begin(), recent.begin() + 7);
  std::vector<minutes> crowd = {minutes(30)};
  // At 24 h 10 min these ten lie outside the first run's day. After a 20-minute step they are 23 h
  // 50 min away and count, which takes the account over its cap of 10.
  for (int i = 0; i < 10; ++i) crowd.push_back(minutes(24 * 60 + 10));
  // The rows cover both directions, a verdict that eases and one that hardens, so neither a stale
  // block nor a stale warning can slip through.
  const std::vector<Row> rows = {
      {"blocked at the search, a warning at the write, moved", agingOut, soonAfter,
       minutes(22 * 60 + 15), RateCheckLevel::blocked, RateCheckLevel::warn, Actor::agent, true,
       false},
      {"blocked at the search, a warning at the write, kept by the user", agingOut, soonAfter,
       minutes(22 * 60 + 15), RateCheckLevel::blocked, RateCheckLevel::warn, Actor::user, false,
       true},
      {"a warning at the search, blocked at the write, moved", seven, crowd, minutes(20),
       RateCheckLevel::warn, RateCheckLevel::blocked, Actor::agent, true, false},
  };
  int accounts = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Ten posts a day, an hour apart.
    const Account a =
        addAccount(Network::facebook, "edge" + std::to_string(++accounts), [](Account& a) {
          // Unlike capped, this sets a gap of 3600 seconds, so a neighbouring post can raise a
          // warning even while the daily count still has room.
          a.rateCaps = RateCaps{10, 100, 3600};
        });
    std::vector<RateEvent> events;
    // The offsets are negative, so ahead gives times in the past here.
    for (const minutes at : row.written) events.push_back({RateEventKind::write, ahead(at)});
    service->recordRateEvents(a.id, events);
    for (const minutes at : row.planned)
      addPost(PostStatus::scheduled, {a}, ahead(at), TargetStatus::queued);
    const Post post = draft({a});
    ASSERT_EQ(check(post).level, row.searched);

    int runs = 0;
    Post saved;
    PostRateCheck atWrite;
    const auto note = searchingOutsideWrite([&] {
      // The clock moves only between the first and second run. atWrite is taken straight after the
      // step, so it sees the same time as the write in that run and in later ones.
      if (++runs == 2) {
        clock.advance(row.step);
        atWrite = check(post);
      }
      // Each run starts from the untouched draft; a time or verdict set by an abandoned run must
      // not reach the next.
      saved = post;
      return db.write([&](WriteTx& tx) {
        return service->enforceRate(tx, saved, row.actor == Actor::user, row.shift, row.allowRisk);
      });
    });
    // If the first run had settled the matter, the clock would not have moved and the row would
    // prove nothing. More than two runs are allowed, as the write may ask for another search.
    ASSERT_GE(runs, 2);
    ASSERT_EQ(atWrite.level, row.judged);
    const std::string message = atWrite.message.value_or("");
    if (row.judged == RateCheckLevel::blocked) {
      ASSERT_TRUE(atWrite.suggestedTime);
      EXPECT_EQ(saved.scheduledAt, atWrite.suggestedTime);
      EXPECT_EQ(note, "Moved to " + RateLimitRules::formatTime(*atWrite.suggestedTime) +
                          " by the rate preflight (was now): " + message);
    } else {
      // The search saw a block and may have found a time, but at the write the level is only a
      // warning. The post stays where it was, even with shift set, and the note speaks of a
      // warning rather than an accepted risk.
      EXPECT_FALSE(saved.scheduledAt);
      EXPECT_EQ(note, "Rate preflight warning: " + message);
    }
    // Stamped with the check of what was saved, at the write's time.
    ASSERT_TRUE(saved.targets[0].rateCheck);
    EXPECT_EQ(*saved.targets[0].rateCheck, check(saved).items[0].check);
  }
}

TEST_F(RatePreflightTest, AMovedPostIsCheckedAtItsNewTime) {
  const Account full = capped("full", 10);
  Post post = draft({full});
  post.scheduledAt = ahead(1min);
  const PostRateCheck before = check(post);
  // This write runs without searchingOutsideWrite, so the new time has to be found within the call
  // itself.
  const auto note =
      db.write([&](WriteTx& tx) { return service->enforceRate(tx, post, false, true, false); });
  ASSERT_TRUE(note);
  EXPECT_NE(note->find("(was " + RateLimitRules::formatTime(ahead(1min)) + ")"), std::string::npos);
  // The stamped verdict carries the time it was made for. Had the post been judged only at its old
  // time, one minute ahead, this would differ.
  EXPECT_EQ(post.targets[0].rateCheck->at, *before.suggestedTime);
  EXPECT_NE(post.targets[0].rateCheck->level, RateCheckLevel::blocked);
}

TEST_F(RatePreflightTest, TargetsOfRemovedAccountsAreLeftOut) {
  const Account gone = capped("gone", 0);
  Post post = draft({gone});
  db.write([&](WriteTx& tx) { Docs::remove<Account>(tx, gone.id); });
  post.scheduledAt = ago(1h);
  // A leftover verdict is planted so that the last line of the test can show enforceRate clears it
  // when the account no longer exists.
  post.targets[0].rateCheck = TargetRateCheck{};
  const PostRateCheck c = check(post);
  EXPECT_EQ(c.level, RateCheckLevel::ok);
  EXPECT_TRUE(c.items.empty());
  // The post's own time is an hour ago, so the check falls back to the present.
  EXPECT_EQ(c.at, clock.now());  // the later of its time and now
  const auto note =
      db.write([&](WriteTx& tx) { return service->enforceRate(tx, post, true, false, false); });
  EXPECT_FALSE(note);
  EXPECT_FALSE(post.targets[0].rateCheck);
}

TEST_F(RatePreflightTest, TheCheckCountsMediaThatExistAndPlannedWritesOfOtherPosts) {
  const Account warn = capped("warn", 7);  // 8 of 10 with this post: ok
  Post post = draft({warn});
  EXPECT_EQ(check(post).level, RateCheckLevel::ok);
  // Another planned post on the account tips it into a warning, unless it is this post.
  const Post other = addPost(PostStatus::scheduled, {warn}, ahead(1min), TargetStatus::queued);
  EXPECT_EQ(check(post).level, RateCheckLevel::warn);
  // With the same id the stored post counts as an earlier copy of this one. It is not added on top
  // of itself, and the count falls back to 8.
  post.id = other.id;
  EXPECT_EQ(check(post).level, RateCheckLevel::ok);

  const MediaItem video = addMedia(MediaKind::video);
  // An unknown account and a missing media id are passed on purpose. This call skips them without
  // failing, whereas postsCheckLimits rejects both.
  const auto c = db.read([&](const ReadTx& tx) {
    return service->rateCheck(tx, std::nullopt, {{"t1", warn.id, 2}, {std::nullopt, "acc_gone", 0}},
                              {video.id, "med_missing"}, ahead(1h), std::nullopt);
  });
  ASSERT_EQ(c.items.size(), 1u);
  EXPECT_EQ(c.items[0].targetId, "t1");
  EXPECT_EQ(c.items[0].handle, "warn");
  EXPECT_EQ(c.items[0].network, Network::facebook);
  EXPECT_EQ(c.at, ahead(1h));
}

TEST_F(RatePreflightTest, TwoTargetsOnOneAccountShareItsFirstVerdict) {
  const Account a = capped("a", 0);
  Post post = draft({a, a});
  // The draft names the same account twice, yet both targets must end up with an equal verdict.
  db.write([&](WriteTx& tx) { service->enforceRate(tx, post, true, false, false); });
  ASSERT_TRUE(post.targets[1].rateCheck);
  EXPECT_EQ(post.targets[0].rateCheck, post.targets[1].rateCheck);
}

// ---- posts.checkLimits ----

TEST_F(RatePreflightTest, CheckLimitsNeedsAPostOrTargets) {
  try {
    // With neither postId nor targets the call is an error, while an empty list of targets, tried
    // below, is a valid draft with nothing to check.
    service->postsCheckLimits({}, Actor::agent);
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.code(), RpcErrorCode::invalidParams);
    EXPECT_EQ(e.message(), "Name a post (postId) or the draft's targets.");
    EXPECT_FALSE(e.specificHint());
  }
  PostsCheckLimitsParams none;
  none.targets = std::vector<TargetInput>{};
  const PostRateCheck empty = service->postsCheckLimits(none, Actor::agent);
  EXPECT_EQ(empty.level, RateCheckLevel::ok);
  EXPECT_TRUE(empty.items.empty());
}

TEST_F(RatePreflightTest, CheckLimitsOfAMissingPostFailsBeforeAnyRefresh) {
  // The account qualifies for a limits refresh, so a refresh started before the post lookup would
  // show in the call count below.
  withDeveloperApp(addAccount(Network::threads, "t"), "c");
  PostsCheckLimitsParams params;
  params.postId = "post_missing";
  try {
    service->postsCheckLimits(params, Actor::user);
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.code(), RpcErrorCode::notFound);
    EXPECT_EQ(e.message(), "Post post_missing was not found.");
  }
  // The refresh runs in the background, so the count means something only once that work has
  // finished.
  EXPECT_TRUE(service->waitForBackgroundWork(std::chrono::seconds(20)));
  EXPECT_EQ(engine->calls("apiLimits"), 0);
}

TEST_F(RatePreflightTest, CheckLimitsOfADraftValidatesItsTargetsAndMedia) {
  const Account a = capped("a", 0);
  PostsCheckLimitsParams params;
  // One of the replies is blank, and the draft must still be accepted.
  params.targets = std::vector<TargetInput>{
      {a.id, std::nullopt, std::vector<std::string>{" ", "reply"}, std::nullopt}};
  params.scheduledAt = ahead(1h);
  params.at = ahead(2h);
  const PostRateCheck c = service->postsCheckLimits(params, Actor::agent);
  ASSERT_EQ(c.items.size(), 1u);
  EXPECT_FALSE(c.items[0].targetId);
  EXPECT_EQ(c.at, ahead(2h));  // `at` wins over scheduledAt

  struct Row {
    const char* name;
    std::vector<TargetInput> targets;
    std::vector<std::string> media;
    RpcErrorCode code;
    std::string message;
  };
  // One reply more than the 25 allowed.
  TargetInput many{a.id, std::nullopt, std::vector<std::string>(26, "r"), std::nullopt};
  TargetInput cover{a.id, std::nullopt, std::nullopt, TargetOptions{}};
  // The cover is named only in the target's options, so this row shows that ids given there are
  // looked up as well as those in mediaIds.
  cover.options->coverMediaId = "med_gone";
  // The last row passes 11 ids that name no stored item and expects the limit message, so the
  // count has to be tested before the items are looked up.
  const std::vector<Row> rows = {
      {"unknown account",
       {{"acc_gone", {}, {}, {}}},
       {},
       RpcErrorCode::notFound,
       "Account acc_gone was not found."},
      {"listed twice",
       {{a.id, {}, {}, {}}, {a.id, {}, {}, {}}},
       {},
       RpcErrorCode::invalidParams,
       "Account " + a.id + " is listed twice."},
      {"too many replies",
       {many},
       {},
       RpcErrorCode::invalidParams,
       "At most 25 replies or first comments per account."},
      {"missing cover", {cover}, {}, RpcErrorCode::notFound, "Media item med_gone was not found."},
      {"missing media",
       {{a.id, {}, {}, {}}},
       {"med_gone"},
       RpcErrorCode::notFound,
       "Media item med_gone was not found."},
      {"too much media",
       {{a.id, {}, {}, {}}},
       std::vector<std::string>(11, "m"),
       RpcErrorCode::invalidParams,
       "At most 10 media items."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PostsCheckLimitsParams p;
    p.targets = row.targets;
    // An empty list leaves mediaIds unset, so those rows do not depend on how an empty list is
    // handled.
    if (!row.media.empty()) p.mediaIds = row.media;
    try {
      service->postsCheckLimits(p, Actor::agent);
      ADD_FAILURE();
    } catch (const CoreError& e) {
      EXPECT_EQ(e.code(), row.code);
      EXPECT_EQ(e.message(), row.message);
    }
  }
}

TEST_F(RatePreflightTest, CheckLimitsOfAStoredPostRefreshesItsAccountsLimits) {
  const Account threads = withDeveloperApp(addAccount(Network::threads, "t"), "c");
  const Post post = addPost(PostStatus::draft, {threads}, ahead(1h), TargetStatus::pending);
  PostsCheckLimitsParams params;
  params.postId = post.id;
  const PostRateCheck c = service->postsCheckLimits(params, Actor::user);
  ASSERT_EQ(c.items.size(), 1u);
  EXPECT_EQ(c.items[0].targetId, post.targets[0].id);
  EXPECT_EQ(c.at, ahead(1h));
  EXPECT_TRUE(service->waitForBackgroundWork(std::chrono::seconds(20)));
  // A single account gives a single request. The mark read on the next line is what holds back
  // another request for half an hour.
  EXPECT_EQ(engine->calls("apiLimits"), 1);
  EXPECT_TRUE(kv<LimitsRead>("limits.at." + threads.id));
}

// ---- apps.list ----

TEST_F(RatePreflightTest, AppsListGroupsAccountsByDeveloperApp) {
  EXPECT_TRUE(service->appsList().items.empty());
  // Four networks share one client id. Instagram and Threads fall under one meta: key, while
  // TikTok and X each get their own, so three groups are expected.
  const Account ig = withDeveloperApp(addAccount(Network::instagram, "ig"), "client-123456");
  const Account th = withDeveloperApp(addAccount(Network::threads, "th"), "client-123456");
  const Account x = withDeveloperApp(addAccount(Network::x, "x"), "client-123456");
  const Account tt = withDeveloperApp(addAccount(Network::tiktok, "tt"), "client-123456");
  // Has no developer app, so it must not appear in a group.
  addAccount(Network::instagram, "plain");

  // One write is exactly 24 hours old and the other a second younger. The cutoff is strict, so
  // only the younger one counts and posts24h is 1.
  service->recordRateEvents(
      ig.id, {{RateEventKind::write, ago(24h)}, {RateEventKind::write, ago(24h - 1s)}});
  // Of the two planned posts only the one 23 hours ahead falls within the next day, which makes
  // planned24h 1.
  addPost(PostStatus::scheduled, {th}, ahead(23h), TargetStatus::queued);
  addPost(PostStatus::scheduled, {th}, ahead(25h), TargetStatus::queued);
  service->keepQuota(DeveloperAppCounterScope::account, th.id,
                     {"threads_posts", 1, 250, 24, clock.now(), {}, {}});
  service->keepQuota(DeveloperAppCounterScope::app, "meta:client-123456",
                     {"meta_app_calls", 5, 100, 1, clock.now(), {}, {}});
  service->extendRateBlock(RateLimitScope::account, th.id, ahead(1h), "account");
  // Belongs to an account outside the group. This block and the ended one below must both be
  // missing from the result, which leaves two of the four.
  service->extendRateBlock(RateLimitScope::account, "acc_other", ahead(1h), "other");
  service->extendRateBlock(RateLimitScope::network, "instagram", ahead(1h), "network");
  service->extendRateBlock(RateLimitScope::app, "meta:client-123456", ago(1s), "ended");

  const auto items = service->appsList().items;
  ASSERT_EQ(items.size(), 3u);  // meta:, tiktok:, x:
  const auto& meta = items[0];
  EXPECT_EQ(meta.network, Network::instagram);
  // The label shows an ellipsis and the last six characters of the client id, not the whole id.
  EXPECT_EQ(meta.app, "Meta app \u2026123456");
  ASSERT_EQ(meta.accounts.size(), 2u);
  EXPECT_EQ(meta.posts24h, 1);
  EXPECT_EQ(meta.planned24h, 1);
  ASSERT_EQ(meta.counters.size(), 2u);
  EXPECT_EQ(meta.counters[0].scope, DeveloperAppCounterScope::app);
  EXPECT_FALSE(meta.counters[0].accountId);
  EXPECT_EQ(meta.counters[1].accountId, th.id);
  ASSERT_EQ(meta.blocks.size(), 2u);
  EXPECT_EQ(meta.blocks[0].reason, "account");
  EXPECT_EQ(meta.blocks[0].accountId, th.id);
  EXPECT_EQ(meta.blocks[1].scope, DeveloperAppBlockScope::network);
  EXPECT_EQ(items[1].network, Network::tiktok);
  EXPECT_EQ(items[1].accounts[0].accountId, tt.id);
  EXPECT_EQ(items[2].accounts[0].accountId, x.id);

  // Stores a list where a map is expected. appsList must report the broken entry rather than show
  // the app without its counters.
  setKvBytes("[1]", "quota.account." + th.id);
  try {
    service->appsList();
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.code(), RpcErrorCode::internalError);
  }
}

// ---- Many callers at once ----

TEST_F(RatePreflightTest, ConcurrentRecordingAndChecksKeepEveryEvent) {
  std::vector<Account> accounts{capped("a", 0), capped("b", 0), capped("c", 0)};
  constexpr int kRecorders = 6;
  constexpr int kEventsEach = 20;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int r = 0; r < kRecorders; ++r) {
    threads.emplace_back([&, r] {
      for (int i = 0; i < kEventsEach; ++i) {
        // Recorders start on different accounts and rotate, so several of them append to the same
        // entry at once. Each account ends with 40 of the 120 writes.
        const Account& a = accounts[(r + i) % accounts.size()];
        // Distinct times, so every event can be found again.
        service->recordRateEvents(a.id, {{RateEventKind::write, ago(1h) + r * 1s + i * 1ms},
                                         {RateEventKind::read, ago(1min) + r * 1s + i * 1ms}});
      }
    });
  }
  for (int c = 0; c < 4; ++c) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        try {
          Post post = draft(accounts);
          // With the user asking and both flags set, a blocked post is either moved or kept. A
          // refusal is thus ruled out, and an exception counted here is a real failure.
          db.write([&](WriteTx& tx) { service->enforceRate(tx, post, true, true, true); });
          PostsCheckLimitsParams params;
          params.targets = std::vector<TargetInput>{{accounts[0].id, {}, {}, {}}};
          service->postsCheckLimits(params, Actor::agent);
          service->appsList();
        } catch (...) {
          // Caught and counted because an exception that leaves a thread's function ends the whole
          // program.
          ++failures;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);

  size_t writes = 0;
  for (const Account& a : accounts) {
    const auto stored = kv<RateCounters>("rate." + a.id);
    ASSERT_TRUE(stored);
    // Each call adds one write and one read in a single transaction, so unequal counts would mean
    // that a call was stored only in part.
    EXPECT_EQ(stored->writes.size(), stored->reads.size());
    writes += stored->writes.size();
    // The cached history agrees with the store.
    const auto ctx = db.read([&](const ReadTx& tx) { return service->rateContext(tx, {}); });
    EXPECT_EQ(ctx.writesOf(a.id), stored->writes);
  }
  // recordRateEvents swallows its own errors, so a lost event shows only in this total of 6 times
  // 20.
  EXPECT_EQ(writes, size_t{kRecorders * kEventsEach});
}

}  // namespace
}  // namespace larkwell
