#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "core/service/core_service.h"
#include "core/service/due_posts.h"
#include "core/service/rate_history.h"
#include "core/service/service_test_support.h"
#include "core/store/docs.h"

namespace larkwell {
namespace {

struct AppReadsTest : ::testing::Test, testing::ServiceFixture {
  // The two caches give what caches reading the store afresh give: the posts
  // due at a few times around now, and the history without the post
  // `exclude`.
  void expectAsFreshCaches(DuePostsCache& due, RateHistoryCache& history,
                           const std::string& exclude) {
    DuePostsCache freshDue;
    RateHistoryCache freshHistory;
    db.read([&](const ReadTx& tx) {
      for (const int at : {-50, 0, 30, 150}) {
        const Timestamp now = clock.now() + std::chrono::hours(at);
        EXPECT_EQ(due.candidates(tx, now), freshDue.candidates(tx, now)) << at;
      }
      const auto kept = history.history(tx, clock.now(), exclude);
      const auto fresh = freshHistory.history(tx, clock.now(), exclude);
      ASSERT_EQ(kept.planned->size(), fresh.planned->size());
      for (const auto& [account, load] : *fresh.planned)
        EXPECT_EQ(*kept.planned->at(account), *load) << account;
      EXPECT_EQ(*kept.writes, *fresh.writes);
      EXPECT_EQ(kept.excluded, fresh.excluded);
    });
  }
};

TEST_F(AppReadsTest, EveryPostInTheListOrderWithoutTheWireLimit) {
  const Account x = addAccount(Network::x, "maker");
  const Timestamp t0 = clock.now();
  // 520 timed posts stored latest first, then two untimed ones: the wire
  // method's cut of 500 would lose the 20 latest.
  std::vector<std::string> timed;
  for (int i = 519; i >= 0; --i) {
    clock.advance(std::chrono::seconds(1));
    timed.insert(
        timed.begin(),
        addPost(PostStatus::scheduled, {x}, t0 + std::chrono::hours(i), TargetStatus::queued).id);
  }
  clock.advance(std::chrono::seconds(1));
  const std::string untimedOld = addPost(PostStatus::draft, {x}, std::nullopt, {}).id;
  clock.advance(std::chrono::seconds(1));
  const std::string untimedNew = addPost(PostStatus::draft, {x}, std::nullopt, {}).id;

  std::vector<std::string> ids;
  for (const Post& p : service->postsListAll()) ids.push_back(p.id);
  std::vector<std::string> expected = timed;
  expected.push_back(untimedNew);
  expected.push_back(untimedOld);
  EXPECT_EQ(ids, expected);

  // The wire read keeps its clamp and agrees on the first 500.
  const auto listed = service->postsList({}).items;
  ASSERT_EQ(listed.size(), 500u);
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i].id, expected[i]);
}

// A reader's keeping of a post when only its id and list key matter.
std::unique_ptr<KeptPost> keepId(Post&& post, const PostListKey& key) {
  struct Kept final : KeptPost {
    std::string id;
    std::string_view postId() const override { return id; }
  };
  auto kept = std::make_unique<Kept>();
  kept->id = std::move(post.id);
  kept->key = key;
  return kept;
}

// The i-th of `count` scheduled posts, stored in an order other than the
// list's (their times a minute apart from t0, shuffled).
Post numberedPost(int i, int count, Timestamp t0) {
  Post p;
  p.id = "post_" + std::to_string(i);
  p.text = "Post " + std::to_string(i);
  p.status = PostStatus::scheduled;
  p.scheduledAt = t0 + std::chrono::minutes((i * 7919) % count);
  p.createdAt = t0;
  p.updatedAt = t0;
  return p;
}

// A library large enough to be read in blocks and decoded in parts: every post
// comes back in the list order with its key, and a document that no longer decodes fails the
// read naming the first such post in that order, whichever part finds it.
TEST_F(AppReadsTest, ALargeReadKeepsTheOrderAndReportsTheFirstBadPost) {
  const Account x = addAccount(Network::x, "maker");
  const Timestamp t0 = clock.now();
  constexpr int kPosts = 20'000;
  std::vector<std::string> ids;
  db.write([&](WriteTx& tx) {
    for (int i = 0; i < kPosts; ++i) {
      Docs::save(tx, numberedPost(i, kPosts, t0));
    }
  });
  const std::vector<Post> expected = service->postsListAll();
  ASSERT_EQ(expected.size(), size_t(kPosts));
  const PostsRead read = service->postsListAllWithRows();
  ASSERT_EQ(read.posts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(read.posts[i]->post, expected[i]) << i;
    if (i > 0) {
      ASSERT_LT(read.posts[i - 1]->key, read.posts[i]->key) << i;
    }
  }

  // A reader that keeps only part of each post gets the same posts in the
  // same order, with the same keys.
  struct Kept final : KeptPost {
    std::string id;
    std::string text;
    std::string_view postId() const override { return id; }
  };
  const PostKeeper keep = [](Post&& post, const PostListKey& key) {
    auto k = std::make_unique<Kept>();
    k->key = key;
    k->id = post.id;
    k->text = std::move(post.text);
    return k;
  };
  const KeptPostsRead kept = service->postsListAllKept(keep);
  EXPECT_EQ(kept.version, read.version);
  ASSERT_EQ(kept.posts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& k = static_cast<const Kept&>(*kept.posts[i]);
    ASSERT_EQ(k.id, expected[i].id) << i;
    ASSERT_EQ(k.text, expected[i].text) << i;
    ASSERT_EQ(k.key, read.posts[i]->key) << i;
  }

  // Bad documents near the end and past the middle of the list.
  const std::string early = expected[kPosts / 2 + 17].id;
  const std::string late = expected[kPosts - 3].id;
  db.write([&](WriteTx& tx) {
    for (const std::string& id : {late, early})
      tx.execute(Sql("UPDATE posts SET json = 'not json' WHERE id = ?"), {DbValue(id)});
  });
  try {
    service->postsListAllWithRows();
    FAIL() << "a bad document was read";
  } catch (const CoreError& e) {
    EXPECT_NE(std::string(e.what()).find(early), std::string::npos) << e.what();
  }
  // The same for a reader keeping its own part of each post.
  try {
    service->postsListAllKept(keep);
    FAIL() << "a bad document was read";
  } catch (const CoreError& e) {
    EXPECT_NE(std::string(e.what()).find(early), std::string::npos) << e.what();
  }
}

// The read cuts the table into blocks by rowid, which need not lie close
// together: rows far apart, and rows at both ends of the rowid range, all
// come back once, in the list's order.
TEST_F(AppReadsTest, RowidsFarApartAreReadOnceEach) {
  struct Case {
    std::string name;
    std::function<int64_t(int)> rowid;  // of the i-th post
  };
  constexpr int kPosts = 6'000;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const std::vector<Case> cases = {
      {"two clusters", [](int i) { return i < kPosts / 2 ? i + 1 : int64_t{1} << 40 | i; }},
      {"both ends", [](int i) { return i % 2 == 0 ? -kMax + i : kMax - i; }},
      {"spread thin", [](int i) { return int64_t(i) * 1'000'003 - 3'000'000'000; }},
  };
  const Timestamp t0 = clock.now();
  for (const Case& c : cases) {
    db.write([&](WriteTx& tx) {
      tx.execute("DELETE FROM posts");
      for (int i = 0; i < kPosts; ++i) {
        const Post p = numberedPost(i, kPosts, t0);
        Docs::save(tx, p);
        tx.execute(Sql("UPDATE posts SET rowid = ? WHERE id = ?"),
                   {DbValue(c.rowid(i)), DbValue(p.id)});
      }
    });
    const std::vector<Post> expected = service->postsListAll();
    ASSERT_EQ(expected.size(), size_t(kPosts)) << c.name;
    const PostsRead read = service->postsListAllWithRows();
    ASSERT_EQ(read.posts.size(), expected.size()) << c.name;
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(read.posts[i]->post, expected[i]) << c.name << " " << i;
      if (i > 0) {
        ASSERT_LT(read.posts[i - 1]->key, read.posts[i]->key) << c.name << " " << i;
      }
    }
  }
}

// A file another program has put in write-ahead mode: there a commit from
// outside lands while the read goes on (no shared lock keeps it out), and the
// read still gives the library as it stood when it began, every post of one
// state.
TEST_F(AppReadsTest, AFileInWriteAheadModeIsReadAsOneState) {
  const Timestamp t0 = clock.now();
  constexpr int kPosts = 30'000;  // blocks enough that most are read after the commit
  db.write([&](WriteTx& tx) {
    for (int i = 0; i < kPosts; ++i) Docs::save(tx, numberedPost(i, kPosts, t0));
  });
  const std::vector<Post> before = service->postsListAll();
  Connection outside =
      Connection::open(dir.path() / "store.sqlite", {.foreignKeys = false, .label = "outside"});
  outside.execute("PRAGMA journal_mode = WAL");

  // The first post decoded has every post changed from outside; the others
  // wait for that commit, so the blocks still to come are read after it.
  std::once_flag commit;
  std::atomic<bool> committed = false;
  struct Kept final : KeptPost {
    std::string id;
    std::string text;
    std::string_view postId() const override { return id; }
  };
  const KeptPostsRead read = service->postsListAllKept([&](Post&& post, const PostListKey& key) {
    std::call_once(commit, [&] {
      outside.execute(
          "UPDATE posts SET json = CAST(replace(CAST(json AS TEXT), '\"Post ', "
          "'\"Changed ') AS BLOB)");
      committed = true;
    });
    while (!committed) std::this_thread::yield();
    auto k = std::make_unique<Kept>();
    k->key = key;
    k->id = post.id;
    k->text = std::move(post.text);
    return k;
  });
  ASSERT_TRUE(committed);
  ASSERT_EQ(read.posts.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    const auto& k = static_cast<const Kept&>(*read.posts[i]);
    ASSERT_EQ(k.id, before[i].id) << i;
    ASSERT_EQ(k.text, before[i].text) << i;
  }
  // The change is there for the next read.
  EXPECT_EQ(service->postsListAll().front().text.rfind("Changed ", 0), 0u);
}

// When the system gives the read no thread, neither for its readers nor for
// its merging, the calling thread does the whole of it.
TEST_F(AppReadsTest, AReadGivenNoThreadsIsDoneOnTheCallingThread) {
  const Timestamp t0 = clock.now();
  constexpr int kPosts = 20'000;
  db.write([&](WriteTx& tx) {
    for (int i = 0; i < kPosts; ++i) Docs::save(tx, numberedPost(i, kPosts, t0));
  });
  const std::vector<Post> expected = service->postsListAll();
  PostsArea::TEST_failThreadStarts(true);
  struct Restore {
    ~Restore() { PostsArea::TEST_failThreadStarts(false); }
  } restore;
  const PostsRead read = service->postsListAllWithRows();
  ASSERT_EQ(read.posts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(read.posts[i]->post, expected[i]) << i;
}

// The files of the store a process holds open, by descriptor.
size_t openStoreFiles(const std::filesystem::path& store) {
  size_t open = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(fd.path(), error) == store) ++open;
  }
  return open;
}

// The helpers of a large read each open the store's file for themselves, and
// every such connection is closed by the time the read returns.
TEST_F(AppReadsTest, TheHelpersConnectionsCloseWithTheRead) {
  const Timestamp t0 = clock.now();
  constexpr int kPosts = 20'000;
  db.write([&](WriteTx& tx) {
    for (int i = 0; i < kPosts; ++i) Docs::save(tx, numberedPost(i, kPosts, t0));
  });
  const std::filesystem::path store = std::filesystem::canonical(dir.path() / "store.sqlite");
  const size_t before = openStoreFiles(store);
  std::atomic<size_t> during = 0;
  std::atomic<int> decoded = 0;
  const PostKeeper keep = [&](Post&& post, const PostListKey& key) {
    // Midway, once every helper has long had its connection.
    if (++decoded == kPosts / 2) during = openStoreFiles(store);
    return keepId(std::move(post), key);
  };
  EXPECT_EQ(service->postsListAllKept(keep).posts.size(), size_t(kPosts));
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_GT(during.load(), before);
  }
  EXPECT_EQ(openStoreFiles(store), before);
}

// Saves and removals beside a large read (each save gives the post a new
// row) wait for it or come before it: no post is read twice, and the read
// with the changes named since its version gives the library as a fresh read
// does.
TEST_F(AppReadsTest, SavesDuringALargeReadAreNeitherDoubledNorLost) {
  constexpr int kPosts = 20'000;
  db.write([&](WriteTx& tx) {
    for (int i = 0; i < kPosts; ++i) {
      Post p;
      p.id = "post_" + std::to_string(i);
      p.text = "Post " + std::to_string(i);
      p.status = PostStatus::draft;
      Docs::save(tx, p);
    }
  });
  std::atomic<bool> reading = true;
  std::atomic<int> saves = 0;
  std::thread writer([&] {
    // Early rows saved again land after the blocks still to come; a few are
    // removed. Bounded so the store's journal still names every change.
    for (int i = 0; reading && i < 600; ++i) {
      db.write([&](WriteTx& tx) {
        const std::string id = "post_" + std::to_string((i * 37) % kPosts);
        if (i % 10 == 9) {
          Docs::remove<Post>(tx, id);
        } else if (auto p = Docs::fetch<Post>(tx, id)) {
          p->text += " again";
          Docs::save(tx, *p);
        }
      });
      ++saves;
    }
  });
  PostsRead read = service->postsListAllWithRows();
  reading = false;
  writer.join();

  std::map<std::string, Post> held;
  for (const auto& listed : read.posts)
    EXPECT_TRUE(held.emplace(listed->post.id, listed->post).second) << listed->post.id;
  const std::optional<PostsRead> changed = service->postsChangedSince(read.version, {});
  ASSERT_TRUE(changed.has_value()) << saves.load();
  for (const auto& listed : changed->posts) held.insert_or_assign(listed->post.id, listed->post);
  for (const std::string& id : changed->removed) held.erase(id);
  std::map<std::string, Post> fresh;
  for (const Post& p : service->postsListAll()) fresh.emplace(p.id, p);
  EXPECT_EQ(held, fresh);
}

// A post of every kind the due-post cache and the rate history look at:
// waiting, published long ago and lately, with retries, replies, the
// network's own scheduling and publications on either side of 48 hours.
Post randomLibraryPost(std::mt19937& random, int number, Timestamp now,
                       const std::vector<Account>& accounts) {
  const auto pick = [&](int n) { return static_cast<int>(random() % unsigned(n)); };
  const auto hours = [&](int n) { return now + std::chrono::hours(n); };
  const PostStatus statuses[] = {PostStatus::draft, PostStatus::scheduled, PostStatus::publishing,
                                 PostStatus::failed, PostStatus::published};
  const TargetStatus targetStatuses[] = {TargetStatus::queued, TargetStatus::rateLimited,
                                         TargetStatus::publishing, TargetStatus::published,
                                         TargetStatus::needsYou};
  Post p;
  p.id = "post_" + std::to_string(number);
  p.text = "Post " + std::to_string(number);
  p.status = statuses[pick(5)];
  if (pick(5) != 0) p.scheduledAt = hours(pick(200) - 100);
  p.createdAt = hours(-200);
  p.updatedAt = hours(-pick(96));
  for (size_t t = 0; t < accounts.size(); ++t) {
    if (t > 0 && pick(2) == 0) continue;
    PostTarget target;
    target.id = p.id + "_" + std::to_string(t);
    target.accountId = accounts[t].id;
    target.network = accounts[t].network;
    target.status = targetStatuses[pick(5)];
    target.scheduleMode = pick(4) == 0 ? ScheduleMode::native : ScheduleMode::appHeld;
    if (pick(3) == 0) target.retryAt = hours(pick(20) - 10);
    if (pick(4) == 0) target.comments = std::vector<std::string>(1 + pick(3), "a reply");
    if (target.status == TargetStatus::published) target.publishedAt = hours(-pick(72));
    p.targets.push_back(std::move(target));
  }
  return p;
}

// The first whole read of the posts hands the due-post cache and the rate
// history what they keep, so neither reads every post again; posts saved,
// created and removed while the read runs are all taken in, and both give
// what caches reading afresh give.
TEST_F(AppReadsTest, TheFirstWholeReadFeedsTheCachesWithoutMissingAChange) {
  const std::vector<Account> accounts = {addAccount(Network::x, "a"),
                                         addAccount(Network::threads, "b")};
  constexpr int kPosts = 9'000;  // more than two of the read's blocks
  std::mt19937 random(11);
  db.write([&](WriteTx& tx) {
    for (int i = 0; i < kPosts; ++i)
      Docs::save(tx, randomLibraryPost(random, i, clock.now(), accounts));
  });
  std::atomic<bool> reading = true;
  std::thread writer([&] {
    std::mt19937 changes(5);
    for (int i = 0; reading && i < 300; ++i) {
      db.write([&](WriteTx& tx) {
        const int number = static_cast<int>(changes() % unsigned(kPosts + 100));
        if (i % 7 == 6)
          Docs::remove<Post>(tx, "post_" + std::to_string(number));
        else
          Docs::save(tx, randomLibraryPost(changes, number, clock.now(), accounts));
      });
    }
  });
  const KeptPostsRead read = service->postsListAllKept(keepId);
  reading = false;
  writer.join();
  ASSERT_TRUE(service->waitForBackgroundWork(testing::kPatience));

  // A save after the read, named only by the journal.
  db.write(
      [&](WriteTx& tx) { Docs::save(tx, randomLibraryPost(random, 3, clock.now(), accounts)); });

  DuePostsCache& due = service->duePosts();
  due.refresh(db.queue());
  DuePostsCache freshDue;
  for (const int at : {-50, 0, 30, 150}) {
    const Timestamp now = clock.now() + std::chrono::hours(at);
    db.read([&](const ReadTx& tx) {
      EXPECT_EQ(due.candidates(tx, now), freshDue.candidates(tx, now)) << at;
    });
  }
  EXPECT_EQ(due.postsPublishing(db.queue()), freshDue.postsPublishing(db.queue()));
  EXPECT_EQ(due.wholeReads(), 0u);

  RateHistoryCache& history = service->rateHistory();
  const auto loads = [](const RateHistoryCache::PlannedMap& map) {
    std::map<std::string, RateLimitRules::PlannedLoad> out;
    for (const auto& [id, load] : map) out.emplace(id, *load);
    return out;
  };
  for (const std::string exclude : {"post_1", "post_2", "post_8000"}) {
    db.read([&](const ReadTx& tx) {
      RateHistoryCache freshHistory;
      const auto kept = history.history(tx, clock.now(), exclude);
      const auto fresh = freshHistory.history(tx, clock.now(), exclude);
      EXPECT_EQ(loads(*kept.planned), loads(*fresh.planned));
      EXPECT_EQ(*kept.writes, *fresh.writes);
      EXPECT_EQ(kept.excluded, fresh.excluded);
      EXPECT_EQ(*kept.accounts, *fresh.accounts);
    });
  }
  EXPECT_EQ(history.postsReads(), 0u);
}

// Posts of many targets, whose facts outgrow the room each reader works them
// out in, reach both caches whole, among posts of a few.
TEST_F(AppReadsTest, PostsOfManyTargetsFeedTheCachesWhole) {
  const std::vector<Account> few = {addAccount(Network::x, "a"), addAccount(Network::threads, "b")};
  std::vector<Account> many = few;
  for (int i = 0; i < 200; ++i)
    many.push_back(addAccount(Network::bluesky, "many" + std::to_string(i)));
  std::mt19937 random(31);
  db.write([&](WriteTx& tx) {
    for (int i = 0; i < 5'000; ++i)  // a few of the read's blocks
      Docs::save(tx, randomLibraryPost(random, i, clock.now(), i % 40 == 0 ? many : few));
  });
  service->postsListAllKept(keepId);
  ASSERT_TRUE(service->waitForBackgroundWork(testing::kPatience));

  expectAsFreshCaches(service->duePosts(), service->rateHistory(), "post_80");
  EXPECT_EQ(service->duePosts().wholeReads(), 0u);
  EXPECT_EQ(service->rateHistory().postsReads(), 0u);
}

// The core's start and the application's launch read each have the rate
// history read once between them: a launch read under way feeds it and the
// start reads nothing; a start before any launch read reads it, and the
// launch read then only reads the posts. Either way the history is that of a
// fresh read.
TEST_F(AppReadsTest, TheStartAndTheLaunchReadReadTheHistoryOnceBetweenThem) {
  const std::vector<Account> accounts = {addAccount(Network::x, "a")};
  std::mt19937 random(3);
  db.write([&](WriteTx& tx) {
    for (int i = 0; i < 5'000; ++i)
      Docs::save(tx, randomLibraryPost(random, i, clock.now(), accounts));
  });
  const PostKeeper keep = keepId;
  for (const bool startFirst : {false, true}) {
    auto core = std::make_unique<CoreService>(db, paths, clock, hub, CoreService::Options{});
    if (startFirst) core->seedCachesAtStart();
    EXPECT_EQ(core->postsListAllKept(keep).posts.size(), 5'000u) << startFirst;
    if (!startFirst) core->seedCachesAtStart();
    ASSERT_TRUE(core->waitForBackgroundWork(testing::kPatience));
    RateHistoryCache& history = core->rateHistory();
    EXPECT_EQ(history.postsReads(), startFirst ? 1u : 0u) << startFirst;
    db.read([&](const ReadTx& tx) {
      const auto loads = [](const RateHistoryCache::PlannedMap& map) {
        std::map<std::string, RateLimitRules::PlannedLoad> out;
        for (const auto& [id, load] : map) out.emplace(id, *load);
        return out;
      };
      RateHistoryCache fresh;
      const auto kept = history.history(tx, clock.now());
      const auto read = fresh.history(tx, clock.now());
      EXPECT_FALSE(read.planned->empty());
      EXPECT_EQ(loads(*kept.planned), loads(*read.planned)) << startFirst;
      EXPECT_EQ(*kept.writes, *read.writes) << startFirst;
    });
    EXPECT_EQ(history.postsReads(), startFirst ? 1u : 0u) << startFirst;
  }
}

// The caches take the blocks of the launch read while it runs; a read that
// fails on a post of its last block leaves them nothing of what they took:
// each reads for itself once, and gives what a fresh read gives.
TEST_F(AppReadsTest, ALaunchReadThatFailsLateSeedsNeitherCache) {
  const std::vector<Account> accounts = {addAccount(Network::x, "a"),
                                         addAccount(Network::threads, "b")};
  constexpr int kPosts = 9'000;  // more than two of the read's blocks
  std::mt19937 random(17);
  db.write([&](WriteTx& tx) {
    for (int i = 0; i < kPosts; ++i)
      Docs::save(tx, randomLibraryPost(random, i, clock.now(), accounts));
  });
  // Saved last, so in the last block; a draft, which the caches' own reads
  // never decode.
  const Post bad = addPost(PostStatus::draft, {accounts[0]}, std::nullopt, TargetStatus::queued);
  db.write([&](WriteTx& tx) {
    tx.execute(Sql("UPDATE posts SET json = 'not json' WHERE id = ?"), {DbValue(bad.id)});
  });
  EXPECT_THROW(service->postsListAllKept(keepId), CoreError);
  ASSERT_TRUE(service->waitForBackgroundWork(testing::kPatience));

  DuePostsCache& due = service->duePosts();
  due.refresh(db.queue());
  EXPECT_EQ(due.wholeReads(), 1u);
  RateHistoryCache& history = service->rateHistory();
  expectAsFreshCaches(due, history, "post_7");
  EXPECT_EQ(history.postsReads(), 1u);
}

// The caches take a whole read's facts part by part as its blocks come, in
// whatever order they are decoded: parts taken in reversed order give what
// caches reading afresh give.
TEST_F(AppReadsTest, SeedsTakenInPartsInAnyOrderMatchAFreshRead) {
  const std::vector<Account> accounts = {addAccount(Network::x, "a"),
                                         addAccount(Network::threads, "b")};
  std::mt19937 random(23);
  db.write([&](WriteTx& tx) {
    for (int i = 0; i < 3'000; ++i)
      Docs::save(tx, randomLibraryPost(random, i, clock.now(), accounts));
  });
  const Timestamp cutoff = RateHistoryCache::cutoffAt(clock.now());
  std::vector<std::vector<std::pair<std::string, DuePostsCache::Held>>> dueParts(7);
  RateHistoryCache::FactStrings strings;
  std::vector<std::vector<RateHistoryCache::PostFacts>> rateParts(7);
  uint64_t version = 0;
  db.read([&](const ReadTx& tx) {
    version = tx.tableVersion("posts");
    auto stmt = tx.statement("SELECT rowid, id, status, updatedAt > ?, json FROM posts");
    stmt->bind(1, cutoff.secondsSince1970());
    for (size_t n = 0; stmt->step(); ++n) {
      const int64_t row = stmt->columnInt(0);
      const std::string id(stmt->columnBytes(1));
      const std::string status(stmt->columnBytes(2));
      const Post post = docs_detail::decodeStored<Post>(stmt->columnBytes(4), "posts", id);
      if (DuePostsCache::isWaiting(status))
        if (const auto held = DuePostsCache::heldOf(post, row))
          dueParts[n % 7].emplace_back(id, *held);
      auto facts = RateHistoryCache::factsOf(id, row, status, stmt->columnInt(3) != 0, post, cutoff,
                                             strings);
      if (!facts.empty()) rateParts[n % 7].push_back(std::move(facts));
    }
  });

  DuePostsCache due;
  DuePostsCache::SeedParts dueSeed;
  for (auto part = dueParts.rbegin(); part != dueParts.rend(); ++part) dueSeed.add(*part);
  due.seed(version, std::move(dueSeed));
  RateHistoryCache history;
  RateHistoryCache::SeedParts rateSeed = history.seedParts();
  for (auto part = rateParts.rbegin(); part != rateParts.rend(); ++part) rateSeed.add(*part);
  history.seed(version, cutoff, std::move(rateSeed));

  expectAsFreshCaches(due, history, "post_7");
  EXPECT_EQ(due.wholeReads(), 0u);
  EXPECT_EQ(history.postsReads(), 0u);
}

// A first use of the due-post cache while a whole read is under way waits for
// what the read hands in; when the read fails, it reads for itself.
TEST_F(AppReadsTest, TheDuePostsCacheWaitsForTheWholeReadUnderWay) {
  const Account a = addAccount(Network::x, "a");
  const Post later = addPost(PostStatus::scheduled, {a}, clock.now() + std::chrono::minutes(1),
                             TargetStatus::queued);
  struct Case {
    std::string name;
    bool readFails;
    uint64_t wholeReads;
  };
  for (const Case& c : {Case{"handed in", false, 0}, Case{"the read failed", true, 1}}) {
    DuePostsCache due;
    due.expectSeed();
    std::thread first([&] { due.refresh(db.queue()); });
    if (c.readFails) {
      due.seed(std::nullopt);
    } else {
      DuePostsCache::Seed seed;
      db.read([&](const ReadTx& tx) { seed.version = tx.tableVersion("posts"); });
      int64_t row = 0;
      db.read([&](const ReadTx& tx) {
        auto stmt = tx.statement("SELECT rowid FROM posts WHERE id = ?");
        stmt->bindText(1, later.id);
        ASSERT_TRUE(stmt->step());
        row = stmt->columnInt(0);
      });
      seed.posts.emplace_back(later.id, *DuePostsCache::heldOf(later, row));
      due.seed(std::move(seed));
    }
    first.join();
    EXPECT_EQ(due.wholeReads(), c.wholeReads) << c.name;
    db.read([&](const ReadTx& tx) {
      EXPECT_EQ(due.candidates(tx, clock.now() + std::chrono::minutes(2)),
                std::vector<std::string>{later.id})
          << c.name;
    });
  }
}

// A check that comes while the launch read's facts are on their way to the
// rate history waits for them and judges on what a fresh read gives; when
// they will not come, it reads for itself.
TEST_F(AppReadsTest, TheRateHistoryWaitsForTheFactsOnTheirWay) {
  const std::vector<Account> accounts = {addAccount(Network::x, "a"),
                                         addAccount(Network::threads, "b")};
  std::mt19937 random(29);
  db.write([&](WriteTx& tx) {
    for (int i = 0; i < 2'000; ++i)
      Docs::save(tx, randomLibraryPost(random, i, clock.now(), accounts));
  });
  const Timestamp cutoff = RateHistoryCache::cutoffAt(clock.now());
  struct Case {
    std::string name;
    bool handedIn;
    uint64_t postsReads;
  };
  for (const Case& c : {Case{"handed in", true, 0}, Case{"dropped", false, 1}}) {
    RateHistoryCache history;
    RateHistoryCache::FactStrings strings;
    std::vector<RateHistoryCache::PostFacts> facts;
    uint64_t version = 0;
    db.read([&](const ReadTx& tx) {
      version = tx.tableVersion("posts");
      auto stmt = tx.statement("SELECT rowid, id, status, updatedAt > ?, json FROM posts");
      stmt->bind(1, cutoff.secondsSince1970());
      while (stmt->step()) {
        const std::string id(stmt->columnBytes(1));
        const Post post = docs_detail::decodeStored<Post>(stmt->columnBytes(4), "posts", id);
        auto f = RateHistoryCache::factsOf(id, stmt->columnInt(0), stmt->columnBytes(2),
                                           stmt->columnInt(3) != 0, post, cutoff, strings);
        if (!f.empty()) facts.push_back(std::move(f));
      }
    });
    history.expectSeed();
    std::optional<RateHistoryCache::History> early;
    std::thread check(
        [&] { db.read([&](const ReadTx& tx) { early = history.history(tx, clock.now()); }); });
    if (c.handedIn) {
      RateHistoryCache::SeedParts parts = history.seedParts();
      parts.add(facts);
      history.seed(version, cutoff, std::move(parts));
    } else {
      history.dropSeed();
    }
    check.join();
    ASSERT_TRUE(early.has_value()) << c.name;
    EXPECT_EQ(history.postsReads(), c.postsReads) << c.name;
    RateHistoryCache fresh;
    db.read([&](const ReadTx& tx) {
      const auto read = fresh.history(tx, clock.now());
      ASSERT_EQ(early->planned->size(), read.planned->size()) << c.name;
      for (const auto& [account, load] : *read.planned)
        EXPECT_EQ(*early->planned->at(account), *load) << c.name << " " << account;
      EXPECT_EQ(*early->writes, *read.writes) << c.name;
    });
  }
}

}  // namespace
}  // namespace larkwell
