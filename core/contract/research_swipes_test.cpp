/*
 * Pins how swipes and the swipe parameters read from and write to JSON. A minimal swipe is the
 * base for the golden texts and for the decoding failures, where one JSON object is damaged in a
 * different way at each step. The parameter test then separates absent, null and empty values,
 * which matters most for updates.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/contract/contract_test_support.h"
#include "core/contract/research_swipes.h"

namespace larkwell {
namespace {

using namespace testing;

// The smallest swipe used here: its optionals are absent, while metrics and tags are empty yet
// still written, as {} and [].
SwipeItem minimalSwipe() {
  return SwipeItem{.id = "swp_1",
                   .network = Network::x,
                   .handle = "maker",
                   .text = "I shipped in 30 days",
                   .format = PostFormat::text,
                   .metrics = {},
                   .capturedAt = at("2026-02-01T09:00:00Z"),
                   .tags = {},
                   .savedBy = Actor::agent};
}

TEST(ResearchContractSwipes, SwipeItemGolden) {
  const auto minimal = minimalSwipe();

  auto full = minimal;
  // Only id, handle, text and capturedAt keep their minimal values. The optionals are all set, so
  // the second golden text holds every key of the record.
  full.network = Network::instagram;
  full.trackedAccountId = "trk_1";
  full.url = "https://www.instagram.com/p/abc/";
  full.format = PostFormat::carousel;
  full.metrics =
      PostMetrics{.views = 90000, .likes = 4100, .replies = 88, .reposts = 12, .saves = 640};
  full.outlierScore = 7.5;
  full.postedAt = at("2026-01-30T18:00:00.000Z");
  full.tags = {"outlier", "launch"};
  full.note = "carousel of screenshots";
  full.hookText = "I shipped";
  full.thumbnailMediaId = "med_1";
  full.savedBy = Actor::user;
  expectWireForms(
      minimal,
      R"({"capturedAt":"2026-02-01T09:00:00.000Z","format":"text","handle":"maker",)"
      R"("id":"swp_1","metrics":{},"network":"x","savedBy":"agent","tags":[],)"
      R"("text":"I shipped in 30 days"})",
      full,
      R"({"capturedAt":"2026-02-01T09:00:00.000Z","format":"carousel","handle":"maker",)"
      R"("hookText":"I shipped","id":"swp_1","metrics":{"likes":4100,"replies":88,"reposts":12,)"
      R"("saves":640,"views":90000},"network":"instagram","note":"carousel of screenshots",)"
      R"("outlierScore":7.5,"postedAt":"2026-01-30T18:00:00.000Z","savedBy":"user",)"
      R"("tags":["outlier","launch"],"text":"I shipped in 30 days",)"
      R"("thumbnailMediaId":"med_1","trackedAccountId":"trk_1",)"
      R"("url":"https://www.instagram.com/p/abc/"})");

  auto reordered = full;
  // Tag order is part of a swipe's value: the same two tags the other way round make it unequal.
  reordered.tags = {"launch", "outlier"};
  EXPECT_NE(reordered, full);
}

TEST(ResearchContractSwipes, SwipeItemDecoding) {
  // This object is reused throughout the test, so each fault must be replaced or repaired before
  // the next is made; otherwise the earlier one could be reported instead.
  auto json = JSONCoding::toJson(minimalSwipe());
  json.erase("tags");
  expectFailure<SwipeItem>(JSONCoding::dump(json), DecodeErrorKind::keyNotFound, "tags");
  json["tags"] = "outlier";
  expectFailure<SwipeItem>(JSONCoding::dump(json), DecodeErrorKind::typeMismatch, "tags");
  json["tags"] = Json::array();
  // A string is the right JSON type here but names no PostFormat case, so the error is
  // dataCorrupted and not typeMismatch.
  json["format"] = "reel";
  expectFailure<SwipeItem>(JSONCoding::dump(json), DecodeErrorKind::dataCorrupted, "format");
  json["format"] = "video";
  // 2.5 is a number but not a whole one, which also counts as dataCorrupted; the path reaches into
  // the nested record.
  json["metrics"] = {{"likes", 2.5}};
  expectFailure<SwipeItem>(JSONCoding::dump(json), DecodeErrorKind::dataCorrupted, "metrics.likes");
  // The metrics object is required even though each count inside it may be left out: {} decodes, a
  // missing key does not.
  json.erase("metrics");
  expectFailure<SwipeItem>(JSONCoding::dump(json), DecodeErrorKind::keyNotFound, "metrics");
}

TEST(ResearchContractSwipes, Parameters) {
  EXPECT_EQ(JSONCoding::decode<ResearchSwipesListParams>("{}"), ResearchSwipesListParams{});
  // minOutlier is a double, yet a whole value such as 3 is expected as 3 and not 3.0.
  expectGolden(ResearchSwipesListParams{.network = Network::threads,
                                        .trackedAccountId = "trk_1",
                                        .format = PostFormat::image,
                                        .minOutlier = 3,
                                        .tag = "outlier",
                                        .limit = 20},
               R"({"format":"image","limit":20,"minOutlier":3,"network":"threads",)"
               R"("tag":"outlier","trackedAccountId":"trk_1"})");
  expectFailure<ResearchSwipesListParams>(R"({"limit":"20"})", DecodeErrorKind::typeMismatch,
                                          "limit");

  // Kept without braces so that each case below can add the metrics key or leave it out.
  const std::string save = R"("network":"x","handle":"h","text":"t","format":"thread")";
  const auto noTags =
      JSONCoding::decode<ResearchSwipesSaveParams>("{" + save + R"(,"metrics":{}})");
  EXPECT_FALSE(noTags.tags.has_value());
  EXPECT_EQ(noTags.metrics, PostMetrics{});
  expectFailure<ResearchSwipesSaveParams>("{" + save + "}", DecodeErrorKind::keyNotFound,
                                          "metrics");
  // Both a present zero and a single tag must survive: metrics(10, 0) still writes likes as 0. In
  // the tags value the outer braces build the optional and the inner ones the list.
  expectGolden(ResearchSwipesSaveParams{.network = Network::x,
                                        .handle = "h",
                                        .url = "https://x.com/h/status/1",
                                        .text = "t",
                                        .format = PostFormat::thread,
                                        .metrics = metrics(10, 0),
                                        .postedAt = at("2026-01-01T00:00:00Z"),
                                        .tags = {{"a"}},
                                        .note = "n",
                                        .hookText = "k"},
               R"({"format":"thread","handle":"h","hookText":"k","metrics":{"likes":0,"views":10},)"
               R"("network":"x","note":"n","postedAt":"2026-01-01T00:00:00.000Z","tags":["a"],)"
               R"("text":"t","url":"https://x.com/h/status/1"})");

  // [] replaces the tags with none; null or missing leaves them as they are.
  EXPECT_EQ(JSONCoding::decode<ResearchSwipesUpdateParams>(R"({"id":"swp_1","tags":[]})").tags,
            std::vector<std::string>{});
  EXPECT_FALSE(
      JSONCoding::decode<ResearchSwipesUpdateParams>(R"({"id":"swp_1","tags":null})").tags);
  // The text key is ignored without an error, so the result equals an update that carries the id
  // alone.
  EXPECT_EQ(JSONCoding::decode<ResearchSwipesUpdateParams>(R"({"id":"swp_1","text":"new"})"),
            ResearchSwipesUpdateParams{.id = "swp_1"});
  expectGolden(
      ResearchSwipesUpdateParams{.id = "swp_1", .tags = {{"x"}}, .note = "n", .hookText = "k"},
      R"({"hookText":"k","id":"swp_1","note":"n","tags":["x"]})");

  expectGolden(ResearchSwipesGetParams{.id = "swp_1"}, R"({"id":"swp_1"})");
  expectGolden(ResearchSwipesRemoveParams{.id = "swp_1"}, R"({"id":"swp_1"})");
  expectGolden(ResearchSwipesRemoveResult{}, R"({"ok":true})");
  expectGolden(ResearchSwipesListResult{}, R"({"items":[]})");
}

}  // namespace
}  // namespace larkwell
