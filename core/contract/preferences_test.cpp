/*
 * Pins the JSON form of the preference records, which matters beyond the wire because
 * AppPreferences is also what gets stored. Encoded text is compared with fixed strings, and
 * hand-written JSON is decoded to show what is tolerated and what is refused. The stored record
 * demands its four flags, while the update record takes any subset of its fields.
 */
#include "core/contract/preferences.h"

#include <gtest/gtest.h>

#include "core/contract/contract_test_support.h"

namespace larkwell {
namespace {

using namespace testing;

TEST(Preferences, AppPreferencesGolden) {
  const AppPreferences minimal{false, true, false, true, std::nullopt};
  // Keys come out in alphabetical order, not in declaration order, and an absent heardFrom is left
  // out, not written as null.
  expectGolden(minimal, R"({"analytics_opt_out":true,"ask_before_feedback":false,)"
                        R"("automatic_update_checks":true,"internal_install":false})");
  auto full = minimal;
  full.heardFrom = "a friend";
  expectGolden(
      full, R"({"analytics_opt_out":true,"ask_before_feedback":false,)"
            R"("automatic_update_checks":true,"heard_from":"a friend","internal_install":false})");
  // Decoding is looser than encoding: a null heardFrom reads as absent and the unknown key "other"
  // is skipped.
  EXPECT_EQ(JSONCoding::decode<AppPreferences>(
                R"({"analytics_opt_out":true,"ask_before_feedback":false,"heard_from":null,)"
                R"("automatic_update_checks":true,"internal_install":false,"other":1})"),
            minimal);
}

TEST(Preferences, AppPreferencesNeedsEveryFlagInSnakeCase) {
  expectFailure<AppPreferences>(
      R"({"ask_before_feedback":true,"analytics_opt_out":false,"internal_install":false})",
      DecodeErrorKind::keyNotFound, "automatic_update_checks");
  // The camel-case key counts as unknown, so the failure reported is the missing snake-case one.
  expectFailure<AppPreferences>(
      R"({"askBeforeFeedback":true,"analytics_opt_out":false,"internal_install":false,)"
      R"("automatic_update_checks":true})",
      DecodeErrorKind::keyNotFound, "ask_before_feedback");
  expectFailure<AppPreferences>(
      R"({"ask_before_feedback":"yes","analytics_opt_out":false,"internal_install":false,)"
      R"("automatic_update_checks":true})",
      DecodeErrorKind::typeMismatch, "ask_before_feedback");
}

TEST(Preferences, UpdateParams) {
  const auto empty = JSONCoding::decode<PreferencesUpdateParams>("{}");
  EXPECT_EQ(empty, PreferencesUpdateParams{});
  EXPECT_EQ(enc(empty), "{}");
  // Camel-case keys are not the record's: the update changes nothing.
  EXPECT_EQ(JSONCoding::decode<PreferencesUpdateParams>(
                R"({"askBeforeFeedback":true,"heardFrom":"web"})"),
            PreferencesUpdateParams{});
  // An empty heardFrom is a present value and is written as "", unlike an absent one.
  expectGolden(PreferencesUpdateParams{true, false, true, false, ""},
               R"({"analytics_opt_out":false,"ask_before_feedback":true,)"
               R"("automatic_update_checks":false,"heard_from":"","internal_install":true})");
  // A present false must survive encoding, or an update could never switch a flag off.
  expectGolden(PreferencesUpdateParams{.automaticUpdateChecks = false},
               R"({"automatic_update_checks":false})");
}

TEST(Preferences, GetParamsAcceptAnything) {
  for (const char* text : {"{}", R"({"x":1})", "null", "[]"})
    EXPECT_EQ(decodeParams<PreferencesGetParams>(text, "preferences.get"), PreferencesGetParams{})
        << text;
  EXPECT_EQ(enc(PreferencesGetParams{}), "{}");
}

}  // namespace
}  // namespace larkwell
