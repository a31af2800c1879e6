/*
 * Pins the wire form of the rate-limit records: the strings of their enumerations, the keys they
 * write and the keys they refuse to do without. Values are built or decoded, encoded again and
 * compared as exact text or as equal records. Unset optionals leave no key, while zeros and empty
 * lists are written.
 */
#include <gtest/gtest.h>

#include "core/contract/rate.h"

namespace larkwell {
namespace {

// Walks the enumerators of E in declaration order and sends each through its wire string and back.
// The final comparison also fails when an enumerator is added, removed or moved, so the expected
// list must follow the enum.
template <class E>
void expectRoundTrips(const std::vector<std::string>& expected) {
  std::vector<std::string> got;
  for (auto e : allCases<E>()) {
    got.push_back(wireString(e));
    EXPECT_EQ(JSONCoding::fromJson<E>(Json(wireString(e))), e);
  }
  EXPECT_EQ(got, expected);
}

TEST(RateRecords, EnumerationStrings) {
  expectRoundTrips<RateLimitKind>({"block", "daily_cap", "min_gap", "network_quota", "app_usage"});
  expectRoundTrips<RateLimitScope>({"account", "app", "network"});
  expectRoundTrips<RateCheckLevel>({"ok", "warn", "blocked"});
  expectRoundTrips<RateEventKind>({"read", "write"});
  // Matching is exact: the C++ name, a capital letter and a hyphen are each refused.
  for (const char* bad : {"dailyCap", "Daily_cap", "daily-cap"})
    EXPECT_THROW(JSONCoding::fromJson<RateLimitKind>(Json(bad)), DecodeError) << bad;
}

TEST(RateRecords, EntryAndTargetCheckForms) {
  const auto entry = JSONCoding::decode<RateLimitEntry>(
      R"({"kind":"min_gap","scope":"account","level":"warn","label":"Gap","message":"Close."})");
  // Tests presence, not value: a used count of 0 would count as set and fail here.
  EXPECT_FALSE(entry.used || entry.limit || entry.windowHours || entry.until);
  EXPECT_EQ(
      JSONCoding::encode(entry),
      R"({"kind":"min_gap","label":"Gap","level":"warn","message":"Close.","scope":"account"})");

  RateLimitEntry daily = entry;
  daily.kind = RateLimitKind::dailyCap;
  daily.used = 3;
  daily.limit = 10;
  daily.windowHours = 24;
  EXPECT_EQ(JSONCoding::toJson(daily)["windowHours"].dump(), "24");

  // The null otherApps reads as absent and is gone from the encoded text; the empty limits list
  // stays.
  const auto check = JSONCoding::decode<TargetRateCheck>(
      R"({"level":"ok","at":"2026-11-24T09:30:00Z","limits":[],"otherApps":null,)"
      R"("checkedAt":"2026-11-24T09:00:00Z"})");
  EXPECT_FALSE(check.otherApps.has_value());
  EXPECT_EQ(JSONCoding::encode(check),
            R"({"at":"2026-11-24T09:30:00.000Z","checkedAt":"2026-11-24T09:00:00.000Z",)"
            R"("level":"ok","limits":[]})");
  // limits is left out here, and that is an error even at level ok: an empty list has to be sent
  // as [].
  EXPECT_THROW(
      JSONCoding::decode<TargetRateCheck>(
          R"({"level":"ok","at":"2026-11-24T09:30:00Z","checkedAt":"2026-11-24T09:00:00Z"})"),
      DecodeError);
}

TEST(RateRecords, PostCheckForms) {
  // Without items the check stands at ok; suggestedTime and message are not written until set.
  PostRateCheck post;
  post.at = Timestamp{0};
  EXPECT_EQ(JSONCoding::encode(post),
            R"({"at":"1970-01-01T00:00:00.000Z","items":[],"level":"ok"})");

  PostRateCheckItem item;
  item.accountId = "acc_1";
  item.network = Network::x;
  item.handle = "me";
  item.check.level = RateCheckLevel::blocked;
  post.items = {item};
  post.level = RateCheckLevel::blocked;
  post.suggestedTime = Timestamp{60000};
  post.message = "X @me: Blocked.";
  const Json j = JSONCoding::toJson(post);
  // targetId was never set on the item, so the key itself is missing rather than null.
  EXPECT_FALSE(j["items"][0].contains("targetId"));
  EXPECT_EQ(JSONCoding::fromJson<PostRateCheck>(j), post);

  EXPECT_EQ(JSONCoding::encode(RateCaps{0, 100, 0}),
            R"({"minSecondsBetweenWrites":0,"postsPerDay":0,"readsPerHour":100})");
  // minSecondsBetweenWrites is missing. A cap has no default in JSON, although 0 is accepted as a
  // value above.
  EXPECT_THROW(JSONCoding::decode<RateCaps>(R"({"postsPerDay":1,"readsPerHour":2})"), DecodeError);
  EXPECT_EQ(JSONCoding::encode(RateEvent{RateEventKind::write, Timestamp{0}}),
            R"({"at":"1970-01-01T00:00:00.000Z","kind":"write"})");
}

}  // namespace
}  // namespace larkwell
