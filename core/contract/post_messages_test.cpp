/*
 * Pins the JSON form of the request and result messages of the core interface: drafts, posts,
 * approvals, activity, media, rate checks and time proposals. Text goes in through decodeParams,
 * or through failure where an error message is expected, and comes out through JSONCoding::encode.
 * Encoded objects carry their keys in alphabetical order, not in declaration order, so whole
 * strings can be compared. The tests share no state, and they stop at coding: an odd value such as
 * a negative limit decodes here as it is.
 */
#include <gtest/gtest.h>

#include "core/contract/activity_messages.h"
#include "core/contract/approval_messages.h"
#include "core/contract/contract_test_support.h"
#include "core/contract/media_messages.h"
#include "core/contract/params.h"
#include "core/contract/post_messages.h"
#include "core/contract/rate.h"

namespace larkwell {
namespace {

using namespace testing;

// Feeds P six kinds of JSON: an empty object, an object with unknown keys, an array, null, a
// number and a string. Each must decode without throwing, so a caller of a method without
// parameters may send whatever its client library produces.
template <class P>
void expectAcceptsAnything(std::string_view method) {
  for (const char* text : {"{}", R"({"any":"key","n":1})", "[]", "null", "42", R"("text")"}) {
    EXPECT_NO_THROW(decodeParams<P>(text, method)) << method << " " << text;
  }
  // Writing is strict where reading is lenient: the encoded form is an empty object, not null or
  // an array.
  EXPECT_EQ(JSONCoding::encode(P{}), "{}");
}

// A required field added to one of these three records would break the promise, since even {}
// would then stop decoding.
TEST(PostMessages, FieldlessParametersAcceptAnyJson) {
  expectAcceptsAnything<DraftsListParams>("drafts.list");
  expectAcceptsAnything<MediaListParams>("media.list");
  expectAcceptsAnything<ApprovalsListPendingParams>("approvals.listPending");
}

// The full error text is part of the contract, so a change of wording breaks these checks. A path
// joins field names with dots and writes an array position in brackets: the second target lacks
// its account, which gives targets.[1].accountId.
TEST(PostMessages, InvalidParamsTextsNameTheField) {
  EXPECT_EQ(failure<DraftsCreateParams>(
                R"({"text":"Hi","targets":[{"accountId":"acc_1"},{"textOverride":"x"}]})",
                "drafts.create"),
            "Invalid params for drafts.create: missing field targets.[1].accountId");
  EXPECT_EQ(failure<DraftsCreateParams>(R"({"text":"Hi"})", "drafts.create"),
            "Invalid params for drafts.create: missing field targets");
  // A null in a required field is reported apart from a missing key, and the message names the
  // expected type.
  EXPECT_EQ(failure<DraftsCreateParams>(R"({"text":"Hi","targets":null})", "drafts.create"),
            "Invalid params for drafts.create: targets must not be null (expected "
            "Array<TargetInput>)");
  // onlyMe is the C++ name of the enumerator, not its wire string, so it is refused. The path
  // still leads through the array and the nested options to the exact field.
  EXPECT_EQ(failure<PostsCreateParams>(
                R"({"text":"Hi","targets":[{"accountId":"a","options":{"audience":"onlyMe"}}]})",
                "posts.create"),
            "Invalid params for posts.create: targets.[0].options.audience: Cannot initialize "
            "TikTokAudience from invalid String value onlyMe");
  // The member's default of 0 does not make revision optional in JSON; a caller must state which
  // revision it read.
  EXPECT_EQ(failure<DraftsUpdateParams>(R"({"postId":"post_1"})", "drafts.update"),
            "Invalid params for drafts.update: missing field revision");
  // A post can have the status rejected, but the filter has no such case, so the decoder refuses
  // it instead of returning an empty list.
  EXPECT_EQ(failure<PostsListParams>(R"({"filter":"rejected"})", "posts.list"),
            "Invalid params for posts.list: filter: Cannot initialize PostFilter from invalid "
            "String value rejected");
  EXPECT_EQ(failure<ApprovalsApproveParams>("{}", "approvals.approve"),
            "Invalid params for approvals.approve: missing field postIds");
  // A wrong JSON type is not converted: the number 7 does not become the string "7".
  EXPECT_EQ(failure<MediaImportParams>(R"({"path":7})", "media.import"),
            "Invalid params for media.import: path should be String. Expected to decode String "
            "but found a number instead.");
  EXPECT_EQ(failure<PostsRescheduleParams>(R"({"postId":"p"})", "posts.reschedule"),
            "Invalid params for posts.reschedule: missing field at");
}

// Decodes and re-encodes the create and edit messages, to show which keys survive and that absent,
// empty and false stay three different things.
TEST(PostMessages, CreateAndEditForms) {
  const auto create = decodeParams<DraftsCreateParams>(
      R"({"text":" Hi ","targets":[{"accountId":"acc_1","options":{}}],"allowRateRisk":true,)"
      R"("scheduledAt":"2026-11-24T09:30:00Z","allowDuplicate":false})",
      "drafts.create");
  // Decoding does not trim; the surrounding spaces reach the operation.
  EXPECT_EQ(create.text, " Hi ");
  // A missing list is nullopt, not an empty vector. Below, the empty options object is likewise
  // written back, and the time, sent without milliseconds, gains .000.
  EXPECT_FALSE(create.mediaIds.has_value());
  // allowRateRisk is not a key of drafts.create and is dropped.
  EXPECT_EQ(JSONCoding::encode(create),
            R"({"allowDuplicate":false,"scheduledAt":"2026-11-24T09:30:00.000Z",)"
            R"("targets":[{"accountId":"acc_1","options":{}}],"text":" Hi "})");

  // Built in code rather than decoded: the optionals left unset, including the three empty ones in
  // TargetInput, must leave no keys behind.
  PostsCreateParams post;
  post.text = "x";
  post.targets = {TargetInput{"acc_1", {}, {}, {}}};
  post.allowRateRisk = true;
  EXPECT_EQ(JSONCoding::encode(post),
            R"({"allowRateRisk":true,"targets":[{"accountId":"acc_1"}],"text":"x"})");

  // An update reads an absent field as "keep", so an empty mediaIds has to arrive as a present,
  // empty list; otherwise a caller could not remove the media from a post.
  const auto update =
      decodeParams<DraftsUpdateParams>(R"({"postId":"post_1","revision":3,"mediaIds":[]})", "");
  ASSERT_TRUE(update.mediaIds.has_value());
  EXPECT_TRUE(update.mediaIds->empty());
  EXPECT_FALSE(update.text.has_value());
  // The same distinction holds on the way out: mediaIds is written as [], while the absent text
  // gets no key.
  EXPECT_EQ(JSONCoding::encode(update), R"({"mediaIds":[],"postId":"post_1","revision":3})");

  // note belongs to drafts.update but not to posts.edit, so it is dropped without an error.
  const auto edit = decodeParams<PostsEditParams>(R"({"postId":"p","revision":2,"note":"x"})", "");
  EXPECT_EQ(JSONCoding::encode(edit), R"({"postId":"p","revision":2})");
}

TEST(PostMessages, ListAndSmallMessages) {
  std::vector<std::string> filters;
  // allCases yields the enumerators in declaration order, so this fixes both the order and the
  // snake_case strings, such as needs_approval for needsApproval.
  for (auto f : allCases<PostFilter>()) filters.push_back(wireString(f));
  EXPECT_EQ(filters, (std::vector<std::string>{"all", "needs_approval", "scheduled", "draft",
                                               "published", "failed"}));
  EXPECT_EQ(JSONCoding::encode(PostsListParams{}), "{}");
  const auto list = decodeParams<PostsListParams>(
      R"({"filter":"needs_approval","from":"2026-11-24T00:00:00Z","limit":0})", "posts.list");
  EXPECT_EQ(list.filter, PostFilter::needsApproval);
  // The decoder does not check the range. The 0 passes through, and the service later clamps it to
  // 1.
  EXPECT_EQ(list.limit, 0);
  EXPECT_FALSE(list.to.has_value());

  // A required list is written even when empty, so a reader finds items in each result.
  EXPECT_EQ(JSONCoding::encode(PostsListResult{}), R"({"items":[]})");
  EXPECT_EQ(JSONCoding::encode(DraftsListResult{}), R"({"items":[]})");
  EXPECT_EQ(JSONCoding::encode(PostsDeleteResult{true}), R"({"ok":true})");
  EXPECT_EQ(JSONCoding::encode(PostsDeleteParams{}), R"({"postIds":[]})");
  // Absent targetIds has a meaning of its own, a whole group of targets, so nullopt must not be
  // encoded as an empty list.
  EXPECT_EQ(JSONCoding::encode(PostsDeleteRemoteParams{"p", std::nullopt}), R"({"postId":"p"})");
  // The unset shiftIfLimited disappears, but an explicit false for allowRateRisk is written.
  // Timestamp{0} is the Unix epoch.
  EXPECT_EQ(JSONCoding::encode(PostsRescheduleParams{"p", Timestamp{0}, std::nullopt, false}),
            R"({"allowRateRisk":false,"at":"1970-01-01T00:00:00.000Z","postId":"p"})");
  EXPECT_EQ(JSONCoding::encode(PostsRetryParams{"p"}), R"({"postId":"p"})");
  EXPECT_EQ(JSONCoding::encode(PostsGetParams{"p"}), R"({"postId":"p"})");
  EXPECT_EQ(JSONCoding::encode(DraftsGetParams{"p"}), R"({"postId":"p"})");
}

TEST(PostMessages, ApprovalActivityAndMediaMessages) {
  // The initializers are positional, so reordering the fields of these records changes what the
  // values mean here.
  EXPECT_EQ(JSONCoding::encode(ApprovalsApproveParams{{"p1", "p2"}, true, std::nullopt}),
            R"({"postIds":["p1","p2"],"shiftIfLimited":true})");
  EXPECT_EQ(JSONCoding::encode(ApprovalsRejectParams{{}, std::nullopt}), R"({"postIds":[]})");
  EXPECT_EQ(JSONCoding::encode(ApprovalsRejectParams{{"p"}, "Not now"}),
            R"({"note":"Not now","postIds":["p"]})");
  EXPECT_EQ(JSONCoding::encode(ApprovalsApproveResult{}), R"({"items":[]})");
  EXPECT_EQ(JSONCoding::encode(ApprovalsRejectResult{}), R"({"items":[]})");
  EXPECT_EQ(JSONCoding::encode(ApprovalsListPendingResult{}), R"({"items":[]})");

  EXPECT_EQ(JSONCoding::encode(ActivityListParams{}), "{}");
  // A negative limit decodes unchanged, and null for an optional field reads the same as leaving
  // the key out.
  const auto activity =
      decodeParams<ActivityListParams>(R"({"limit":-5,"postId":null})", "activity.list");
  EXPECT_EQ(activity.limit, -5);
  EXPECT_FALSE(activity.postId.has_value());
  EXPECT_EQ(JSONCoding::encode(ActivityListResult{}), R"({"items":[]})");

  // The path is carried exactly as given: the tilde is not expanded and the capitals stay.
  EXPECT_EQ(JSONCoding::encode(MediaImportParams{"~/Pictures/A.PNG"}),
            R"({"path":"~/Pictures/A.PNG"})");
  EXPECT_EQ(JSONCoding::encode(MediaListResult{}), R"({"items":[]})");
}

TEST(RateMessages, CheckLimitsAndProposeTime) {
  EXPECT_EQ(JSONCoding::encode(PostsCheckLimitsParams{}), "{}");
  // scheduledAt and at are separate fields; they are given an hour apart so that a mix-up would
  // show in the encoded text.
  const auto check = decodeParams<PostsCheckLimitsParams>(
      R"({"targets":[{"accountId":"acc_1"}],"mediaIds":["med_1"],)"
      R"("scheduledAt":"2026-11-24T09:30:00Z","at":"2026-11-24T10:30:00Z"})",
      "posts.checkLimits");
  EXPECT_FALSE(check.postId.has_value());
  ASSERT_TRUE(check.targets.has_value());
  EXPECT_EQ(check.targets->at(0).accountId, "acc_1");
  EXPECT_EQ(JSONCoding::encode(check),
            R"({"at":"2026-11-24T10:30:00.000Z","mediaIds":["med_1"],)"
            R"("scheduledAt":"2026-11-24T09:30:00.000Z","targets":[{"accountId":"acc_1"}]})");
  // targets is optional as a whole, but once sent, each entry needs its accountId.
  EXPECT_EQ(failure<PostsCheckLimitsParams>(R"({"targets":[{}]})", "posts.checkLimits"),
            "Invalid params for posts.checkLimits: missing field targets.[0].accountId");

  const ScheduleProposeTimeParams propose{"post_1", 2, Timestamp{0}, std::nullopt};
  EXPECT_EQ(JSONCoding::encode(propose),
            R"({"at":"1970-01-01T00:00:00.000Z","postId":"post_1","revision":2})");
  // As with the edit messages, the revision must be given; it has no fallback in JSON.
  EXPECT_EQ(failure<ScheduleProposeTimeParams>(R"({"postId":"p","at":"2026-11-24T09:30:00Z"})",
                                               "schedule.proposeTime"),
            "Invalid params for schedule.proposeTime: missing field revision");
}

}  // namespace
}  // namespace larkwell
