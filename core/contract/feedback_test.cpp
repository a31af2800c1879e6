/*
 * Pins the JSON form of the feedback and feedback review records, so that a changed key, enum
 * spelling or required field fails here. Small builders supply a minimal draft, file and upload,
 * which the tests compare with literal JSON and then widen or damage one field at a time. The same
 * minimal draft and its JSON text are nested again in the review records, so the two must change
 * together. Failure cases check both the kind of decoding error and the key path it reports.
 */
#include "core/contract/feedback.h"

#include <gtest/gtest.h>

#include "core/contract/contract_test_support.h"
#include "core/contract/feedback_review.h"

namespace larkwell {
namespace {

using namespace testing;

// "fbk_" plus 20 hex digits, the form the intake gives. kMinimalDraftJson and the full draft's
// JSON repeat it as text, so a change here must be made there too.
constexpr const char* kDraftId = "fbk_0123456789abcdef0123";

// Leaves the contact address and both related ids unset and the file list empty. Origin and
// includeDiagnostics differ from the record's defaults, so losing either one in coding would show.
FeedbackDraft minimalDraft() {
  FeedbackDraft d;
  d.id = kDraftId;
  d.kind = FeedbackKind::bug;
  d.origin = FeedbackOrigin::agent;
  d.message = "Publishing hangs.";
  d.includeDiagnostics = true;
  d.wantsScreenshot = false;
  d.createdAt = at("2026-11-24T09:30:00Z");
  return d;
}

// Keys stand in sorted order, not in declaration order. Unset optionals leave no key, while the
// empty file list is still written as [], and the time gains milliseconds.
constexpr const char* kMinimalDraftJson =
    R"({"created_at":"2026-11-24T09:30:00.000Z","files":[],"id":"fbk_0123456789abcdef0123",)"
    R"("include_diagnostics":true,"kind":"bug","message":"Publishing hangs.","origin":"agent",)"
    R"("wants_screenshot":false})";

FeedbackFile logFile() {
  return {"engine.log", "/home/u/engine.log", "text/plain", 2048};
}

TEST(FeedbackRecords, SendFeedbackParams) {
  // The values are positional and follow the field order of the record; the four empty braces are
  // absent optionals.
  const SendFeedbackParams minimal{FeedbackKind::idea, "Add Mastodon.", {}, {}, {}, {}};
  expectGolden(minimal, R"({"kind":"idea","message":"Add Mastodon."})");
  // A null optional reads as absent. "contactEmail" is not a key of this record, which uses
  // "contact_email", so the address is ignored and the result still equals the minimal value.
  EXPECT_EQ(JSONCoding::decode<SendFeedbackParams>(
                R"({"kind":"idea","message":"Add Mastodon.","include_diagnostics":null,)"
                R"("contactEmail":"a@b.c"})"),
            minimal);
  // An explicit false must be written out, because the intake reads an absent include_diagnostics
  // as true. The "~" path passes through coding unexpanded.
  expectGolden(SendFeedbackParams{FeedbackKind::bug, "Crash.", "a@b.c", false,
                                  std::vector<std::string>{"~/a.png", "/tmp/b.log"}, true},
               R"({"attachments":["~/a.png","/tmp/b.log"],"contact_email":"a@b.c",)"
               R"("include_diagnostics":false,"kind":"bug","message":"Crash.","screenshot":true})");
  // Enum strings are case-sensitive: "Bug" does not match "bug".
  expectFailure<SendFeedbackParams>(R"({"kind":"Bug","message":"x"})",
                                    DecodeErrorKind::dataCorrupted, "kind");
  // The default member value of message does not make its key optional.
  expectFailure<SendFeedbackParams>(R"({"kind":"bug"})", DecodeErrorKind::keyNotFound, "message");
  EXPECT_EQ(plainFailure<SendFeedbackParams>(R"({"kind":"Bug","message":"x"})", "sendFeedback"),
            "Invalid params for sendFeedback: kind: Cannot initialize FeedbackKind from invalid "
            "String value Bug");
}

TEST(FeedbackRecords, DraftGolden) {
  expectGolden(minimalDraft(), kMinimalDraftJson);
  auto full = minimalDraft();
  full.kind = FeedbackKind::praise;
  full.origin = FeedbackOrigin::user;
  full.contactEmail = "a@b.c";
  // The second file has no path, so its JSON object has no "path" key.
  full.files = {logFile(), FeedbackFile{"shot.png", {}, "image/png", 10}};
  full.wantsScreenshot = true;
  full.relatedPostId = "pst_1";
  full.relatedAccountId = "acc_1";
  expectGolden(full,
               R"({"contact_email":"a@b.c","created_at":"2026-11-24T09:30:00.000Z",)"
               R"("files":[{"bytes":2048,"mime":"text/plain","name":"engine.log",)"
               R"("path":"/home/u/engine.log"},{"bytes":10,"mime":"image/png","name":"shot.png"}],)"
               R"("id":"fbk_0123456789abcdef0123","include_diagnostics":true,"kind":"praise",)"
               R"("message":"Publishing hangs.","origin":"user","related_account_id":"acc_1",)"
               R"("related_post_id":"pst_1","wants_screenshot":true})");

  // An absent file list is an error and is not read as an empty one.
  auto json = JSONCoding::toJson(minimalDraft());
  json.erase("files");
  expectFailure<FeedbackDraft>(JSONCoding::dump(json), DecodeErrorKind::keyNotFound, "files");

  // Equality includes the creation time, down to a single millisecond.
  auto later = minimalDraft();
  later.createdAt = at("2026-11-24T09:30:00.001Z");
  EXPECT_NE(later, minimalDraft());
  auto moved = logFile();
  moved.path = "/home/u/other/engine.log";
  EXPECT_NE(moved, logFile());
}

FeedbackUpload minimalUpload() {
  FeedbackUpload u;
  u.installId = "ins_1";
  u.kind = FeedbackKind::question;
  u.origin = FeedbackOrigin::user;
  u.message = "How do I schedule?";
  u.dedupeKey = "d1";
  u.appVersion = "1.2.0";
  u.createdAt = at("2026-11-24T09:30:00Z");
  return u;
}

TEST(FeedbackRecords, UploadGolden) {
  constexpr const char* kMinimal =
      R"({"appVersion":"1.2.0","createdAt":"2026-11-24T09:30:00.000Z","dedupeKey":"d1",)"
      R"("installId":"ins_1","kind":"question","message":"How do I schedule?","origin":"user"})";
  expectGolden(minimalUpload(), kMinimal);
  // A time without a fraction decodes to the same instant as one with .000, and null in the three
  // optional fields equals leaving them out.
  EXPECT_EQ(JSONCoding::decode<FeedbackUpload>(
                R"({"appVersion":"1.2.0","createdAt":"2026-11-24T09:30:00Z","dedupeKey":"d1",)"
                R"("installId":"ins_1","kind":"question","message":"How do I schedule?",)"
                R"("origin":"user","contactEmail":null,"diagnostics":null,"attachments":null})"),
            minimalUpload());

  auto full = minimalUpload();
  full.contactEmail = "a@b.c";
  // Diagnostics travel as a string, so the quotes inside appear escaped in the expected JSON; a
  // nested object would not match.
  full.diagnostics = R"({"app_version":"1.2.0"})";
  full.attachments = std::vector<FeedbackAttachment>{{"a.txt", "text/plain", "aGk="}};
  expectGolden(full,
               R"({"appVersion":"1.2.0","attachments":[{"base64":"aGk=","mime":"text/plain",)"
               R"("name":"a.txt"}],"contactEmail":"a@b.c","createdAt":"2026-11-24T09:30:00.000Z",)"
               R"("dedupeKey":"d1","diagnostics":"{\"app_version\":\"1.2.0\"}",)"
               R"("installId":"ins_1","kind":"question","message":"How do I schedule?",)"
               R"("origin":"user"})");
  expectFailure<FeedbackAttachment>(R"({"name":"a","mime":"b"})", DecodeErrorKind::keyNotFound,
                                    "base64");
}

TEST(FeedbackRecords, ServerAnswerAndResult) {
  EXPECT_EQ(JSONCoding::decode<FeedbackUploadResponse>(R"({"outcome":"rate_limited"})"),
            (FeedbackUploadResponse{FeedbackUploadOutcome::rateLimited, std::nullopt}));
  expectGolden(FeedbackUploadResponse{FeedbackUploadOutcome::duplicate, "LW-42"},
               R"({"outcome":"duplicate","reference":"LW-42"})");
  // "queued" is a FeedbackOutcome but not a FeedbackUploadOutcome, so the server's answer cannot
  // carry it.
  expectFailure<FeedbackUploadResponse>(R"({"outcome":"queued"})", DecodeErrorKind::dataCorrupted,
                                        "outcome");

  expectGolden(FeedbackResult{FeedbackOutcome::awaitingUser, {}, "Waiting for the user."},
               R"({"message":"Waiting for the user.","outcome":"awaiting_user"})");
  expectGolden(FeedbackResult{FeedbackOutcome::sent, "LW-42", "Sent."},
               R"({"message":"Sent.","outcome":"sent","reference":"LW-42"})");
  // Only the snake-case wire string is accepted, not the C++ name of the case.
  expectFailure<FeedbackResult>(R"({"outcome":"awaitingUser","message":"m"})",
                                DecodeErrorKind::dataCorrupted, "outcome");
  EXPECT_EQ(allCases<FeedbackOutcome>().size(), 6u);
  EXPECT_EQ(wireString(FeedbackOutcome::rateLimited), "rate_limited");
}

TEST(FeedbackReviewRecords, Params) {
  // A record without fields accepts an empty object, an unknown key and even a bare null.
  for (const char* text : {"{}", R"({"x":1})", "null"})
    EXPECT_EQ(decodeParams<FeedbackQueueParams>(text, "feedback.queue"), FeedbackQueueParams{})
        << text;
  EXPECT_EQ(enc(FeedbackQueueParams{}), "{}");

  expectGolden(FeedbackDismissParams{"anything"}, R"({"id":"anything"})");
  // A missing key and a null value are different errors for a required field.
  expectFailure<FeedbackDismissParams>("{}", DecodeErrorKind::keyNotFound, "id");
  expectFailure<FeedbackDismissParams>(R"({"id":null})", DecodeErrorKind::valueNotFound, "id");

  expectGolden(FeedbackPreviewParams{minimalDraft()},
               std::string(R"({"draft":)") + kMinimalDraftJson + "}");
  expectGolden(FeedbackSubmitParams{minimalDraft()},
               std::string(R"({"draft":)") + kMinimalDraftJson + "}");
  // The error path of a nested record starts at the outer key, giving "draft.files" and not just
  // "files".
  auto json = JSONCoding::toJson(FeedbackSubmitParams{minimalDraft()});
  json["draft"].erase("files");
  expectFailure<FeedbackSubmitParams>(JSONCoding::dump(json), DecodeErrorKind::keyNotFound,
                                      "draft.files");
}

TEST(FeedbackReviewRecords, PreviewAndQueueState) {
  // The total is 2068 because the payload text takes 20 bytes and the log file 2048. It is entered
  // by hand, as the record does not compute it.
  const FeedbackPreview preview{"{\n  \"kind\" : \"bug\"\n}", {logFile()}, 2068};
  expectGolden(preview,
               R"({"attachments":[{"bytes":2048,"mime":"text/plain","name":"engine.log",)"
               R"("path":"/home/u/engine.log"}],"payload_json":"{\n  \"kind\" : \"bug\"\n}",)"
               R"("total_bytes":2068})");
  expectGolden(FeedbackPreview{"{}", {}, 2},
               R"({"attachments":[],"payload_json":"{}","total_bytes":2})");
  // The camel-case key does not stand in for "total_bytes", which therefore counts as missing.
  expectFailure<FeedbackPreview>(R"({"attachments":[],"payload_json":"{}","totalBytes":2})",
                                 DecodeErrorKind::keyNotFound, "total_bytes");
  // Two previews with the same files in a different order are not equal.
  auto swapped = preview;
  swapped.attachments.push_back(FeedbackFile{"b", {}, "x/y", 1});
  auto reordered = swapped;
  std::swap(reordered.attachments[0], reordered.attachments[1]);
  EXPECT_NE(swapped, reordered);

  expectGolden(FeedbackQueueState{{}, 0, 0, 0},
               R"({"awaiting_user":[],"queued_offline":0,"sent_last_day":0,"sent_last_hour":0})");
  // The numbers are queued 2, last hour 1, last day 3. They differ so that a mix-up shows; sorted
  // keys put the day before the hour in the JSON.
  expectGolden(FeedbackQueueState{{minimalDraft()}, 2, 1, 3},
               std::string(R"({"awaiting_user":[)") + kMinimalDraftJson +
                   R"(],"queued_offline":2,"sent_last_day":3,"sent_last_hour":1})");
}

}  // namespace
}  // namespace larkwell
