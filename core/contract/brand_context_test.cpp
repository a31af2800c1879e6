/*
 * Fixes how the brand context and the "context.*" parameters look as JSON and which texts they
 * refuse. The first test compares the empty and the full profile with exact texts, the second
 * decodes damaged profiles and checks the kind and path of each error, and the third covers the
 * parameter records. A theme throughout is the difference between a missing value and an empty
 * one, since an update treats the first as no change and the second as a change.
 */
#include "core/contract/brand_context.h"

#include <gtest/gtest.h>

#include <string>

#include "core/contract/contract_test_support.h"

namespace larkwell {
namespace {

using namespace testing;

TEST(BrandContextContract, Golden) {
  // The profile before any is stored carries exactly the five required keys.

  const BrandContext full{.productName = "Larkwell",
                          .productUrl = "https://larkwell.app",
                          .pitch = "Plan and publish posts about what you build",
                          .audience = "Solo founders",
                          .goal = MarketingGoal::signups,
                          .stage = MarketingStage::preLaunch,
                          .brandVoice = "Plain, specific, a little dry",
                          .networks = {{PublicNetwork::x, PublicNetwork::fixture}},
                          .hoursPerWeek = 7.5,
                          .postingRules = {"No hashtags", "Show numbers"},
                          .updatedAt = at("2025-03-01T09:00:00Z")};
  // The helper takes the required keys from the first text and the optional ones from the keys
  // that only the second has, here six from goal to stage. A new optional field is therefore
  // tested only if it is set in `full` and in its text.
  expectWireForms(emptyBrandContext(),
                  R"({"audience":"","brandVoice":"","postingRules":[],"productName":"",)"
                  R"("updatedAt":"1970-01-01T00:00:00.000Z"})",
                  full,
                  R"({"audience":"Solo founders","brandVoice":"Plain, specific, a little dry",)"
                  R"("goal":"signups","hoursPerWeek":7.5,"networks":["x","fixture"],)"
                  R"("pitch":"Plan and publish posts about what you build",)"
                  R"("postingRules":["No hashtags","Show numbers"],"productName":"Larkwell",)"
                  R"("productUrl":"https://larkwell.app","stage":"pre_launch",)"
                  R"("updatedAt":"2025-03-01T09:00:00.000Z"})");

  // One millisecond is enough to make two profiles differ, so equality covers updatedAt at full
  // precision.
  auto later = full;
  later.updatedAt = at("2025-03-01T09:00:00.001Z");
  EXPECT_NE(later, full);
  auto noNetworks = full;
  noNetworks.networks = std::vector<PublicNetwork>{};
  EXPECT_NE(noNetworks, full);
  // An empty list is written as [] and not left out; leaving it out would read back as none.
  EXPECT_EQ(JSONCoding::toJson(noNetworks).at("networks"), Json::array());
}

TEST(BrandContextContract, Decoding) {
  // A fragment without braces and without postingRules, so each case can add its own keys. That is
  // why the additions begin with a comma.
  const std::string required =
      R"("productName":"p","audience":"a","brandVoice":"v","updatedAt":"2025-03-01T09:00:00Z")";
  const auto bare =
      JSONCoding::decode<BrandContext>("{" + required + R"(,"postingRules":[],"pitch":null})");
  EXPECT_FALSE(bare.productUrl || bare.pitch || bare.goal || bare.stage || bare.networks ||
               bare.hoursPerWeek);
  // The null pitch does not come back as a key, and the time read without a fraction is written
  // with three decimals.
  EXPECT_EQ(JSONCoding::encode(bare),
            R"({"audience":"a","brandVoice":"v","postingRules":[],"productName":"p",)"
            R"("updatedAt":"2025-03-01T09:00:00.000Z"})");
  // A JSON integer is accepted for a double field, while the string "6" in the cases below is a
  // type mismatch.
  EXPECT_EQ(
      JSONCoding::decode<BrandContext>("{" + required + R"(,"postingRules":[],"hoursPerWeek":6})")
          .hoursPerWeek,
      6.0);

  struct Case {
    std::string extra;
    DecodeErrorKind kind;
    std::string path;
  };
  // The kinds tell the causes apart: a missing key, a null in a required field, a wrong JSON type,
  // and a right type with an unknown value. "preLaunch" fails because the wire string is
  // "pre_launch". List positions count from 0, so in ["x","youtube"] the second entry gives
  // "networks.[1]".
  const Case cases[] = {
      {"", DecodeErrorKind::keyNotFound, "postingRules"},
      {R"(,"postingRules":null)", DecodeErrorKind::valueNotFound, "postingRules"},
      {R"(,"postingRules":[],"goal":"growth")", DecodeErrorKind::dataCorrupted, "goal"},
      {R"(,"postingRules":[],"stage":"preLaunch")", DecodeErrorKind::dataCorrupted, "stage"},
      {R"(,"postingRules":[],"hoursPerWeek":"6")", DecodeErrorKind::typeMismatch, "hoursPerWeek"},
      {R"(,"postingRules":[],"networks":"x")", DecodeErrorKind::typeMismatch, "networks"},
      {R"(,"postingRules":[],"networks":["x","youtube"])", DecodeErrorKind::dataCorrupted,
       "networks.[1]"},
  };
  for (const auto& c : cases)
    expectFailure<BrandContext>("{" + required + c.extra + "}", c.kind, c.path);

  // Written out in full because `required` already holds a valid updatedAt. A date without a time
  // is still a string, so the error is dataCorrupted and not typeMismatch.
  expectFailure<BrandContext>(
      R"({"productName":"p","audience":"a","brandVoice":"v","postingRules":[],"updatedAt":"2025-03-01"})",
      DecodeErrorKind::dataCorrupted, "updatedAt");
  EXPECT_EQ(allCases<MarketingStage>(),
            (std::vector<MarketingStage>{MarketingStage::preLaunch, MarketingStage::launched,
                                         MarketingStage::growing}));
  EXPECT_EQ(allCases<MarketingGoal>().size(), 4u);
}

TEST(BrandContextContract, Parameters) {
  // A record without fields reads any valid JSON, even a list, null or a number, and is written
  // back as {}.
  for (const auto* any : {"{}", R"({"productName":"x"})", "[]", "null", "7"})
    EXPECT_EQ(JSONCoding::decode<ContextGetParams>(any), ContextGetParams{});
  EXPECT_EQ(JSONCoding::encode(ContextGetParams{}), "{}");

  EXPECT_EQ(JSONCoding::decode<ContextUpdateParams>("{}"), ContextUpdateParams{});
  // The null pitch counts as absent. The record has no updatedAt, so that key is ignored and its
  // value "x" is never read as a time.
  EXPECT_EQ(JSONCoding::decode<ContextUpdateParams>(R"({"pitch":null,"updatedAt":"x"})"),
            ContextUpdateParams{});
  // Empty values must arrive as present: if they turned into none, a user could no longer clear a
  // field through an update.
  const auto emptyValues =
      JSONCoding::decode<ContextUpdateParams>(R"({"networks":[],"pitch":"","postingRules":[]})");
  EXPECT_EQ(emptyValues.networks, std::vector<PublicNetwork>{});
  EXPECT_EQ(emptyValues.pitch, "");
  // The inner braces make a one-entry list and the outer ones the optional around it. The double 2
  // is written as 2, without a fraction.
  expectGolden(ContextUpdateParams{.productName = "p",
                                   .productUrl = "u",
                                   .pitch = "i",
                                   .audience = "a",
                                   .goal = MarketingGoal::launch,
                                   .stage = MarketingStage::growing,
                                   .brandVoice = "v",
                                   .networks = {{PublicNetwork::tiktok}},
                                   .hoursPerWeek = 2,
                                   .postingRules = {{"r"}}},
               R"({"audience":"a","brandVoice":"v","goal":"launch","hoursPerWeek":2,)"
               R"("networks":["tiktok"],"pitch":"i","postingRules":["r"],"productName":"p",)"
               R"("productUrl":"u","stage":"growing"})");
  expectFailure<ContextUpdateParams>(R"({"goal":"Launch"})", DecodeErrorKind::dataCorrupted,
                                     "goal");
}

}  // namespace
}  // namespace larkwell
