/*
 * Pins the JSON forms of the Operation, Approval and MediaItem records. Each test fills a record,
 * compares the encoded text or tree with what is expected, and checks that it decodes to an equal
 * value. It then spoils the tree, by erasing a key or writing a string outside an enumeration, and
 * expects DecodeError.
 */
#include <gtest/gtest.h>

#include "core/contract/audit.h"
#include "core/contract/contract_test_support.h"
#include "core/contract/media.h"

namespace larkwell {
namespace {

using namespace testing;

TEST(AuditRecords, OperationForms) {
  Operation op;
  op.id = "op_0123456789abcdef0123";
  op.at = at("2026-11-24T09:30:00Z");
  op.actor = Actor::user;
  op.action = "posts.create";
  op.detail = "Created a draft";
  EXPECT_EQ(JSONCoding::encode(op),
            R"({"action":"posts.create","actor":"user","at":"2026-11-24T09:30:00.000Z",)"
            R"("detail":"Created a draft","id":"op_0123456789abcdef0123"})");

  op.actor = Actor::engine;
  op.action = "a.brand.new.step";  // the vocabulary is open
  op.accountId = "acc_1";
  op.postId = "post_1";
  op.method = ConnectionMethod::webUi;
  op.outcome = OutcomeClass::publishedWithWarning;
  const Json j = JSONCoding::toJson(op);
  EXPECT_EQ(j["method"], "web_ui");
  EXPECT_EQ(j["outcome"], "published_with_warning");
  EXPECT_EQ(JSONCoding::fromJson<Operation>(j), op);

  // Each pass erases from a fresh copy, so exactly one key is missing. Erasing from j itself would
  // let the first missing key cause every later failure and hide a key that had become optional.
  for (const char* key : {"id", "at", "actor", "action", "detail"}) {
    Json broken = j;
    broken.erase(key);
    EXPECT_THROW(JSONCoding::fromJson<Operation>(broken), DecodeError) << key;
  }
}

TEST(AuditRecords, ApprovalForms) {
  Approval pending;
  pending.id = "apr_1";
  pending.postId = "post_1";
  pending.postRevision = 1;
  pending.requestedBy = Actor::agent;
  pending.requestedAt = at("2026-11-24T09:30:00Z");
  // The decision was not set, yet "pending" is written, because it is a plain field with a
  // default. The unset decidedAt and note leave no key.
  EXPECT_EQ(JSONCoding::encode(pending),
            R"({"decision":"pending","id":"apr_1","postId":"post_1","postRevision":1,)"
            R"("requestedAt":"2026-11-24T09:30:00.000Z","requestedBy":"agent"})");

  Approval rejected = pending;
  rejected.decision = ApprovalDecision::rejected;
  rejected.decidedAt = at("2026-11-24T10:00:00Z");
  // Taken before the note is set, so the tree has decidedAt but no note. The loop below changes
  // only its decision.
  Json j = JSONCoding::toJson(rejected);
  EXPECT_TRUE(j.contains("decidedAt"));
  EXPECT_FALSE(j.contains("note"));
  rejected.note = "Superseded by revision 2";
  EXPECT_EQ(JSONCoding::decode<Approval>(JSONCoding::encode(rejected)), rejected);

  for (const char* bad : {"Pending", "APPROVED", "accepted"}) {
    j["decision"] = bad;
    EXPECT_THROW(JSONCoding::fromJson<Approval>(j), DecodeError) << bad;
  }
}

TEST(AuditRecords, MediaItemForms) {
  MediaItem video;
  video.id = "med_1";
  video.kind = MediaKind::video;
  video.filename = "Clip.MOV";
  video.relativePath = "med_1.mov";
  video.bytes = 0;
  video.createdAt = at("2026-11-24T09:30:00Z");
  EXPECT_EQ(JSONCoding::encode(video),
            R"({"bytes":0,"createdAt":"2026-11-24T09:30:00.000Z","filename":"Clip.MOV",)"
            R"("id":"med_1","kind":"video","relativePath":"med_1.mov"})");
  video.width = 1080;
  video.height = 1920;
  video.durationSeconds = 12.25;
  EXPECT_EQ(JSONCoding::decode<MediaItem>(JSONCoding::encode(video)), video);

  Json j = JSONCoding::toJson(video);
  for (const char* bad : {"Image", "photo"}) {
    j["kind"] = bad;
    EXPECT_THROW(JSONCoding::fromJson<MediaItem>(j), DecodeError) << bad;
  }
  // A valid kind is put back first; otherwise the leftover "photo" would throw and the missing
  // bytes would prove nothing.
  j["kind"] = "image";
  j.erase("bytes");
  EXPECT_THROW(JSONCoding::fromJson<MediaItem>(j), DecodeError);
}

}  // namespace
}  // namespace larkwell
