/*
 * Pins the JSON form of the plan records and of the "plan.*" parameters and result. Two builders
 * supply a small item and a small plan, which the tests copy and fill in or edit as JSON to break
 * one field at a time. Golden checks compare exact text, and failure checks compare the kind of
 * decoding error and the path it names. The last test follows such an error through decodeParams
 * to the message a caller reads.
 */
#include "core/contract/plan.h"

#include <gtest/gtest.h>

#include <string>

#include "core/contract/contract_test_support.h"
#include "core/contract/params.h"

namespace larkwell {
namespace {

using namespace testing;

// Leaves the optional fields unset, so the item encodes with only its six required keys.
// Designated initializers must follow the order of the members, so reordering PlanItem breaks the
// build here.
PlanItem item(std::string id, std::string_view date) {
  return PlanItem{.id = std::move(id),
                  .date = at(date),
                  .network = Network::x,
                  .theme = "Build in public",
                  .idea = "Week one numbers",
                  .status = PlanItemStatus::planned};
}

// The smallest complete plan: empty lists, but each scalar set to something other than its
// default, such as agent where the default is user. A member lost in coding therefore shows up.
// Each call returns a fresh value that a test may change freely.
MarketingPlan samplePlan() {
  return MarketingPlan{.id = "plan_1",
                       .title = "Launch month",
                       .goal = "Get the first 100 sign-ups",
                       .startsOn = at("2025-03-03T00:00:00Z"),
                       .weeks = 4,
                       .themes = {},
                       .cadence = {},
                       .items = {},
                       .createdBy = Actor::agent,
                       .createdAt = at("2025-03-01T09:00:00Z"),
                       .updatedAt = at("2025-03-01T09:00:00Z")};
}

TEST(PlanContract, Golden) {
  auto full = samplePlan();
  full.themes = {"Build in public", "Customer stories"};
  // A whole number of posts is written without a fraction, 5 and not 5.0, while 0.5 keeps its own.
  full.cadence = {PlanCadence{.network = Network::x, .postsPerWeek = 5},
                  PlanCadence{.network = Network::threads, .postsPerWeek = 0.5}};
  // Sets all six optional fields and a status other than the default, to stand beside an item that
  // has none of them.
  auto rich = item("pli_2", "2025-03-05T00:00:00Z");
  rich.network = Network::threads;
  rich.format = PostFormat::image;
  rich.hookId = "hok_1";
  rich.sourceSwipeId = "swp_1";
  rich.ideaId = "ida_1";
  rich.draftPostId = "pst_1";
  rich.note = "use the chart";
  rich.status = PlanItemStatus::drafted;
  full.items = {item("pli_1", "2025-03-03T00:00:00Z"), rich};
  // Empty lists are written as [], whereas unset optional fields, as in item pli_1, leave no key.
  // Timestamps gain milliseconds: 2025-03-03T00:00:00Z comes out as 2025-03-03T00:00:00.000Z.
  expectWireForms(
      samplePlan(),
      R"({"cadence":[],"createdAt":"2025-03-01T09:00:00.000Z","createdBy":"agent",)"
      R"("goal":"Get the first 100 sign-ups","id":"plan_1","items":[],)"
      R"("startsOn":"2025-03-03T00:00:00.000Z","themes":[],"title":"Launch month",)"
      R"("updatedAt":"2025-03-01T09:00:00.000Z","weeks":4})",
      full,
      R"({"cadence":[{"network":"x","postsPerWeek":5},{"network":"threads","postsPerWeek":0.5}],)"
      R"("createdAt":"2025-03-01T09:00:00.000Z","createdBy":"agent",)"
      R"("goal":"Get the first 100 sign-ups","id":"plan_1","items":[)"
      R"({"date":"2025-03-03T00:00:00.000Z","id":"pli_1","idea":"Week one numbers",)"
      R"("network":"x","status":"planned","theme":"Build in public"},)"
      R"({"date":"2025-03-05T00:00:00.000Z","draftPostId":"pst_1","format":"image",)"
      R"("hookId":"hok_1","id":"pli_2","idea":"Week one numbers","ideaId":"ida_1",)"
      R"("network":"threads","note":"use the chart","sourceSwipeId":"swp_1",)"
      R"("status":"drafted","theme":"Build in public"}],)"
      R"("startsOn":"2025-03-03T00:00:00.000Z","themes":["Build in public","Customer stories"],)"
      R"("title":"Launch month","updatedAt":"2025-03-01T09:00:00.000Z","weeks":4})");

  // Equality covers the order of the items, not just the set of them, and also updatedAt: one
  // second of difference is enough to make two plans unequal.
  auto swapped = full;
  std::swap(swapped.items[0], swapped.items[1]);
  EXPECT_NE(swapped, full);
  auto later = full;
  later.updatedAt = at("2025-03-01T09:00:01Z");
  EXPECT_NE(later, full);

  EXPECT_EQ(allCases<PlanItemStatus>(),
            (std::vector<PlanItemStatus>{PlanItemStatus::planned, PlanItemStatus::drafted,
                                         PlanItemStatus::done, PlanItemStatus::skipped}));
}

// Encodes a valid record, then damages one key of the JSON at a time. Each bad value must be put
// right before the next is set, or the failure could name the earlier field instead of the
// expected one.
TEST(PlanContract, Decoding) {
  auto itemJson = JSONCoding::toJson(item("pli_1", "2025-03-03T00:00:00Z"));
  // The member default, planned, does not stand in for a missing key. The default serves code that
  // builds the record; decoding still requires the field.
  itemJson.erase("status");
  expectFailure<PlanItem>(JSONCoding::dump(itemJson), DecodeErrorKind::keyNotFound, "status");
  // A string that names no case counts as corrupted data, not as a type mismatch or a missing key.
  itemJson["status"] = "published";
  expectFailure<PlanItem>(JSONCoding::dump(itemJson), DecodeErrorKind::dataCorrupted, "status");

  auto planJson = JSONCoding::toJson(samplePlan());
  planJson["goal"] = "growth";  // free text, not a marketing goal
  EXPECT_EQ(JSONCoding::fromJson<MarketingPlan>(planJson).goal, "growth");
  // A fraction is a JSON number but does not fit the integer field, so it is refused rather than
  // rounded to 2 or 3.
  planJson["weeks"] = 2.5;
  expectFailure<MarketingPlan>(JSONCoding::dump(planJson), DecodeErrorKind::dataCorrupted, "weeks");
  planJson["weeks"] = 2;
  // A bare day is not enough; the timestamp needs its time and "Z" as well.
  planJson["startsOn"] = "2025-03-03";
  expectFailure<MarketingPlan>(JSONCoding::dump(planJson), DecodeErrorKind::dataCorrupted,
                               "startsOn");
  planJson["startsOn"] = "2025-03-03T00:00:00Z";
  // The braces build an array holding one object that has only a network. The path in the error
  // counts from zero and puts the index in brackets, giving cadence.[0].postsPerWeek.
  planJson["cadence"] = {{{"network", "x"}}};
  expectFailure<MarketingPlan>(JSONCoding::dump(planJson), DecodeErrorKind::keyNotFound,
                               "cadence.[0].postsPerWeek");

  // Keys the service assigns are not part of an input and are dropped.
  const auto input = JSONCoding::decode<PlanItemInput>(
      R"({"date":"2025-03-03T00:00:00Z","network":"x","theme":"t","idea":"i",)"
      R"("id":"pli_9","status":"done","draftPostId":"pst_9"})");
  // Encoding the input again shows that nothing of id, status or draftPostId was kept.
  EXPECT_EQ(JSONCoding::encode(input),
            R"({"date":"2025-03-03T00:00:00.000Z","idea":"i","network":"x","theme":"t"})");
}

TEST(PlanContract, Parameters) {
  // The record has no fields, so decoding accepts an object with unknown keys and even an array or
  // null, instead of insisting on {}.
  for (const auto* any : {"{}", R"({"plan":1})", "[]", "null"})
    EXPECT_EQ(JSONCoding::decode<PlanGetParams>(any), PlanGetParams{});
  EXPECT_EQ(JSONCoding::encode(PlanGetParams{}), "{}");

  expectGolden(PlanGetResult{}, "{}");
  // An explicit null reads the same as a missing key, so both mean that there is no plan.
  EXPECT_EQ(JSONCoding::decode<PlanGetResult>(R"({"plan":null})"), PlanGetResult{});
  expectGolden(PlanGetResult{.plan = samplePlan()},
               "{\"plan\":" + JSONCoding::encode(samplePlan()) + "}");

  // Deliberately lacks its outer braces, so that each check can add or leave out items before
  // closing the object.
  const std::string save =
      R"("title":"t","goal":"g","startsOn":"2025-03-03T00:00:00Z","weeks":2,"themes":[],)"
      R"("cadence":[{"network":"x","postsPerWeek":0.5}])";
  expectFailure<PlanSaveParams>("{" + save + "}", DecodeErrorKind::keyNotFound, "items");
  // Empty themes and items decode without error. The ranges given in the field notes, 1 to 10
  // themes and 1 to 120 items, are therefore not enforced by decoding.
  const auto saved = JSONCoding::decode<PlanSaveParams>("{" + save + R"(,"items":[]})");
  EXPECT_EQ(saved.cadence.at(0).postsPerWeek, 0.5);
  expectGolden(
      PlanSaveParams{.title = "t",
                     .goal = "g",
                     .startsOn = at("2025-03-03T00:00:00Z"),
                     .weeks = 2,
                     .themes = {"a"},
                     .cadence = {},
                     .items = {PlanItemInput{.date = at("2025-03-04T00:00:00Z"),
                                             .network = Network::tiktok,
                                             .theme = "a",
                                             .idea = "i",
                                             .format = PostFormat::video,
                                             .hookId = "hok_1",
                                             .sourceSwipeId = "swp_1",
                                             .ideaId = "ida_1",
                                             .note = "n"}}},
      R"({"cadence":[],"goal":"g","items":[{"date":"2025-03-04T00:00:00.000Z","format":"video",)"
      R"("hookId":"hok_1","idea":"i","ideaId":"ida_1","network":"tiktok","note":"n",)"
      R"("sourceSwipeId":"swp_1","theme":"a"}],"startsOn":"2025-03-03T00:00:00.000Z",)"
      R"("themes":["a"],"title":"t","weeks":2})");

  // Null and absent give equal records, so after decoding nobody can tell them apart, and a null
  // cannot serve as a request to clear the note.
  EXPECT_EQ(JSONCoding::decode<PlanUpdateItemParams>(R"({"itemId":"pli_1"})"),
            JSONCoding::decode<PlanUpdateItemParams>(R"({"itemId":"pli_1","note":null})"));
  EXPECT_EQ(JSONCoding::decode<PlanUpdateItemParams>(R"({"itemId":"pli_1"})"),
            PlanUpdateItemParams{.itemId = "pli_1"});
  expectFailure<PlanUpdateItemParams>(R"({"itemId":"pli_1","status":"published"})",
                                      DecodeErrorKind::dataCorrupted, "status");
  // An empty note is a value of its own: it is written as "" and not dropped like an unset one.
  expectGolden(PlanUpdateItemParams{.itemId = "pli_1",
                                    .status = PlanItemStatus::skipped,
                                    .draftPostId = "pst_1",
                                    .date = at("2025-03-10T00:00:00Z"),
                                    .idea = "i",
                                    .note = ""},
               R"({"date":"2025-03-10T00:00:00.000Z","draftPostId":"pst_1","idea":"i",)"
               R"("itemId":"pli_1","note":"","status":"skipped"})");
}

// Traces the whole text. The bare date fails as corrupted data at items.[0].date,
// describeDecodeError puts that path before the description, and throwInvalidParams adds the
// method name in front.
TEST(PlanContract, InvalidParamsTextForANestedItem) {
  try {
    decodeParams<PlanSaveParams>(
        R"({"title":"t","goal":"g","startsOn":"2025-03-03T00:00:00Z","weeks":1,"themes":[],)"
        R"("cadence":[],"items":[{"date":"2025-03-03","network":"x","theme":"t","idea":"i"}]})",
        "plan.save");
    // Without this line the test would pass silently if decoding stopped throwing.
    ADD_FAILURE() << "decoded";
  } catch (const CoreError& e) {
    EXPECT_EQ(e.message(),
              "Invalid params for plan.save: items.[0].date: Expected an ISO 8601 UTC timestamp "
              "like 2026-11-24T09:30:00Z, got 2025-03-03");
  }
}

}  // namespace
}  // namespace larkwell
