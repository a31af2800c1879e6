/*
 * Tests sign-in requests, session checks, resuming and the recording of engine notifications. Most
 * tests script a fake engine's answer, call the service, then compare four traces of the call: the
 * stored account, the operations, the emitted events and the analytics stages. The failure tests
 * matter as much as the successes, since they pin what must stay unchanged when the engine refuses
 * or throws. The last test swaps the fake for a supervisor that runs a separate executable.
 */
#include <thread>

#include <gtest/gtest.h>

#include "core/engine/engine_supervisor.h"
#include "core/engine/engine_test_support.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

using testing::ServiceFixture;

struct SignInTest : ::testing::Test, ServiceFixture {
  Account add(AccountStatus status) {
    return addAccount(Network::x, "maker", [&](Account& a) { a.status = status; });
  }
  // Flattens each captured analytics event to its stage, with "/" and the reason when there is
  // one: stage "failed" with reason "window_failed" gives "failed/window_failed". An event without
  // a stage makes at() throw, so the helper suits tests where connect events are the only ones
  // captured.
  std::vector<std::string> stages() {
    std::vector<std::string> out;
    for (const auto& c : analytics->captured()) {
      std::string line = *c.properties.at("stage").text();
      if (auto it = c.properties.find("reason"); it != c.properties.end())
        line += "/" + *it->second.text();
      out.push_back(line);
    }
    return out;
  }
  void answerSession(SessionState state, std::string detail) {
    engine->onCheckSession.withLock([&](auto& f) {
      // Captures by value, because the function stays in the engine after this helper has returned
      // and its parameters are gone.
      f = [=](const EngineAccountParams&) { return SessionCheckResult{state, detail, {}}; };
    });
  }
  // Reads the database directly instead of going through the service, so it shows what was
  // committed. The id must exist, since the result is dereferenced unchecked.
  Account stored(const std::string& id) {
    return *db.read([&](const ReadTx& tx) { return Docs::fetch<Account>(tx, id); });
  }
};

TEST_F(SignInTest, RequestOpensTheWindowAndMarksTheAccountSigningIn) {
  const Account a = add(AccountStatus::notConnected);
  EXPECT_TRUE(service->accountsRequestSignIn({a.id}, Actor::agent).ok);
  const Account after = stored(a.id);
  EXPECT_EQ(after.status, AccountStatus::signingIn);
  EXPECT_EQ(after.statusDetail, "Sign-in window open");
  EXPECT_EQ(engine->calls("openSignIn"), 1);
  const auto ops = operations("accounts.requestSignIn");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].actor, Actor::agent);
  EXPECT_EQ(ops[0].detail, "Opened the sign-in window");
  // One event for the whole request: opening the window successfully adds no second change after
  // signingIn.
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::accountsChanged});
  EXPECT_EQ(stages(), std::vector<std::string>{"started"});
}

TEST_F(SignInTest, RequestWithoutARunningEngineChangesNothing) {
  const Account a = add(AccountStatus::needsYou);
  // A starting engine is refused just like a missing one; runningEngine accepts no state short of
  // running here.
  engine->setState(EngineState::starting);
  try {
    service->accountsRequestSignIn({a.id}, Actor::user);
    FAIL();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.code(), RpcErrorCode::engineUnavailable);
    EXPECT_EQ(e.message(), "The browser engine is not running.");
  }
  // Compares the whole account, so a change to any compared field, not just the status, fails the
  // test.
  EXPECT_EQ(stored(a.id), a);
  EXPECT_TRUE(operations().empty());
  EXPECT_TRUE(recorder.events().empty());
  EXPECT_EQ(stages(), (std::vector<std::string>{"started", "failed/engine_unavailable"}));
}

TEST_F(SignInTest, AWindowThatFailsLeavesTheAccountNotConnected) {
  // Starts from connected to show that a failed window does not bring the earlier status back.
  const Account a = add(AccountStatus::connected);
  engine->onOpenSignIn.withLock([](auto& f) {
    f = [](const EngineAccountParams&) {
      throw CoreError(RpcErrorCode::internalError, "No display.");
    };
  });
  try {
    service->accountsRequestSignIn({a.id}, Actor::user);
    FAIL();
  } catch (const CoreError& e) {
    // The engine threw internalError; the caller gets engineUnavailable, with the engine's text
    // kept after a prefix.
    EXPECT_EQ(e.code(), RpcErrorCode::engineUnavailable);
    EXPECT_EQ(e.message(), "The sign-in window could not open: No display.");
  }
  const Account after = stored(a.id);
  EXPECT_EQ(after.status, AccountStatus::notConnected);
  EXPECT_EQ(after.statusDetail, "The sign-in window could not open: No display.");
  const auto ops = operations("accounts.requestSignIn");
  // The first record is the request that set signingIn, the second its undoing by the engine. Both
  // carry the same action, so they are told apart by actor and detail.
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[1].actor, Actor::engine);
  EXPECT_EQ(ops[1].detail, "Sign-in window failed");
  EXPECT_EQ(recorder.events().size(), 2u);
  EXPECT_EQ(stages(), (std::vector<std::string>{"started", "failed/window_failed"}));
}

TEST_F(SignInTest, SessionCheckTurnsTheAnswerIntoTheStatus) {
  struct Row {
    SessionState state;
    std::string detail;
    AccountStatus status;
    std::optional<std::string> statusDetail;
    std::string stage;
  };
  // Each row gives the engine's answer, then the expected status, detail and analytics stage. In
  // the signedOut row the engine says "Not signed in." with a full stop while the account stores
  // the fixed "Not signed in" without it, which shows that the engine's text is not copied there.
  const std::vector<Row> rows = {
      {SessionState::signedIn, "Signed in.", AccountStatus::connected, std::nullopt, "succeeded"},
      {SessionState::signedOut, "Not signed in.", AccountStatus::notConnected, "Not signed in",
       "failed/not_signed_in"},
      {SessionState::needsYou, "Confirm it is you", AccountStatus::needsYou, "Confirm it is you",
       "failed/needs_you"},
  };
  for (const Row& row : rows) {
    const Account a = add(AccountStatus::signingIn);
    answerSession(row.state, row.detail);
    // Moves the clock past the account's creation, so lastCheckedAt can match only if this check
    // set it.
    clock.advance(5s);
    const Account checked = service->accountsCheckSession({a.id}, Actor::user);
    EXPECT_EQ(checked.status, row.status);
    EXPECT_EQ(checked.statusDetail, row.statusDetail);
    EXPECT_EQ(checked.lastCheckedAt, clock.now());
    EXPECT_EQ(stored(a.id).status, row.status);
    EXPECT_EQ(operations("accounts.checkSession").back().detail,
              "Session: " + wireString(row.state) + ". " + row.detail);
    EXPECT_EQ(stages().back(), row.stage);
  }
  // Adding accounts through the fixture emits nothing, so the count is one event for each check.
  EXPECT_EQ(recorder.events().size(), rows.size());

  // An account that was not signing in sends no analytics, but is still
  // checked, recorded and announced.
  const size_t sent = analytics->captured().size();
  const Account connected = add(AccountStatus::connected);
  answerSession(SessionState::signedIn, "Signed in.");
  clock.advance(5s);
  EXPECT_EQ(service->accountsCheckSession({connected.id}, Actor::engine).lastCheckedAt,
            clock.now());
  EXPECT_EQ(analytics->captured().size(), sent);
  EXPECT_EQ(operations("accounts.checkSession").back().actor, Actor::engine);
  EXPECT_EQ(recorder.events().size(), rows.size() + 1);
}

TEST_F(SignInTest, AFailedCheckLeavesTheAccountAlone) {
  const Account a = add(AccountStatus::signingIn);
  engine->onCheckSession.withLock([](auto& f) {
    f = [](const EngineAccountParams&) -> SessionCheckResult {
      throw CoreError(RpcErrorCode::internalError, "The engine did not answer in time.");
    };
  });
  try {
    service->accountsCheckSession({a.id}, Actor::user);
    FAIL();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.message(), "The engine did not answer in time.");
  }
  // lastCheckedAt is part of this comparison too: a check that got no answer does not count as a
  // check.
  EXPECT_EQ(stored(a.id), a);
  EXPECT_TRUE(operations().empty());
  // There is no "started" here because the account was put into signingIn directly, without a
  // request.
  EXPECT_EQ(stages(), std::vector<std::string>{"failed/error"});
}

TEST_F(SignInTest, ResumeChecksOnlyStoppedAccountsAndWakesTheScheduler) {
  const Account connected = add(AccountStatus::connected);
  EXPECT_EQ(service->accountsResume({connected.id}, Actor::user).status, AccountStatus::connected);
  // A connected account is returned without asking the engine, and the kick count of 1 further
  // down shows that it woke no scheduler either.
  EXPECT_EQ(engine->calls("checkSession"), 0);

  const Account stopped = add(AccountStatus::needsYou);
  answerSession(SessionState::signedIn, "Signed in.");
  EXPECT_EQ(service->accountsResume({stopped.id}, Actor::user).status, AccountStatus::connected);
  EXPECT_EQ(engine->calls("checkSession"), 1);
  EXPECT_EQ(kicks.load(), 1);

  const Account out = add(AccountStatus::notConnected);
  answerSession(SessionState::signedOut, "Not signed in.");
  EXPECT_EQ(service->accountsResume({out.id}, Actor::user).status, AccountStatus::notConnected);
  // Still 1 from the account before: a check that ends signed out wakes nothing.
  EXPECT_EQ(kicks.load(), 1);
}

TEST_F(SignInTest, EngineNotificationsBecomeAuditRecords) {
  EngineEvent audit;
  audit.kind = EngineEventKind::audit;
  audit.at = testing::at("2026-11-24T08:00:00.000Z");
  audit.method = ConnectionMethod::webUi;
  audit.outcome = OutcomeClass::ok;
  audit.message = "Adapter loaded";
  service->recordEngineEvent(audit);

  // Copied from the first event, so the method and outcome have to be reset to show that absent
  // values are accepted.
  EngineEvent closed = audit;
  closed.kind = EngineEventKind::signInClosed;
  closed.accountId = "acc_1";
  closed.method.reset();
  closed.outcome.reset();
  closed.message = "The sign-in window was closed.";
  service->recordEngineEvent(closed);

  // Neither of the next two events may add an operation, which is why two records are expected
  // from four events.
  EngineEvent log = audit;
  log.kind = EngineEventKind::log;
  service->recordEngineEvent(log);
  EngineEvent rate = audit;
  rate.kind = EngineEventKind::rateSignal;
  service->recordEngineEvent(rate);

  const auto ops = operations();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].action, "engine.audit");
  EXPECT_EQ(ops[0].at, audit.at);
  EXPECT_EQ(ops[0].actor, Actor::engine);
  EXPECT_EQ(ops[0].accountId, std::nullopt);
  EXPECT_EQ(ops[0].method, ConnectionMethod::webUi);
  EXPECT_EQ(ops[0].outcome, OutcomeClass::ok);
  EXPECT_EQ(ops[0].detail, "Adapter loaded");
  EXPECT_EQ(ops[1].action, "engine.sign_in_closed");
  EXPECT_EQ(ops[1].accountId, "acc_1");
  // Audit records are written without a core event, so listeners are not told of them.
  EXPECT_TRUE(recorder.events().empty());
}

// Sign-in and the session check through the real engine client, against the
// stand-in engine.
TEST_F(SignInTest, SignInAndCheckAgainstTheStandIn) {
  // Declared first: the pool's tasks may use the clock until the pool is gone.
  SystemClock wallClock;
  WorkerPool pool(2);
  EngineSupervisor::Configuration config;
  config.executable = testing::standinPath();
  config.appVersion = "1.0.0";
  config.paths = paths;
  config.fixture = true;
  EngineSupervisor::Callbacks callbacks;
  // The callback reaches the service through the fixture, so engine notifications take the same
  // path as the direct calls in the test above.
  callbacks.onEvent = [this](const EngineEvent& e) { service->recordEngineEvent(e); };
  auto supervisor = EngineSupervisor::create(config, callbacks, pool, wallClock);
  supervisor->start();
  ASSERT_EQ(supervisor->health().state, EngineState::running);
  // Replaces the fixture's fake engine; from here the service's calls go to the supervisor.
  service->attach(std::shared_ptr<EngineControlling>(supervisor));

  const Account a = service->accountsAdd(AccountsAddParams{Network::fixture, "me"}, Actor::user);
  EXPECT_TRUE(service->accountsRequestSignIn({a.id}, Actor::user).ok);
  EXPECT_EQ(stored(a.id).status, AccountStatus::signingIn);
  const Account checked = service->accountsCheckSession({a.id}, Actor::user);
  EXPECT_EQ(checked.status, AccountStatus::connected);
  EXPECT_EQ(operations("accounts.checkSession").at(0).detail, "Session: signed_in. Signed in.");
  // The stand-in reports the closed window a moment later.
  const auto deadline = std::chrono::steady_clock::now() + testing::kPatience;
  // Polls every 20 ms, because the notification arrives independently of the calls above. If the
  // deadline passes first, at(0) below throws and the test fails instead of hanging.
  while (operations("engine.sign_in_closed").empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(operations("engine.sign_in_closed").at(0).accountId, a.id);

  // Detached before the stop, so the service no longer holds an engine that is shutting down.
  service->attach(std::shared_ptr<EngineControlling>());
  supervisor->stop();
}

}  // namespace
}  // namespace larkwell
