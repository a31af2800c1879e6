/*
 * Drives the service's developer-app operations against an engine whose answers each test scripts
 * through its handlers. A typical test saves an account with app settings and a client secret,
 * installs a handler that hands out numbered flows, connects to get a flow id, and then finishes
 * that flow so that tokens and identity come back. Results are judged by rereading the saved
 * account, the token store, the recorded operations and the engine's call counts. The handler has
 * to be installed before the connect it answers, and flow ids depend on the order of connects. The
 * later tests skip the flow: they save an already authorised account and examine the steps the
 * check reports.
 */
#include <gtest/gtest.h>

#include <future>

#include "core/contract/contract_test_support.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using testing::refusal;
using testing::ServiceFixture;

struct DeveloperAppFlowsTest : ::testing::Test, ServiceFixture {
  // Reads the account again in its own transaction, so expectations see what was saved and not a
  // copy returned by the call under test. The id must exist, because the result is dereferenced
  // unchecked.
  Account stored(const std::string& id) {
    return *db.read([&](const ReadTx& tx) { return Docs::fetch<Account>(tx, id); });
  }
  // An account with a developer app that is off, a client id and a secret.
  Account appAccount(Network network, std::string handle, bool enabled = false) {
    Account a = addAccount(network, std::move(handle));
    AccountApi api;
    api.enabled = enabled;
    api.clientId = "client-1";
    // Only a flag on the record; the secret itself goes to the secret store below. The two have to
    // agree for the account to look like one whose secret was really entered.
    api.hasClientSecret = true;
    api.redirectUri = "http://127.0.0.1:53682/oauth/x/callback";
    a.api = api;
    db.write([&](WriteTx& tx) { Docs::save(tx, a); });
    secrets->set(a.id + ".client-secret", "s3cret");
    return a;
  }
  // Call this before the first connect. The counter belongs to the test and not to an account: if
  // account A connects and then account B, A holds flow-1 and B holds flow-2.
  void startsFlows() {
    engine->onApiAuthorizeStart.withLock([&](auto& f) {
      f = [this](const EngineApiAuthorizeStartParams& p) {
        starts.withLock([&](auto& v) { v.push_back(p); });
        const int n = ++flowCount;
        return EngineApiAuthorizeStartResult{"flow-" + std::to_string(n),
                                             "https://auth.example/" + std::to_string(n), true};
      };
    });
  }
  // Tokens and identity derive from the handle, so a test can tell whose result was stored: "ok"
  // gives the access token "at-ok" and the user id "u-ok".
  static EngineApiAuthorizeFinishResult authorized(std::string handle) {
    EngineApiAuthorizeFinishResult r;
    r.tokens.accessToken = "at-" + handle;
    r.tokens.scopes = {"tweet.write"};
    r.identity.userId = "u-" + handle;
    // The move comes last because the lines above still read the handle.
    r.identity.handle = std::move(handle);
    return r;
  }

  // Both members are written inside the engine handler, which may run on another thread than the
  // test body, hence the lock and the atomic.
  Locked<std::vector<EngineApiAuthorizeStartParams>> starts;
  std::atomic<int> flowCount{0};
};

TEST_F(DeveloperAppFlowsTest, ConnectStartsAFlowWithTheSecretAndAudits) {
  const Account a = appAccount(Network::x, "maker");
  startsFlows();
  const ApiConnectStart start = service->accountsApiConnect({a.id}, Actor::user);
  EXPECT_EQ(start.flowId, "flow-1");
  EXPECT_TRUE(start.listening);
  const auto sent = starts.current();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].app.clientSecret, "s3cret");
  EXPECT_EQ(sent[0].app.clientId, "client-1");
  // For X the service names no scopes, unlike the TikTok case further down, where it sends an
  // explicit list.
  EXPECT_FALSE(sent[0].scopes);
  const auto ops = operations("accounts.apiConnect");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].detail, "Opened the developer app's authorization in the browser");
  // Opening the browser is audited as an operation but is expected to raise no core event.
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{});
}

TEST_F(DeveloperAppFlowsTest, ConnectRefusals) {
  // This account has no app settings at all, so the missing client id is what stops the connect.
  const Account bare = addAccount(Network::x, "bare");
  EXPECT_EQ(refusal([&] { service->accountsApiConnect({bare.id}, Actor::user); }).message(),
            "Enter the developer app's client id first.");
  const Account a = appAccount(Network::x, "maker");
  // An engine that is still starting is refused like one that is not running. The zero calls
  // expected at the end cover both refusals.
  engine->setState(EngineState::starting);
  const CoreError down = refusal([&] { service->accountsApiConnect({a.id}, Actor::user); });
  EXPECT_EQ(down.code(), RpcErrorCode::engineUnavailable);
  EXPECT_EQ(down.message(), "The browser engine is not running.");
  EXPECT_EQ(engine->calls("apiAuthorizeStart"), 0);
}

TEST_F(DeveloperAppFlowsTest, ProductHostedAppSendsNoSecretAndTheTikTokScopes) {
  Account a = appAccount(Network::tiktok, "dancer");
  // The account still has a stored client secret from appAccount, so the absent secret in the
  // request must come from the broker setting and not from an empty store.
  a.api->broker = "https://server.example/v1/tiktok";
  db.write([&](WriteTx& tx) { Docs::save(tx, a); });
  startsFlows();
  service->accountsApiConnect({a.id}, Actor::user);
  const auto sent = starts.current();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].app.clientSecret);
  EXPECT_EQ(sent[0].scopes, (std::vector<std::string>{"user.info.basic", "video.list",
                                                      "video.upload", "video.publish"}));
}

TEST_F(DeveloperAppFlowsTest, FinishStoresTokensAndIdentity) {
  Account a = appAccount(Network::x, "maker", true);
  // Set beforehand to show that finishing keeps a target chosen earlier. The status also starts as
  // notConnected, so the connected status expected below can only come from the finish.
  a.api->targetId = "earlier-target";
  a.status = AccountStatus::notConnected;
  db.write([&](WriteTx& tx) { Docs::save(tx, a); });
  startsFlows();
  service->accountsApiConnect({a.id}, Actor::user);
  std::optional<EngineApiAuthorizeFinishParams> asked;
  engine->onApiAuthorizeFinish.withLock([&](auto& f) {
    f = [&](const EngineApiAuthorizeFinishParams& p) {
      asked = p;
      // The authorised handle differs on purpose from the account's own handle, "maker". The
      // success messages name @maker_real, while the refusal of the second finish names @maker.
      return authorized("maker_real");
    };
  });

  const Account saved = service->accountsApiFinish({a.id, "flow-1", {}, {}}, Actor::user);
  ASSERT_TRUE(asked);
  // With the optional parameters left empty, the engine is told to wait 900 seconds, which is 15
  // minutes.
  EXPECT_EQ(asked->timeoutSeconds, 900);
  EXPECT_EQ(saved.status, AccountStatus::connected);
  EXPECT_EQ(saved.api->authorizedHandle, "maker_real");
  EXPECT_EQ(saved.api->targetId, "earlier-target");
  EXPECT_EQ(saved.api->lastCheck->message, "Authorized as @maker_real");
  EXPECT_EQ(service->storedTokens(a.id)->tokens.accessToken, "at-maker_real");
  EXPECT_EQ(operations("accounts.apiFinish").back().detail,
            "Developer app authorized as @maker_real");
  // The flow is used up.
  EXPECT_EQ(refusal([&] {
              service->accountsApiFinish({a.id, "flow-1", {}, {}}, Actor::user);
            }).message(),
            "This authorization was not started for @maker. Press Connect again.");
}

TEST_F(DeveloperAppFlowsTest, FinishWithAnotherAccountsFlowLeavesBothPending) {
  const Account a = appAccount(Network::x, "first");
  const Account b = appAccount(Network::x, "second");
  startsFlows();
  service->accountsApiConnect({a.id}, Actor::user);
  service->accountsApiConnect({b.id}, Actor::user);
  const CoreError e = refusal([&] {
    // The flow exists and is pending, but for the other account, so knowing a valid flow id is not
    // enough to finish it here.
    service->accountsApiFinish({a.id, "flow-2", {}, {}}, Actor::user);
  });
  EXPECT_EQ(e.code(), RpcErrorCode::invalidState);
  EXPECT_EQ(e.message(), "This authorization was not started for @first. Press Connect again.");
  engine->onApiAuthorizeFinish.withLock(
      [&](auto& f) { f = [](const auto&) { return authorized("ok"); }; });
  // Both finishes going through is the proof that the refusal consumed neither pending entry; an
  // exception from either would fail the test.
  service->accountsApiFinish({a.id, "flow-1", {}, {}}, Actor::user);
  service->accountsApiFinish({b.id, "flow-2", {}, {}}, Actor::user);
}

TEST_F(DeveloperAppFlowsTest, FailedFinishRecordsAuthAndKeepsEarlierTokens) {
  const Account a = appAccount(Network::x, "maker");
  StoredApiTokens earlier;
  // Gives the failing flow something it could wrongly overwrite or remove.
  earlier.tokens.accessToken = "earlier";
  service->storeTokens(a.id, earlier);
  startsFlows();
  service->accountsApiConnect({a.id}, Actor::user);
  engine->onApiAuthorizeFinish.withLock([&](auto& f) {
    f = [](const auto&) -> EngineApiAuthorizeFinishResult {
      throw CoreError(RpcErrorCode::invalidState, "The user did not approve the app.");
    };
  });
  const CoreError e = refusal([&] {
    service->accountsApiFinish({a.id, "flow-1", {}, {}}, Actor::user);
  });
  EXPECT_EQ(e.message(), "The user did not approve the app.");
  // The call threw, yet the failed check has to be on the saved record, so the failure is written
  // before the engine's error passes on to the caller.
  const Account after = stored(a.id);
  ASSERT_TRUE(after.api->lastCheck);
  EXPECT_EQ(after.api->lastCheck->outcome, OutcomeClass::auth);
  EXPECT_EQ(after.api->lastCheck->message, "The user did not approve the app.");
  EXPECT_EQ(service->storedTokens(a.id)->tokens.accessToken, "earlier");
  EXPECT_EQ(operations("accounts.apiFinish").back().detail, "The developer app was not authorized");
}

// A finish waits for the browser while the user presses Connect again and
// completes the newer flow; the older flow then fails. It must neither remove
// the newer pending entry nor overwrite the newer flow's result.
TEST_F(DeveloperAppFlowsTest, SupersededFlowLeavesTheNewerFlowAlone) {
  const Account a = appAccount(Network::x, "maker");
  startsFlows();
  service->accountsApiConnect({a.id}, Actor::user);

  // Signals that the older finish has passed the service's pending check and is inside the engine.
  // Connecting before that point could replace flow-1 first, and the finish would be refused with
  // a different message.
  std::promise<void> entered;
  std::promise<void> release;
  // A shared future can be copied into the handler, which a plain future cannot.
  std::shared_future<void> released = release.get_future().share();
  engine->onApiAuthorizeFinish.withLock([&](auto& f) {
    f = [&, released](const EngineApiAuthorizeFinishParams& p) -> EngineApiAuthorizeFinishResult {
      if (p.flowId == "flow-1") {
        // A promise can be fulfilled only once, so flow-1 may reach this handler a single time; a
        // second visit would throw here.
        entered.set_value();
        released.wait();
        throw CoreError(RpcErrorCode::invalidState, "The authorization timed out.");
      }
      return authorized("maker");
    };
  });
  // The async policy is required: a deferred task would not start until get(), and the wait on
  // entered below would never end.
  auto older = std::async(std::launch::async, [&] {
    return refusal([&] { service->accountsApiFinish({a.id, "flow-1", {}, {}}, Actor::user); });
  });
  entered.get_future().wait();
  service->accountsApiConnect({a.id}, Actor::user);  // flow-2 replaces flow-1
  release.set_value();
  // Getting the result also waits for the older finish to end, so the account is read only after
  // its failure handling is over.
  EXPECT_EQ(older.get().message(), "The authorization timed out.");
  EXPECT_FALSE(stored(a.id).api->lastCheck);

  // flow-2 is still pending and finishes; then a stale finish cannot undo it.
  service->accountsApiFinish({a.id, "flow-2", {}, {}}, Actor::user);
  const Account after = stored(a.id);
  EXPECT_EQ(after.api->lastCheck->outcome, OutcomeClass::ok);
  EXPECT_EQ(after.api->authorizedHandle, "maker");
}

// The order differs from the previous test: flow-2 is already finished when flow-1 fails, so no
// pending entry is left to compare with. Only the record of the newest flow started for the
// account can tell flow-1 that it was replaced.
TEST_F(DeveloperAppFlowsTest, SupersededFailureAfterTheNewerFinishKeepsItsCheck) {
  const Account a = appAccount(Network::x, "maker");
  startsFlows();
  service->accountsApiConnect({a.id}, Actor::user);

  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  engine->onApiAuthorizeFinish.withLock([&](auto& f) {
    f = [&, released](const EngineApiAuthorizeFinishParams& p) -> EngineApiAuthorizeFinishResult {
      if (p.flowId == "flow-1") {
        entered.set_value();
        released.wait();
        throw CoreError(RpcErrorCode::invalidState, "The authorization timed out.");
      }
      return authorized("maker");
    };
  });
  auto older = std::async(std::launch::async, [&] {
    return refusal([&] { service->accountsApiFinish({a.id, "flow-1", {}, {}}, Actor::user); });
  });
  entered.get_future().wait();
  service->accountsApiConnect({a.id}, Actor::user);
  service->accountsApiFinish({a.id, "flow-2", {}, {}}, Actor::user);
  // Released only after the newer finish returned, which fixes the order: success is saved first,
  // the stale failure arrives second.
  release.set_value();
  older.get();
  EXPECT_EQ(stored(a.id).api->lastCheck->outcome, OutcomeClass::ok);
  EXPECT_EQ(stored(a.id).api->lastCheck->message, "Authorized as @maker");
}

// ---- The check ----

struct DeveloperAppCheckTest : DeveloperAppFlowsTest {
  // Gives the engine facts about a network's interface, such as required scopes and price. Call it
  // before the check that should see them.
  void adapter(Network network, AdapterApiInfo api) {
    AdapterInfo info;
    info.network = network;
    info.api = std::move(api);
    engine->adapterList.withLock([&](auto& v) { v.push_back(info); });
  }
  // Builds the state a completed authorisation leaves, without running a flow. No last check is
  // set, so the first check has nothing stored to read unless adjust adds one; adjust runs before
  // the save, so its changes are persisted.
  Account authorizedAccount(Network network, bool enabled,
                            std::function<void(AccountApi&)> adjust = {}) {
    Account a = appAccount(network, "maker", enabled);
    a.api->authorizedHandle = "maker";
    if (adjust) adjust(*a.api);
    db.write([&](WriteTx& tx) { Docs::save(tx, a); });
    StoredApiTokens tokens;
    tokens.tokens.accessToken = "at";
    service->storeTokens(a.id, tokens);
    return a;
  }
  // The reference points into the given result, which must outlive it. An absent step throws, so
  // the test fails instead of reading a wrong one.
  static const ApiCheckStep& stepOf(const ApiCheckResult& r, ApiCheckStepId id) {
    for (const auto& s : r.steps)
      if (s.id == id) return s;
    throw std::runtime_error("no such step");
  }
};

TEST_F(DeveloperAppCheckTest, AppOffIsBrowserProfileWithTheTurnOnStep) {
  const Account a = appAccount(Network::x, "maker");
  const ApiCheckResult r = service->accountsApiCheck({a.id, {}}, Actor::agent);
  EXPECT_EQ(r.mode, ApiCheckMode::browserProfile);
  EXPECT_FALSE(r.ready);
  EXPECT_EQ(r.next, "Turn on Use my developer app in Settings > Accounts > @maker.");
  EXPECT_EQ(r.steps.size(), 4u);
  // With the app off, the answer comes without trying the interface, although all four steps are
  // still listed.
  EXPECT_EQ(engine->calls("apiCheck"), 0);
}

TEST_F(DeveloperAppCheckTest, FirstCheckGoesLiveOnceThenReadsTheStoredResult) {
  const Account a = authorizedAccount(Network::x, true);
  engine->onApiCheck.withLock([&](auto& f) {
    f = [](const EngineApiCheckParams& p) {
      EXPECT_EQ(p.credentials.tokens.accessToken, "at");
      EngineApiCheckResult r;
      r.outcome = OutcomeClass::ok;
      r.message = "fine";
      // The engine may renew tokens during a check. The service has to store them, so "at" becomes
      // "at-2" below.
      r.refreshedTokens = ApiTokens{"at-2", {}, {}, {}, {}};
      return r;
    };
  });
  const ApiCheckResult first = service->accountsApiCheck({a.id, {}}, Actor::agent);
  EXPECT_TRUE(first.ready) << JSONCoding::encode(first);
  EXPECT_FALSE(first.next);
  EXPECT_EQ(service->storedTokens(a.id)->tokens.accessToken, "at-2");
  EXPECT_EQ(operations("accounts.apiCheck").back().detail, "Developer app check: ok");
  service->accountsApiCheck({a.id, {}}, Actor::agent);
  EXPECT_EQ(engine->calls("apiCheck"), 1);

  engine->setState(EngineState::stopped);
  // This asks for a fresh check while the engine is stopped. The stored result still answers, so
  // the account stays ready and the call count stays at 1.
  EXPECT_TRUE(service->accountsApiCheck({a.id, true}, Actor::agent).ready);
  EXPECT_EQ(engine->calls("apiCheck"), 1);
}

TEST_F(DeveloperAppCheckTest, StepDetailsAndNextSteps) {
  AdapterApiInfo info;
  // Out of order on purpose: the account holds only "a", and the missing ones are expected sorted,
  // as "b, c".
  info.scopes = {"a", "c", "b"};
  info.secretRequired = true;
  info.price = AdapterApiPrice{0.01, 0.2, "price list", "2026-11-01"};
  adapter(Network::instagram, info);
  const Account missing = authorizedAccount(Network::instagram, true, [this](AccountApi& api) {
    api.scopes = {"a"};
    api.accountType = "PERSONAL";
    // A stored check, even a failed one, is enough to keep this call from going to the engine.
    api.lastCheck = AccountApiCheck{clock.now(), OutcomeClass::auth, "denied", true};
  });
  const ApiCheckResult r = service->accountsApiCheck({missing.id, {}}, Actor::agent);
  EXPECT_EQ(stepOf(r, ApiCheckStepId::scopes).detail, "Missing: b, c");
  EXPECT_EQ(stepOf(r, ApiCheckStepId::accountType).detail,
            "Instagram reports PERSONAL; switch to a professional account.");
  EXPECT_EQ(stepOf(r, ApiCheckStepId::apiReachable).detail, "credits");
  // Several steps are unmet here, but next names a single action, and the missing permissions come
  // ahead of the account type.
  EXPECT_EQ(r.next, "Give the app the missing permissions, then press Connect again.");
  ASSERT_TRUE(r.price);
  EXPECT_FALSE(r.price->acknowledged);
  EXPECT_EQ(r.price->source, "price list");
  EXPECT_EQ(engine->calls("apiCheck"), 0);
}

TEST_F(DeveloperAppCheckTest, NetworkWithoutDeveloperAppPathIsRefused) {
  const Account a = addAccount(Network::fixture, "dummy");
  const CoreError e = refusal([&] { service->accountsApiCheck({a.id, {}}, Actor::agent); });
  EXPECT_EQ(e.code(), RpcErrorCode::invalidParams);
  // Only the ending is compared, because the message begins with the network's name.
  EXPECT_TRUE(e.message().ends_with(" has no developer-app path; use the browser sign-in."));
}

}  // namespace
}  // namespace larkwell
