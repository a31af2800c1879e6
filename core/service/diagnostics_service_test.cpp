/*
 * Checks what ends up in the diagnostics bundle and what is kept out of it. The tests plant
 * operations, accounts, engine errors and checks through the fixture, build the bundle and look
 * for secrets, home paths and account identifiers in the result. Most hand in their own list of
 * checks, so the outcome does not hang on the machine running them.
 */
#include <gtest/gtest.h>

#include "core/service/service_test_support.h"
#include "core/service/system_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

struct DiagnosticsTest : ::testing::Test, testing::ServiceFixture {
  // A fixed home folder makes the shortening of paths to "~" the same on every machine.
  DiagnosticsTest() { service->setHomeFolder("/home/ada"); }
  Operation addOperation(std::string action, std::string detail,
                         std::optional<std::string> accountId = std::nullopt) {
    // Operations are read back by time, newest first. Moving the clock one second before each
    // write gives them distinct times and so a definite order.
    clock.advance(1s);
    return db.write([&](WriteTx& tx) {
      return service->logOperation(tx, Actor::user, std::move(action), std::move(detail),
                                   {.accountId = std::move(accountId)});
    });
  }
};

TEST_F(DiagnosticsTest, WithoutEngineAndWithGivenEmptyChecks) {
  // Attaching a null engine takes the fixture's engine away, which leads to the stopped state with
  // its fixed error text.
  service->attach(std::shared_ptr<EngineControlling>());
  // The list is given but empty, so no checks are run in its place.
  const Diagnostics d = service->diagnosticsBuild(std::vector<DoctorCheck>{});
  EXPECT_EQ(d.engineState, EngineState::stopped);
  EXPECT_EQ(d.engineRestarts, 0);
  EXPECT_EQ(d.engineError, "The engine is not attached.");
  EXPECT_FALSE(d.engineVersion);
  EXPECT_FALSE(d.adaptersVersion);
  EXPECT_FALSE(d.browser);
  EXPECT_TRUE(d.checks.empty());
  EXPECT_EQ(d.appVersion, "0.0.0-test");
  EXPECT_EQ(d.generatedAt, clock.now());
  // Without a list the bundle runs the checks itself, never the server probe.
  const auto server = std::make_shared<testing::FakeApiServer>();
  // The fake server counts its calls, which lets the test prove that running the checks did not
  // reach it.
  service->setProductServer(server);
  const Diagnostics ran = service->diagnosticsBuild();
  EXPECT_EQ(ran.checks.front().id, "app");
  EXPECT_EQ(server->feedCalls(), 0);
}

// Plants the same password in an audit detail, an engine error and a fix line, together with home
// paths and an account id, and follows each into the bundle.
TEST_F(DiagnosticsTest, PlantedSecretsAndIdentifiersAreScrubbed) {
  const Account acc = addAccount(Network::x, "secretmaker");
  const std::string secret = "password=Hunter2Planted";
  // The action is one whose detail is kept, so the text has to come through scrubbed and not
  // simply be dropped.
  addOperation("accounts.resume",
               "Resumed " + acc.id + " with " + secret + " from /home/ada/notes.txt", acc.id);
  // "posts.create" matches none of the kept prefixes, so its detail is left out entirely, although
  // the network is still reported.
  addOperation("posts.create", "Created a post about " + secret, acc.id);
  std::string words;
  while (words.size() < 250) words += "ab ";
  // 250 characters exceed the limit of 200 for details, so the result is the first 200 and an
  // ellipsis.
  words.resize(250);
  addOperation("publish.attempt", words);
  engine->healthValue.withLock([&](EngineHealth& h) { h.lastError = "crashed: " + secret; });

  DoctorCheck planted;
  planted.id = "account:" + acc.id;
  planted.title = "X account";
  planted.status = DoctorCheckStatus::warn;
  planted.detail = "Account " + acc.id + " failed";
  planted.fix = {"Open /home/ada/profiles/x", "Look in /home/ada", secret};
  planted.needsUser = true;
  planted.tellUser = "Tell " + acc.id;
  const Diagnostics d = service->diagnosticsBuild(std::vector<DoctorCheck>{planted});

  ASSERT_EQ(d.recentOperations.size(), 3u);
  EXPECT_EQ(d.recentOperations[0].action, "publish.attempt");  // newest first
  EXPECT_EQ(d.recentOperations[0].detail, words.substr(0, 200) + "\u2026");
  EXPECT_EQ(d.recentOperations[1].detail, "");
  EXPECT_EQ(d.recentOperations[1].network, Network::x);
  EXPECT_EQ(d.recentOperations[2].detail.find("Hunter2"), std::string::npos);
  // Audit details keep the account identifier; check texts do not.
  EXPECT_NE(d.recentOperations[2].detail.find(acc.id), std::string::npos);

  ASSERT_EQ(d.checks.size(), 1u);
  const DoctorCheck& c = d.checks[0];
  EXPECT_EQ(c.id, "account:<account>");
  EXPECT_EQ(c.title, planted.title);
  EXPECT_EQ(c.status, planted.status);
  EXPECT_TRUE(c.needsUser);
  EXPECT_EQ(c.detail, "Account <account> failed");
  // What follows the home folder is hidden as well: "/home/ada/profiles/x" becomes "~/<path>",
  // while the bare folder becomes "~".
  EXPECT_EQ(c.fix[0], "Open ~/<path>");
  EXPECT_EQ(c.fix[1], "Look in ~");
  EXPECT_EQ(c.tellUser, "Tell <account>");

  // The operations are left out of this search because their details may keep the account id, as
  // checked above.
  const std::string json = JSONCoding::encode(d.checks) + JSONCoding::encode(d.engineError) +
                           JSONCoding::encode(d.accounts);
  EXPECT_EQ(json.find("Hunter2Planted"), std::string::npos) << json;
  EXPECT_EQ(json.find(acc.id), std::string::npos) << json;
  EXPECT_EQ(json.find("secretmaker"), std::string::npos) << json;
  EXPECT_EQ(json.find("/home/ada"), std::string::npos) << json;
}

TEST_F(DiagnosticsTest, AccountsAreReducedAndOperationsOfRemovedAccountsKept) {
  const Account acc = addAccount(Network::x, "maker");
  // No account with this id exists, as would be the case after a removal. The operation must still
  // appear, just without a network.
  addOperation("account.removed", "gone", "acc_removed");
  const Diagnostics d = service->diagnosticsBuild(std::vector<DoctorCheck>{});
  ASSERT_EQ(d.accounts.size(), 1u);
  EXPECT_EQ(d.accounts[0].network, Network::x);
  EXPECT_EQ(d.accounts[0].status, acc.status);
  EXPECT_TRUE(d.accounts[0].methodsAvailable.empty());
  ASSERT_EQ(d.recentOperations.size(), 1u);
  EXPECT_FALSE(d.recentOperations[0].network);
}

// 52 calls are recorded and 50 are kept, so the ones lasting 1 and 2 drop out and the oldest left
// has a duration of 3.
TEST_F(DiagnosticsTest, AgentCallLogKeepsTheNewestFiftyOldestFirst) {
  for (int i = 1; i <= 51; ++i) service->recordAgentCall("posts.list", "ok", i, std::nullopt);
  service->recordAgentCall("sendFeedback", "notFound", 0, -32004);
  const Diagnostics d = service->diagnosticsBuild(std::vector<DoctorCheck>{});
  ASSERT_EQ(d.recentToolCalls.size(), 50u);
  EXPECT_EQ(d.recentToolCalls.front().durationMs, 3);
  // The report shows a method under its tool name, with "posts.list" as "posts_list"; a name
  // without a dot stays as it is.
  EXPECT_EQ(d.recentToolCalls.front().tool, "posts_list");
  EXPECT_EQ(d.recentToolCalls.back().tool, "sendFeedback");
  EXPECT_EQ(d.recentToolCalls.back().errorCode, -32004);
}

}  // namespace
}  // namespace larkwell
