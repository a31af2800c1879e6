/*
 * Pins how a post and its targets are stored and sent as JSON, and how they compare and hash.
 * Three builders feed the tests: freshTarget and minimalPost give the smallest valid records, and
 * fullPost extends them until each optional field is set. The tests encode these, damage or alter
 * the JSON, and decode it again. Because they share the builders, a change to a default there
 * moves several expected texts at once.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/contract/contract_test_support.h"
#include "core/contract/params.h"
#include "core/contract/post.h"

namespace larkwell {
namespace {

using namespace testing;

// Collects the top-level keys only. As a set, they compare without regard to order.
std::set<std::string> keysOf(const Json& j) {
  std::set<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.insert(k);
  return keys;
}

// Sets just the fields that a target must have in JSON. Apart from network, the fixed values equal
// the record's own defaults and are spelled out so that the tests do not depend on them.
PostTarget freshTarget(std::string id, std::string account) {
  PostTarget t;
  t.id = std::move(id);
  t.accountId = std::move(account);
  t.network = Network::threads;
  t.status = TargetStatus::pending;
  t.scheduleMode = ScheduleMode::appHeld;
  t.attempts = 0;
  return t;
}

// Leaves mediaIds and targets empty and the optionals unset, so that the encoded form shows
// exactly the required keys.
Post minimalPost() {
  Post p;
  p.id = "post_0123456789abcdef0123";
  p.text = "Hello";
  p.status = PostStatus::draft;
  p.createdBy = Actor::user;
  p.revision = 1;
  p.createdAt = at("2026-11-24T09:30:00Z");
  p.updatedAt = p.createdAt;
  return p;
}

// Fills each optional field of the post and of its first target, for the tests that count or
// remove keys. The combination is not a realistic one: the target is failed, yet has publishing
// and removal times.
Post fullPost() {
  Post p = minimalPost();
  p.mediaIds = {"med_1", "med_2"};
  p.status = PostStatus::failed;
  p.scheduledAt = at("2026-11-25T08:00:00.250Z");
  p.createdBy = Actor::agent;
  p.sourceSwipeId = "swp_1";
  p.hookId = "hook_1";
  p.ideaId = "idea_1";
  // Empty but present, to prove that an empty string is not taken for an absent note.
  p.note = "";
  p.revision = 4;
  p.approvedAt = at("2026-11-24T10:00:00Z");

  PostTarget t = freshTarget("tgt_1", "acc_1");
  t.network = Network::tiktok;
  t.textOverride = "Other text";
  t.comments = std::vector<std::string>{"first", "second"};
  TargetOptions options;
  options.audience = TikTokAudience::onlyMe;
  options.postMode = PostMode::publish;
  t.options = options;
  t.status = TargetStatus::failed;
  t.scheduleMode = ScheduleMode::native;
  t.plannedMethod = ConnectionMethod::officialApi;
  t.usedMethod = ConnectionMethod::webUi;
  t.remoteId = "7301234567890123456";
  t.remoteUrl = "https://www.tiktok.com/@me/video/7301234567890123456";
  t.attempts = 2;
  t.retryAt = at("2026-11-25T09:00:00Z");
  // The order is that of the record's fields: outcome, message, method, time.
  t.lastError = OutcomeError{OutcomeClass::unknownWrite, "Not confirmed.", ConnectionMethod::webUi,
                             at("2026-11-25T08:01:00Z")};
  t.holdDetail = "Held.";
  t.publishedAt = at("2026-11-25T08:00:30Z");
  t.removedAt = at("2026-11-26T08:00:00Z");
  t.warning = "Careful.";
  t.mediaChanges = std::vector<std::string>{"image 1: cropped 16:9 to 9:16"};
  TargetRateCheck rc;
  rc.level = RateCheckLevel::warn;
  rc.at = at("2026-11-25T08:00:00Z");
  rc.checkedAt = at("2026-11-24T09:30:00Z");
  rc.message = "Near.";
  t.rateCheck = rc;
  // The order is views, likes, replies, reposts, saves. Likes are a true zero, while replies and
  // saves were not shown.
  t.metrics = PostMetrics{10, 0, std::nullopt, 3, std::nullopt};
  t.metricsReadAt = at("2026-11-27T08:00:00Z");
  // The second target stays bare, so index 0 is the full form and index 1 the minimal one; the
  // tests below rely on this.
  p.targets = {t, freshTarget("tgt_2", "acc_2")};
  return p;
}

// Stored posts have this exact form, so a difference here means that existing data would read or
// compare differently.
TEST(PostRecord, MinimalGoldenForm) {
  const Post p = minimalPost();
  EXPECT_EQ(
      JSONCoding::encode(p),
      R"({"createdAt":"2026-11-24T09:30:00.000Z","createdBy":"user","id":"post_0123456789abcdef0123",)"
      R"("mediaIds":[],"revision":1,"status":"draft","targets":[],"text":"Hello",)"
      R"("updatedAt":"2026-11-24T09:30:00.000Z"})");
  EXPECT_EQ(JSONCoding::decode<Post>(JSONCoding::encode(p)), p);
}

TEST(PostRecord, FullFormRoundTripsWithEveryKey) {
  const Post p = fullPost();
  const Json j = JSONCoding::toJson(p);
  EXPECT_EQ(keysOf(j),
            (std::set<std::string>{"id", "text", "mediaIds", "status", "scheduledAt", "createdBy",
                                   "targets", "sourceSwipeId", "hookId", "ideaId", "note",
                                   "revision", "createdAt", "updatedAt", "approvedAt"}));
  // Counts the fields of PostTarget. A new required field raises the number by itself, but a new
  // optional one does so only after fullPost sets it; until then this test does not cover it.
  EXPECT_EQ(keysOf(j["targets"][0]).size(), 23u);
  EXPECT_EQ(j["targets"][0]["status"], "failed");
  EXPECT_EQ(j["targets"][0]["scheduleMode"], "native");
  EXPECT_EQ(j["targets"][0]["plannedMethod"], "official_api");
  EXPECT_EQ(j["targets"][0]["lastError"]["outcome"], "unknown_write");
  EXPECT_EQ(j["targets"][0]["options"], (Json{{"audience", "only_me"}, {"postMode", "publish"}}));
  // Five metrics are declared but three keys appear: the zero is kept and the two unset counts are
  // left out.
  EXPECT_EQ(j["targets"][0]["metrics"], (Json{{"views", 10}, {"likes", 0}, {"reposts", 3}}));
  EXPECT_EQ(j["note"], "");
  // Milliseconds survive; a time given without them is written with .000.
  EXPECT_EQ(j["scheduledAt"], "2026-11-25T08:00:00.250Z");
  EXPECT_EQ(JSONCoding::decode<Post>(JSONCoding::encode(p)), p);
  // Equal values must hash alike even when their boxed parts were allocated separately, as they
  // are after decoding.
  EXPECT_EQ(hashValue(JSONCoding::decode<Post>(JSONCoding::encode(p))), hashValue(p));
}

// Six keys remain: the boxed and optional parts must not show up as nulls, which would swell each
// stored target.
TEST(PostRecord, FreshTargetHasOnlyItsRequiredKeys) {
  const Json j = JSONCoding::toJson(freshTarget("tgt_1", "acc_1"));
  EXPECT_EQ(j, Json::parse(R"({"accountId":"acc_1","attempts":0,"id":"tgt_1","network":"threads",
                              "scheduleMode":"app_held","status":"pending"})"));
}

// Removes one required key at a time from a full post and checks the kind of error and the path it
// reports.
TEST(PostRecord, RequiredKeysAndNestedPathsFailDecoding) {
  Json j = JSONCoding::toJson(fullPost());
  struct Case {
    std::string pointer;
    std::string detail;
  };
  // attempts and revision have defaults in C++ and are required all the same, so a damaged record
  // fails instead of silently starting from 0 or 1.
  const std::vector<Case> cases = {
      {"/mediaIds", "missing field mediaIds"},
      {"/targets", "missing field targets"},
      {"/revision", "missing field revision"},
      {"/targets/1/accountId", "missing field targets.[1].accountId"},
      {"/targets/0/attempts", "missing field targets.[0].attempts"},
      {"/targets/0/lastError/at", "missing field targets.[0].lastError.at"},
  };
  for (const auto& c : cases) {
    // Each case works on its own copy, so exactly one key is missing at a time.
    Json broken = j;
    const Json::json_pointer ptr(c.pointer);
    // The pointer is split into container and key: for /targets/1/accountId, the parent is
    // /targets/1 and the key erased from it is accountId.
    broken[ptr.parent_pointer()].erase(ptr.back());
    try {
      JSONCoding::fromJson<Post>(broken);
      // Reached only when decoding succeeded. Without it, a key that had become optional would let
      // the case pass unnoticed.
      ADD_FAILURE() << c.pointer << " decoded";
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.kind(), DecodeErrorKind::keyNotFound) << c.pointer;
      EXPECT_EQ(describeDecodeError(e), c.detail);
    }
  }

  // A required field takes neither null nor a value of another type; the text "4" is not read as
  // the number 4.
  Json nullText = j;
  nullText["text"] = nullptr;
  EXPECT_THROW(JSONCoding::fromJson<Post>(nullText), DecodeError);
  Json stringRevision = j;
  stringRevision["revision"] = "4";
  EXPECT_THROW(JSONCoding::fromJson<Post>(stringRevision), DecodeError);
}

// Lets a reader accept JSON with fields it does not know. The unknown key is not kept, so writing
// the post back loses it.
TEST(PostRecord, NullOptionalsReadAsAbsentAndUnknownKeysAreDropped) {
  Json j = JSONCoding::toJson(minimalPost());
  j["scheduledAt"] = nullptr;
  j["approvedAt"] = nullptr;
  j["somethingNew"] = {{"a", 1}};
  const Post p = JSONCoding::fromJson<Post>(j);
  EXPECT_EQ(p, minimalPost());
  EXPECT_EQ(JSONCoding::encode(p), JSONCoding::encode(minimalPost()));
}

// The strings are stored and used in queries, so renaming an enumerator changes the data format.
// The lists fix spelling, order and completeness.
TEST(PostRecord, EnumerationWireStrings) {
  std::vector<std::string> posts;
  for (auto s : allCases<PostStatus>()) posts.push_back(wireString(s));
  EXPECT_EQ(posts, (std::vector<std::string>{"draft", "needs_approval", "scheduled", "publishing",
                                             "published", "failed", "rejected"}));
  std::vector<std::string> targets;
  for (auto s : allCases<TargetStatus>()) targets.push_back(wireString(s));
  EXPECT_EQ(targets, (std::vector<std::string>{"pending", "queued", "scheduled_native",
                                               "publishing", "published", "rate_limited",
                                               "needs_you", "failed", "removed"}));
  EXPECT_EQ(wireString(ScheduleMode::appHeld), "app_held");

  Json t = JSONCoding::toJson(freshTarget("tgt_1", "acc_1"));
  // Decoding neither trims nor ignores case, and a string outside the list is an error rather than
  // a fallback to pending.
  for (const char* bad :
       {"scheduledNative", "waiting_online", "Pending", " pending", "needs-you"}) {
    // Overwrites the previous bad value, so one JSON object serves the whole loop.
    t["status"] = bad;
    EXPECT_THROW(JSONCoding::fromJson<PostTarget>(t), DecodeError) << bad;
  }
  for (const char* bad : {"needsApproval", "NEEDS_APPROVAL", "needs-approval"}) {
    Json p = JSONCoding::toJson(minimalPost());
    p["status"] = bad;
    EXPECT_THROW(JSONCoding::fromJson<Post>(p), DecodeError) << bad;
  }
  // The positive counterpart: the same field accepts the exact wire string.
  Json p = JSONCoding::toJson(minimalPost());
  p["status"] = "needs_approval";
  EXPECT_EQ(JSONCoding::fromJson<Post>(p).status, PostStatus::needsApproval);
}

// An empty list in a box is a value of its own, different from an empty box, in JSON as well as in
// comparison.
TEST(PostRecord, EmptyCommentsStayPresent) {
  PostTarget t = freshTarget("tgt_1", "acc_1");
  t.comments = std::vector<std::string>{};
  const Json j = JSONCoding::toJson(t);
  EXPECT_EQ(j["comments"], Json::array());
  EXPECT_EQ(JSONCoding::fromJson<PostTarget>(j), t);
  EXPECT_NE(t, freshTarget("tgt_1", "acc_1"));
}

// Changes one field deep inside a copy and expects the whole post to differ.
TEST(PostRecord, EqualityAndHashGoThroughTargets) {
  Post a = fullPost();
  Post b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(hashValue(a), hashValue(b));
  // The change is in the second target, so comparing only the first one, or only the number of
  // targets, would miss it.
  b.targets[1].attempts = 1;
  EXPECT_NE(a, b);
  // Different values may share a hash in general; this pair must not, which shows that attempts
  // takes part in the hash.
  EXPECT_NE(hashValue(a), hashValue(b));
  Post c = a;
  // Empties a box in the copy only. The original must keep its text, or the two would still be
  // equal.
  c.targets[0].holdDetail.reset();
  EXPECT_NE(a, c);
  Post d = minimalPost();
  d.note = "";
  EXPECT_NE(d, minimalPost());
}

TEST(PostRecord, SmallRecordsKeepAbsentApartFromZero) {
  EXPECT_EQ(JSONCoding::encode(OutcomeError{OutcomeClass::auth, "Sign in again.", std::nullopt,
                                            at("2026-11-24T09:30:00Z")}),
            R"({"at":"2026-11-24T09:30:00.000Z","message":"Sign in again.","outcome":"auth"})");
  EXPECT_EQ(JSONCoding::encode(PostMetrics{5, {}, {}, {}, {}}), R"({"views":5})");
  EXPECT_EQ(JSONCoding::encode(PostMetrics{}), "{}");
  // Zero and null side by side: likes reads as a known count of 0, views as not known.
  const auto zero = JSONCoding::decode<PostMetrics>(R"({"likes":0,"views":null})");
  EXPECT_EQ(zero.likes, 0);
  EXPECT_FALSE(zero.views.has_value());

  const Attempt attempt{ConnectionMethod::inPage, OutcomeClass::shape, "Composer moved.",
                        at("2026-11-24T09:30:00Z")};
  EXPECT_EQ(JSONCoding::encode(attempt),
            R"({"at":"2026-11-24T09:30:00.000Z","message":"Composer moved.","method":"in_page",)"
            R"("outcome":"shape"})");
  // method is optional on OutcomeError but required on Attempt, so leaving it out fails here,
  // despite the member's default.
  EXPECT_THROW(JSONCoding::decode<Attempt>(
                   R"({"at":"2026-11-24T09:30:00.000Z","message":"m","outcome":"shape"})"),
               DecodeError);
  // inPage is the C++ name; the wire string is in_page, as the encoded form above shows.
  EXPECT_THROW(JSONCoding::decode<Attempt>(R"({"at":"2026-11-24T09:30:00.000Z","message":"m",)"
                                           R"("method":"inPage","outcome":"shape"})"),
               DecodeError);
}

}  // namespace
}  // namespace larkwell
