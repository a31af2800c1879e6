/*
 * Pins the JSON form of the diagnostics records: the text they encode to, the snake-case keys they
 * are read by and the errors that bad input raises. The tests start from a shared minimal bundle,
 * which they either extend in code or damage as JSON before decoding, or from short JSON texts of
 * their own.
 */
#include "core/contract/diagnostics.h"

#include <gtest/gtest.h>

#include "core/contract/contract_test_support.h"

namespace larkwell {
namespace {

using namespace testing;

Diagnostics minimalBundle() {
  Diagnostics d;
  d.generatedAt = at("2026-11-24T09:30:00Z");
  d.appVersion = "1.2.0";
  d.os = "Debian GNU/Linux 12";
  d.arch = "x86_64";
  d.engineState = EngineState::stopped;
  d.engineRestarts = 0;
  return d;
}

// Empty lists must still appear as [], while unset optionals such as engine_version leave no key
// at all. The expected text has its keys in alphabetical order, not in the order of declaration.
TEST(DiagnosticsRecords, MinimalBundleKeepsItsLists) {
  expectGolden(minimalBundle(),
               R"({"accounts":[],"app_version":"1.2.0","arch":"x86_64","checks":[],)"
               R"("engine_restarts":0,"engine_state":"stopped",)"
               R"("generated_at":"2026-11-24T09:30:00.000Z","os":"Debian GNU/Linux 12",)"
               R"("recent_operations":[],"recent_tool_calls":[]})");
}

TEST(DiagnosticsRecords, FullBundle) {
  auto d = minimalBundle();
  d.engineVersion = "6.1.0";
  d.adaptersVersion = "2026.11.1";
  d.engineState = EngineState::running;
  d.engineRestarts = 2;
  d.engineError = "Engine stopped answering: timeout";
  d.browser = "Chromium 131";
  // One account has no methods and the other has two, which covers the empty list and the kept
  // order.
  d.accounts = {
      {Network::threads, AccountStatus::needsYou, {}},
      {Network::x, AccountStatus::connected, {ConnectionMethod::webUi, ConnectionMethod::inPage}}};
  d.checks = {DoctorCheck{
      "account:<account>", "Threads", DoctorCheckStatus::warn, "Check.", {}, true, std::nullopt}};
  d.recentToolCalls = {DiagnosticCall{"drafts_create", "ok", at("2026-11-24T09:29:00Z"), 12, {}}};
  // The second operation leaves network, method and outcome unset, so their keys vanish from the
  // text; its detail is a plain string and stays as "".
  d.recentOperations = {
      DiagnosticOperation{at("2026-11-24T09:28:00Z"), "posts.publish", Network::x,
                          ConnectionMethod::webUi, OutcomeClass::unknownWrite, "Timed out."},
      DiagnosticOperation{at("2026-11-24T09:27:00Z"), "drafts.create", {}, {}, {}, ""}};
  expectGolden(
      d, R"({"accounts":[{"methods_available":[],"network":"threads","status":"needs_you"},)"
         R"({"methods_available":["web_ui","in_page"],"network":"x","status":"connected"}],)"
         R"("adapters_version":"2026.11.1","app_version":"1.2.0","arch":"x86_64",)"
         R"("browser":"Chromium 131","checks":[{"detail":"Check.","fix":[],)"
         R"("id":"account:<account>","needs_user":true,"status":"warn","title":"Threads"}],)"
         R"("engine_error":"Engine stopped answering: timeout","engine_restarts":2,)"
         R"("engine_state":"running","engine_version":"6.1.0",)"
         R"("generated_at":"2026-11-24T09:30:00.000Z","os":"Debian GNU/Linux 12",)"
         R"("recent_operations":[{"action":"posts.publish","at":"2026-11-24T09:28:00.000Z",)"
         R"("detail":"Timed out.","method":"web_ui","network":"x","outcome":"unknown_write"},)"
         R"({"action":"drafts.create","at":"2026-11-24T09:27:00.000Z","detail":""}],)"
         R"("recent_tool_calls":[{"at":"2026-11-24T09:29:00.000Z","duration_ms":12,)"
         R"("outcome":"ok","tool":"drafts_create"}]})");
}

TEST(DiagnosticsRecords, CamelCaseKeysAreNotRead) {
  auto json = JSONCoding::toJson(minimalBundle());
  json.erase("app_version");
  json["appVersion"] = "1.2.0";
  // Under its camel-case name the required value counts as missing, and the error names the
  // snake-case key.
  expectFailure<Diagnostics>(JSONCoding::dump(json), DecodeErrorKind::keyNotFound, "app_version");
  // Rebuilt because the object above lacks app_version and would fail on that first. An optional
  // under an unknown key raises no error; it is ignored and the field stays empty.
  json = JSONCoding::toJson(minimalBundle());
  json["engineVersion"] = "6.1.0";
  EXPECT_FALSE(JSONCoding::fromJson<Diagnostics>(json).engineVersion.has_value());
  // A null in a required field fails as valueNotFound, not as keyNotFound like an absent key.
  json["engine_restarts"] = nullptr;
  expectFailure<Diagnostics>(JSONCoding::dump(json), DecodeErrorKind::valueNotFound,
                             "engine_restarts");
  // The empty default of the member does not stand in for a missing key when decoding.
  expectFailure<DiagnosticAccount>(R"({"network":"x","status":"connected","methodsAvailable":[]})",
                                   DecodeErrorKind::keyNotFound, "methods_available");
  // Leaving out network and method is accepted, but an unknown outcome is an error even though the
  // field is optional; it is not read as absent.
  expectFailure<DiagnosticOperation>(R"({"at":"2026-11-24T09:28:00Z","action":"a","detail":"",)"
                                     R"("outcome":"fine"})",
                                     DecodeErrorKind::dataCorrupted, "outcome");
}

TEST(DiagnosticsRecords, BuildParamsAcceptAnything) {
  // With no fields to read, an array, null and an object with an unknown key all decode to the
  // same value.
  for (const char* text : {"{}", "[1]", "null", R"({"x":true})"})
    EXPECT_EQ(decodeParams<DiagnosticsBuildParams>(text, "diagnostics.build"),
              DiagnosticsBuildParams{})
        << text;
  EXPECT_EQ(enc(DiagnosticsBuildParams{}), "{}");
}

}  // namespace
}  // namespace larkwell
