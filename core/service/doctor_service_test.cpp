/*
 * Runs the doctor against a fixture with a controllable engine, a fake server and a fake updater,
 * and compares the exact wording, steps and order of its checks. Each test sets up state through
 * the fakes or the store, then asks the service for a fresh list or report. Some assertions go by
 * position in the list and others look a check up by id, so a check added or moved near the front
 * affects the former.
 */
#include <gtest/gtest.h>

#include "core/contract/host_platform.h"
#include "core/service/service_test_support.h"
#include "core/service/system_test_support.h"
#include "core/store/kv_keys.h"

namespace larkwell {
namespace {

using testing::FakeApiServer;
using testing::FakeAppUpdater;

struct DoctorTest : ::testing::Test, testing::ServiceFixture {
  DoctorTest() {
    // Gives the engine a version and a browser, so that while it runs it reads "Running 1.4.0."
    // and the browser check passes unless a test changes them.
    engine->healthValue.withLock([](EngineHealth& h) {
      h.version = "1.4.0";
      h.browser = "Google Chrome";
    });
    // `server` is built by its member initialiser before this body runs, so it is ready to be
    // handed over here.
    service->setProductServer(server);
  }
  // Keeps the order of the checks, so comparing the result also pins their sequence.
  std::vector<std::string> ids(const std::vector<DoctorCheck>& checks) {
    std::vector<std::string> out;
    for (const auto& c : checks) out.push_back(c.id);
    return out;
  }
  // Builds a whole new list on each call, so it sees whatever the test changed last. A missing id
  // records a failure but returns an empty check, and the test carries on.
  DoctorCheck check(const std::string& id, bool network = false) {
    for (auto& c : service->doctorChecksList(network))
      if (c.id == id) return c;
    ADD_FAILURE() << "no check " << id;
    return {};
  }
  std::shared_ptr<FakeApiServer> server = std::make_shared<FakeApiServer>();
};

TEST_F(DoctorTest, WithoutEngineTheEngineFailsAndNoBrowserIsChecked) {
  // The typed null pointer selects the attach() overload for engines; the same name also takes an
  // updater.
  service->attach(std::shared_ptr<EngineControlling>());
  const auto checks = service->doctorChecksList(false);
  // The exact list also proves what is absent: no "browser" without a running engine, no "network"
  // because it was not asked for, and no "feedback" with nothing queued.
  EXPECT_EQ(ids(checks), (std::vector<std::string>{"app", "engine", "accounts", "updates:app",
                                                   "updates:adapters"}));
  EXPECT_EQ(checks[0].detail,
            "Version 0.0.0-test is running on " + currentOperatingSystemText() + ".");
  const DoctorCheck& e = checks[1];
  EXPECT_EQ(e.title, "Browser engine");
  EXPECT_EQ(e.status, DoctorCheckStatus::fail);
  EXPECT_EQ(e.detail, "The engine is not running.");
  EXPECT_EQ(e.fix,
            (std::vector<std::string>{
                "Ask the user to quit Larkwell (Ctrl-Q) and open it again.", "Call doctor again.",
                "If it still fails: send_feedback {kind: \"bug\"} with this check."}));
  EXPECT_TRUE(e.needsUser);
  EXPECT_EQ(e.tellUser,
            "Please quit Larkwell and open it again; its browser engine is not running.");
  const DoctorReport report = service->doctor();
  EXPECT_FALSE(report.versions.engine);
  EXPECT_FALSE(report.versions.adapters);
  EXPECT_EQ(report.feedbackHint, SystemArea::kFeedbackHint);
}

TEST_F(DoctorTest, EngineStates) {
  struct Case {
    EngineState state;
    int64_t restarts;
    DoctorCheckStatus status;
    std::string detail;
    std::vector<std::string> fix;
  };
  // The restart counts 2 and 3 sit on either side of the limit at which a running engine goes from
  // pass to warn.
  const Case cases[] = {
      {EngineState::starting,
       0,
       DoctorCheckStatus::warn,
       "The engine is starting.",
       {"Wait 15 seconds, then call doctor again."}},
      {EngineState::running, 0, DoctorCheckStatus::pass, "Running 1.4.0.", {}},
      {EngineState::running, 2, DoctorCheckStatus::pass, "Running 1.4.0, restarted 2 time(s).", {}},
      {EngineState::running,
       3,
       DoctorCheckStatus::warn,
       "Running 1.4.0, restarted 3 time(s).",
       {"send_feedback {kind: \"bug\", message: \"engine restarted 3 times\"}"}},
  };
  for (const Case& c : cases) {
    engine->healthValue.withLock([&](EngineHealth& h) {
      h.state = c.state;
      h.restarts = c.restarts;
    });
    const auto checks = service->doctorChecksList(false);
    EXPECT_EQ(checks[1].status, c.status) << c.detail;
    EXPECT_EQ(checks[1].detail, c.detail);
    EXPECT_EQ(checks[1].fix, c.fix) << c.detail;
    // Index 2 holds the browser check only while the engine runs; otherwise the next entry,
    // "accounts", moves up into its place.
    EXPECT_EQ(checks[2].id == "browser", c.state == EngineState::running) << c.detail;
  }
  // The last case left the engine running, which the browser check needs in order to appear at
  // all.
  engine->healthValue.withLock([](EngineHealth& h) { h.browser.reset(); });
  const DoctorCheck browser = check("browser");
  EXPECT_EQ(browser.status, DoctorCheckStatus::fail);
  EXPECT_EQ(browser.detail, "No Chrome, Brave, Edge, Arc or Chromium was found.");
}

TEST_F(DoctorTest, AccountChecks) {
  // Adds an account with the given status, then enables a developer app on it, so that it is
  // judged by the app and not by the sign-in status alone.
  const auto withApp = [&](Network n, AccountStatus status) {
    return withDeveloperApp(addAccount(n, "maker", [&](Account& a) { a.status = status; }),
                            "client");
  };
  // The outcome is not ok, so even a connected account falls through to the warning, and the
  // billing flag then selects the text about credits.
  AccountApiCheck billing{clock.now(), OutcomeClass::rate, "no credits", true};
  Account credits = withApp(Network::x, AccountStatus::connected);
  // `credits` is a local copy, so the edit has to be saved before the checks can see it.
  db.write([&](WriteTx& tx) {
    credits.api->lastCheck = billing;
    credits.api->authorizedHandle = "authorised";
    Docs::save(tx, credits);
  });
  // The test sets no authorised handle here, so the detail falls back to the account's own handle,
  // "maker".
  const Account fresh = withApp(Network::tiktok, AccountStatus::connected);
  const Account notReady = withApp(Network::instagram, AccountStatus::notConnected);
  // These two have no developer app and so go through the sign-in status.
  const Account needsYou =
      addAccount(Network::bluesky, "b", [](Account& a) { a.status = AccountStatus::needsYou; });
  const Account signedOut =
      addAccount(Network::bluesky, "c", [](Account& a) { a.status = AccountStatus::notConnected; });

  const DoctorCheck c1 = check("account:" + credits.id);
  EXPECT_EQ(c1.title, "X account");
  EXPECT_EQ(c1.status, DoctorCheckStatus::warn);
  EXPECT_EQ(c1.detail, "The developer account is out of credits.");
  EXPECT_EQ(c1.fix, (std::vector<std::string>{
                        "accounts_api_check {accountId: \"" + credits.id + "\"}",
                        "Follow skill://larkwell/connect-x-developer-app/SKILL.md from the step it "
                        "names."}));
  EXPECT_TRUE(c1.needsUser);

  EXPECT_EQ(check("account:" + fresh.id).detail, "Developer app connected as @maker.");
  const DoctorCheck c3 = check("account:" + notReady.id);
  // Nothing marks this app as out of credits, so the general wording applies; Instagram has no
  // guide of its own and gets the Meta one.
  EXPECT_EQ(c3.detail, "The developer app is not ready.");
  EXPECT_EQ(c3.fix[1],
            "Follow skill://larkwell/connect-meta-developer-app/SKILL.md from the step it names.");

  const DoctorCheck c4 = check("account:" + needsYou.id);
  EXPECT_EQ(c4.status, DoctorCheckStatus::fail);
  // No status detail was set, so this is the fallback sentence.
  EXPECT_EQ(c4.detail, "The network asked for a security check.");
  EXPECT_EQ(c4.tellUser,
            "Your Bluesky account needs you: the network showed a security check. Open it from "
            "Settings > Accounts, resolve it, then press Resume.");

  const DoctorCheck c5 = check("account:" + signedOut.id);
  EXPECT_EQ(c5.status, DoctorCheckStatus::warn);
  EXPECT_EQ(c5.fix, (std::vector<std::string>{
                        "accounts_request_sign_in {accountId: \"" + signedOut.id + "\"}",
                        "The user signs in in the window that opens; then call doctor again."}));
  EXPECT_EQ(c5.tellUser, "Sign in to your Bluesky account in the window Larkwell opens.");
}

TEST_F(DoctorTest, NetworkCheckOnlyWhenAskedAndReflectsTheProbe) {
  // The list itself is ignored; what counts is that building it sent no request to the server.
  service->doctorChecksList(false);
  EXPECT_EQ(server->feedCalls(), 0);
  EXPECT_EQ(check("network", true).status, DoctorCheckStatus::pass);
  server->reachable.withLock([](bool& r) { r = false; });
  const DoctorCheck down = check("network", true);
  EXPECT_EQ(down.status, DoctorCheckStatus::warn);
  EXPECT_TRUE(down.detail.starts_with("The Larkwell server could not be reached. "));
  // Without a server the probe answers false instead of failing.
  service->setProductServer(nullptr);
  EXPECT_FALSE(service->serverReachable());
}

TEST_F(DoctorTest, UpdateAndFeedbackChecks) {
  auto app = std::make_shared<FakeAppUpdater>();
  // Only the state is set, not the version on offer, which is why the detail shows "?" in its
  // place.
  app->statusValue.withLock([](UpdateComponentStatus& s) { s.state = UpdateState::available; });
  service->attach(std::shared_ptr<AppUpdating>(app));
  const DoctorCheck u = check("updates:app");
  EXPECT_EQ(u.detail, "Version ? is available (running 1.0.0).");
  EXPECT_EQ(u.fix, std::vector<std::string>{"update_status {install: true}"});

  // With an empty outbox the list ends at the adapters; the feedback entry appears only after the
  // next line queues three uploads.
  EXPECT_EQ(ids(service->doctorChecksList(false)).back(), "updates:adapters");
  setKv(std::vector<FeedbackUpload>(3), KvKeys::feedbackOutbox);
  const DoctorCheck f = check("feedback");
  EXPECT_EQ(f.status, DoctorCheckStatus::info);
  EXPECT_EQ(f.detail, "3 report(s) wait for the connection.");
}

TEST_F(DoctorTest, SummaryNamesFailedThenWarnedChecks) {
  // Sets up one failure, the engine, and two warnings, the signed-out account and the failed
  // update check.
  addAccount(Network::x, "x", [](Account& a) { a.status = AccountStatus::notConnected; });
  engine->setState(EngineState::failed);
  auto app = std::make_shared<FakeAppUpdater>();
  app->statusValue.withLock([](UpdateComponentStatus& s) { s.state = UpdateState::failed; });
  service->attach(std::shared_ptr<AppUpdating>(app));
  DoctorReport r = service->doctor();
  EXPECT_EQ(r.summary, "1 failed, 2 to look at: Browser engine, X account, App updates.");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.versions.engine, "1.4.0");
  EXPECT_EQ(r.generatedAt, clock.now());

  engine->setState(EngineState::running);
  // The account and the updater still warn, which shows that warnings alone leave the report ok.
  EXPECT_TRUE(service->doctor().ok);

  // Clears the update warning and turns the account's warning into a failure, so that with the
  // engine stopped the counts become 2 and 0.
  app->statusValue.withLock([](UpdateComponentStatus& s) { s.state = UpdateState::upToDate; });
  db.write([](WriteTx& tx) {
    for (Account a : Docs::fetchAll<Account>(tx)) {
      a.status = AccountStatus::needsYou;
      Docs::save(tx, a);
    }
  });
  engine->setState(EngineState::stopped);
  EXPECT_EQ(service->doctor().summary, "2 failed, 0 to look at: Browser engine, X account.");

  // Removes the last two causes, so the summary switches to its all-clear sentence.
  engine->setState(EngineState::running);
  db.write([](WriteTx& tx) {
    for (Account a : Docs::fetchAll<Account>(tx)) {
      a.status = AccountStatus::connected;
      Docs::save(tx, a);
    }
  });
  r = service->doctor();
  EXPECT_EQ(r.summary, "Everything checks out.");
  EXPECT_TRUE(r.ok);
}

}  // namespace
}  // namespace larkwell
