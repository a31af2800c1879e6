/*
 * Pins the JSON form of one refreshed post and of the whole refresh result. The test goes from a
 * bare post to a scored one, then from an empty result to one holding a post and a swipe. It ends
 * by damaging that last JSON to check the path given in the decode error.
 */
#include "core/contract/research_refresh.h"

#include <gtest/gtest.h>

#include <string>

#include "core/contract/contract_test_support.h"

namespace larkwell {
namespace {

using namespace testing;

// RemotePost and PostMetrics are built field by field: their optional members
// carry no default initialisers, which designated initialisers need.
RemotePost remotePost(std::string remoteId, std::string text) {
  // Metrics stay unset here, so a bare post has no metrics key; the scored case assigns them
  // afterwards.
  RemotePost p;
  p.remoteId = std::move(remoteId);
  p.text = std::move(text);
  return p;
}

SwipeItem savedSwipe() {
  return SwipeItem{.id = "swp_1",
                   .network = Network::x,
                   .handle = "h",
                   .text = "t",
                   .format = PostFormat::text,
                   .metrics = metrics(100, 5),
                   .capturedAt = at("2026-02-01T09:00:00Z"),
                   .tags = {"outlier"},
                   .savedBy = Actor::system};
}

TEST(ResearchContractRefresh, ResearchPostAndResult) {
  const ResearchPost bare{.post = remotePost("1", "hi")};
  expectGolden(bare, R"({"post":{"remoteId":"1","text":"hi"}})");
  auto scored = remotePost("1", "hi");
  // The helper takes views first and likes second: metrics(5, 9) is written as likes 9 and views
  // 5.
  scored.metrics = metrics(5, 9);
  expectGolden(ResearchPost{.post = scored, .outlierScore = 4.5, .savedSwipeId = "swp_1"},
               R"({"outlierScore":4.5,"post":{"metrics":{"likes":9,"views":5},"remoteId":"1",)"
               R"("text":"hi"},"savedSwipeId":"swp_1"})");

  const TrackedAccount account{.id = "trk_1",
                               .network = Network::x,
                               .handle = "h",
                               .role = TrackedAccountRole::own,
                               .baselineMetric = BaselineMetric::likes,
                               .addedBy = Actor::user,
                               .createdAt = at("2026-01-01T00:00:00Z")};
  const ResearchAccountsRefreshResult empty{.account = account, .postsRead = 0};
  const auto json = JSONCoding::toJson(empty);
  EXPECT_EQ(json.at("postsRead"), 0);
  // Unlike an absent optional, an empty list keeps its key, so a reader can index posts without a
  // presence check.
  EXPECT_EQ(json.at("posts"), Json::array());
  EXPECT_EQ(json.at("saved"), Json::array());
  EXPECT_EQ(JSONCoding::fromJson<ResearchAccountsRefreshResult>(json), empty);

  const ResearchAccountsRefreshResult full{
      .account = account, .postsRead = 1, .posts = {bare}, .saved = {savedSwipe()}};
  EXPECT_EQ(JSONCoding::decode<ResearchAccountsRefreshResult>(JSONCoding::encode(full)), full);
  auto broken = JSONCoding::toJson(full);
  // The key goes missing inside a list element, so the expected path must carry the index,
  // posts.[0], before the nested names.
  broken["posts"][0]["post"].erase("remoteId");
  expectFailure<ResearchAccountsRefreshResult>(
      JSONCoding::dump(broken), DecodeErrorKind::keyNotFound, "posts.[0].post.remoteId");
}

}  // namespace
}  // namespace larkwell
