/*
 * Checks when a post's waiting targets fall due: first as a plain function of one post, then
 * through the service, then for a cache carried across many store changes. The table test builds
 * posts in memory and needs no store. The other tests write through the fixture's store or a
 * second connection and read the answer back, so each expectation rests on the writes and clock
 * advances before it. The last test needs no written expectations, because a newly built cache
 * supplies them.
 */
#include "core/service/due_posts.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

TEST(DuePosts, EarliestDueFollowsTheWaitingTargets) {
  struct Target {
    TargetStatus status;
    ScheduleMode mode;
    std::optional<int64_t> retryAt;
  };
  struct Row {
    std::string name;
    std::optional<int64_t> postTime;
    std::vector<Target> targets;
    std::optional<int64_t> due;  // milliseconds since 1970
  };
  // The smallest int64 means due at any clock time. Zero would not do, since a real time such as
  // -100 lies before it.
  constexpr int64_t kAtOnce = std::numeric_limits<int64_t>::min();
  const auto q = TargetStatus::queued;
  const auto r = TargetStatus::rateLimited;
  const auto app = ScheduleMode::appHeld;
  const auto native = ScheduleMode::native;
  // The native mode makes only a queued target due at once; a rate-limited one waits for its retry
  // time in either mode, so native with -50 gives -50.
  const std::vector<Row> rows = {
      {"no waiting target", 100, {{TargetStatus::published, app, {}}}, std::nullopt},
      {"queued without a time", std::nullopt, {{q, app, {}}}, kAtOnce},
      {"queued at its time", 100, {{q, app, {}}}, 100},
      {"queued at a time before 1970", -100, {{q, app, {}}}, -100},
      {"the network's scheduler takes it early", 100, {{q, native, {}}}, kAtOnce},
      {"rate limited until later", 100, {{r, app, 500}}, 500},
      {"rate limited, the network's scheduler", 100, {{r, native, -50}}, -50},
      {"rate limited without a retry", 100, {{r, app, {}}}, std::nullopt},
      {"earliest of several", 100, {{r, app, 500}, {q, app, {}}}, 100},
  };
  for (const Row& row : rows) {
    Post post = testing::postWith("post_d", {});
    // Set only when the row has a time, so that a missing time reaches earliestDue as absent and
    // not as 1970.
    if (row.postTime) post.scheduledAt = Timestamp{*row.postTime};
    for (const Target& t : row.targets) {
      PostTarget target;
      target.status = t.status;
      target.scheduleMode = t.mode;
      if (t.retryAt) target.retryAt = Timestamp{*t.retryAt};
      post.targets.push_back(target);
    }
    const auto due = earliestDue(post);
    // Comparing optionals keeps "never due" (none) apart from "due at once" (the smallest number).
    EXPECT_EQ(due ? std::optional<int64_t>(due->ms) : std::nullopt, row.due) << row.name;
  }
}

struct DuePostsTest : ::testing::Test, testing::ServiceFixture {
  // Gives one identifier for each due target, in the service's order, so a post with two due
  // targets would appear twice.
  std::vector<std::string> duePosts() {
    std::vector<std::string> out;
    for (const auto& due : service->dueTargets()) out.push_back(due.postId);
    return out;
  }
};

// The due targets are read through the cache of due times: they follow the
// clock while the posts stay as they are, and every change of a post or an
// account, through the service's store or another connection to its file.
TEST_F(DuePostsTest, DueTargetsFollowTheClockAndEveryChange) {
  const Account a = addAccount(Network::x, "a");
  const Post later = addPost(PostStatus::scheduled, {a}, clock.now() + std::chrono::minutes(1),
                             TargetStatus::queued);
  // The post time passed 10 seconds ago, but a rate-limited target counts from its retry time, two
  // minutes ahead, so the first read finds nothing.
  const Post retried = addPost(
      PostStatus::failed, {a}, clock.now() - std::chrono::seconds(10), TargetStatus::rateLimited,
      [&](Post& p) { p.targets[0].retryAt = clock.now() + std::chrono::minutes(2); });
  EXPECT_EQ(duePosts(), std::vector<std::string>{});
  // Lands exactly on the first post's time, which shows that a target is due at that instant and
  // not only after it.
  clock.advance(std::chrono::seconds(60));
  EXPECT_EQ(duePosts(), std::vector<std::string>{later.id});
  clock.advance(std::chrono::seconds(60));
  // The retried post came due second yet stands first: its post time is 70 seconds earlier than
  // the other's.
  EXPECT_EQ(duePosts(), (std::vector<std::string>{retried.id, later.id}));

  Post untimed = testing::postWith("post_other", {});
  untimed.status = PostStatus::scheduled;
  untimed.targets = {later.targets[0]};
  untimed.targets[0].id = "tgt_other";
  {
    // The block closes this second connection before the read. The service takes no part in the
    // write, so its cache has to notice the change from the store.
    DatabaseQueue other(Connection::open(dir.path() / "store.sqlite"));
    other.write([&](WriteTx& tx) { Docs::save(tx, untimed); });
  }
  EXPECT_EQ(duePosts(), (std::vector<std::string>{untimed.id, retried.id, later.id}));

  db.write([&](WriteTx& tx) { Docs::remove<Post>(tx, later.id); });
  EXPECT_EQ(duePosts(), (std::vector<std::string>{untimed.id, retried.id}));

  // No post is written here; both remaining posts drop out because their account changed.
  Account stopped = a;
  stopped.status = AccountStatus::needsYou;
  db.write([&](WriteTx& tx) { Docs::save(tx, stopped); });
  EXPECT_EQ(duePosts(), std::vector<std::string>{});
}

// The cache kept across random saves, removals, several posts saved at once
// and a refused change (after which the store's journal knows nothing) gives
// what a cache reading every waiting post afresh gives, at every step and for
// times before, at and after the posts'.
TEST_F(DuePostsTest, KeptFromTheJournalItAgreesWithAFreshRead) {
  // The fixed seed repeats the same draws on every run, so the step named in a failure can be
  // reached again.
  std::mt19937 random(7);
  const auto pick = [&](int n) { return static_cast<int>(random() % unsigned(n)); };
  const PostStatus statuses[] = {PostStatus::draft, PostStatus::scheduled, PostStatus::publishing,
                                 PostStatus::failed, PostStatus::published};
  const TargetStatus targetStatuses[] = {TargetStatus::queued, TargetStatus::rateLimited,
                                         TargetStatus::publishing, TargetStatus::published,
                                         TargetStatus::needsYou};
  const auto minutes = [&](int n) { return clock.now() + std::chrono::minutes(n); };
  const auto randomPost = [&](int number) {
    Post p = testing::postWith("post_" + std::to_string(number), {});
    p.status = statuses[pick(5)];
    // Three posts in four get a time, from 5 minutes before the clock to 14 minutes after it.
    if (pick(4) != 0) p.scheduledAt = minutes(pick(20) - 5);
    // The count is drawn once, in the initializer; in the condition it would be drawn again on
    // each pass.
    for (int t = 0, n = 1 + pick(2); t < n; ++t) {
      PostTarget target;
      target.id = p.id + "_" + std::to_string(t);
      target.status = targetStatuses[pick(5)];
      target.scheduleMode = pick(3) == 0 ? ScheduleMode::native : ScheduleMode::appHeld;
      // Drawn whatever the status, so some rate-limited targets have no retry time and some other
      // targets carry one.
      if (pick(2) == 0) target.retryAt = minutes(pick(20) - 5);
      p.targets.push_back(target);
    }
    return p;
  };

  DuePostsCache kept;
  for (int step = 0; step < 300; ++step) {
    const int kind = pick(10);
    if (kind < 6) {
      // With only 40 possible numbers, saves often replace an existing post, and removals may name
      // one that is absent.
      db.write([&](WriteTx& tx) { Docs::save(tx, randomPost(pick(40))); });
    } else if (kind < 8) {
      db.write([&](WriteTx& tx) { Docs::remove<Post>(tx, "post_" + std::to_string(pick(40))); });
    } else if (kind < 9) {
      db.write([&](WriteTx& tx) {
        for (int i = 0; i < 3; ++i) Docs::save(tx, randomPost(pick(40)));
      });
    } else {
      EXPECT_THROW(db.write([&](WriteTx& tx) {
        Docs::save(tx, randomPost(pick(40)));
        throw std::runtime_error("refused");
      }),
                   std::runtime_error);
    }
    // Brought up to the store by a refresh, or by the use inside the read.
    if (step % 2 == 0) kept.refresh(db.queue());
    DuePostsCache fresh;
    // Post and retry times lie between -5 and 14 minutes, so -10 falls before them all, 30 after
    // them all, and 0 and 7 among them.
    for (const int at : {-10, 0, 7, 30}) {
      db.read([&](const ReadTx& tx) {
        EXPECT_EQ(kept.candidates(tx, minutes(at)), fresh.candidates(tx, minutes(at)))
            << "step " << step << " at " << at;
      });
    }
    EXPECT_EQ(kept.postsPublishing(db.queue()), fresh.postsPublishing(db.queue())) << step;
  }
}

}  // namespace
}  // namespace larkwell
