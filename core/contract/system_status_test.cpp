/*
 * Pins down the JSON form of the setup status records: which keys are written, which are required,
 * and which error kind and key path a bad input gives. Golden cases fix the exact text, failure
 * cases spoil one key of an otherwise complete object, and a round trip covers a filled-in record.
 */
#include "core/contract/system_status.h"

#include <gtest/gtest.h>

#include "core/contract/contract_test_support.h"

namespace larkwell {
namespace {

using namespace testing;

TEST(SystemStatusRecords, ParamsAcceptAnything) {
  // null and [] must decode as well as an object, so decoding these parameters cannot insist on a
  // JSON object.
  for (const char* text : {"{}", R"({"verbose":true,"x":[1]})", "null", "[]"})
    EXPECT_EQ(JSONCoding::decode<SystemStatusParams>(text), SystemStatusParams{}) << text;
  EXPECT_EQ(enc(SystemStatusParams{}), "{}");
}

TEST(SystemStatusRecords, EmptyListsAreWrittenAndEveryKeyIsRequired) {
  // Only three members are set; the empty lists, the stopped engine with 0 restarts and the 0
  // approvals in the golden text come from the record's defaults.
  SetupStatus status;
  status.appVersion = "1.2.0";
  status.nextSteps = {"Open Larkwell."};
  status.guideUri = "guide://index";
  expectGolden(status, R"({"accounts":[],"agents":[],"appVersion":"1.2.0",)"
                       R"("engine":{"restarts":0,"state":"stopped"},"guideUri":"guide://index",)"
                       R"("nextSteps":["Open Larkwell."],"pendingApprovals":0})");
  // Keys the record does not declare are ignored.
  EXPECT_EQ(JSONCoding::decode<SetupStatus>(
                R"({"accounts":[],"agents":[],"appVersion":"1.2.0","extra":1,)"
                R"("engine":{"restarts":0,"state":"stopped"},"guideUri":"guide://index",)"
                R"("nextSteps":["Open Larkwell."],"pendingApprovals":0})"),
            status);
  expectFailure<SetupStatus>(
      R"({"accounts":[],"agents":[],"appVersion":"1","engine":{"restarts":0,"state":"stopped"},)"
      R"("nextSteps":[],"pendingApprovals":0})",
      DecodeErrorKind::keyNotFound, "guideUri");
  // A required key that is present but null is reported as valueNotFound, apart from the
  // keyNotFound of a key left out.
  expectFailure<SetupStatus>(
      R"({"accounts":[],"agents":[],"appVersion":"1","engine":{"restarts":0,"state":"stopped"},)"
      R"("guideUri":"g","nextSteps":[],"pendingApprovals":null})",
      DecodeErrorKind::valueNotFound, "pendingApprovals");
}

TEST(SystemStatusRecords, AgentIntegrationAndKinds) {
  expectGolden(AgentIntegration{AgentKind::claudeDesktop, true, false, true},
               R"({"agent":"claude_desktop","detected":true,"mcpConfigured":false,)"
               R"("skillsInstalled":true})");
  // "claude" alone is no wire string of AgentKind, so the error is dataCorrupted at agent rather
  // than a missing key.
  expectFailure<AgentIntegration>(
      R"({"agent":"claude","detected":true,"mcpConfigured":false,"skillsInstalled":true})",
      DecodeErrorKind::dataCorrupted, "agent");
  expectFailure<AgentIntegration>(R"({"agent":"codex","detected":true,"mcpConfigured":false})",
                                  DecodeErrorKind::keyNotFound, "skillsInstalled");

  SetupStatus full;
  full.appVersion = "1.2.0";
  full.engine.state = EngineState::running;
  full.engine.browser = "Chromium";
  Account account;
  account.id = "acc_1";
  account.handle = "maker";
  full.accounts = {account};
  full.agents = {{AgentKind::claudeCode, true, true, true},
                 {AgentKind::cursor, false, false, false}};
  full.pendingApprovals = 3;
  full.nextSteps = {"a", "b"};
  full.guideUri = "guide://index";
  expectRoundTrip(full);
}

}  // namespace
}  // namespace larkwell
