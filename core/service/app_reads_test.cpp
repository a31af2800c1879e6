#include <gtest/gtest.h>

#include "core/service/core_service.h"
#include "core/service/service_test_support.h"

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

}  // namespace
}  // namespace larkwell
