#include <gtest/gtest.h>

#include "core/service/core_service.h"
#include "core/service/service_test_support.h"
#include "core/store/docs.h"

namespace larkwell {
namespace {

struct AppReadsTest : ::testing::Test, testing::ServiceFixture {};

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

// A library large enough to be decoded in parts: every post comes back in the
// list order with its key, and a document that no longer decodes fails the
// read naming the first such post in that order, whichever part finds it.
TEST_F(AppReadsTest, ALargeReadKeepsTheOrderAndReportsTheFirstBadPost) {
  const Account x = addAccount(Network::x, "maker");
  const Timestamp t0 = clock.now();
  constexpr int kPosts = 20'000;
  std::vector<std::string> ids;
  db.write([&](WriteTx& tx) {
    for (int i = 0; i < kPosts; ++i) {
      Post p;
      p.id = "post_" + std::to_string(i);
      p.text = "Post " + std::to_string(i);
      p.status = PostStatus::scheduled;
      // Stored in an order other than the list's.
      p.scheduledAt = t0 + std::chrono::minutes((i * 7919) % kPosts);
      p.createdAt = t0;
      p.updatedAt = t0;
      Docs::save(tx, p);
    }
  });
  const std::vector<Post> expected = service->postsListAll();
  ASSERT_EQ(expected.size(), size_t(kPosts));
  const PostsRead read = service->postsListAllWithRows();
  ASSERT_EQ(read.posts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(read.posts[i].post, expected[i]) << i;
    if (i > 0) {
      ASSERT_LT(read.posts[i - 1].key, read.posts[i].key) << i;
    }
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
}

}  // namespace
}  // namespace larkwell
