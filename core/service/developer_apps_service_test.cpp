/*
 * Exercises the developer-app side of the core service: configuring an app, disconnecting it,
 * handing out its credentials, storing refreshed tokens and holding posts over a price. A test
 * adds an account row, calls the service and then compares the places where the result shows: the
 * returned account, the stored row, the secret store, the audit operations and the recorded
 * events. Tokens and client secrets live in the secret store under keys made from the account id,
 * while the row carries flags and identifiers. Setting store->locked makes the keyring refuse, so
 * failure paths run against the same fixture.
 */
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "core/contract/developer_app.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using testing::LockableSecretStore;
using testing::refusal;
using testing::ServiceFixture;

// Configuration parameters, field by field.
struct Config {
  // The account id is the one value a configuration has to name. A field whose setter is not
  // called keeps its default, which the service reads as "leave this setting alone".
  explicit Config(std::string accountId) { params.accountId = std::move(accountId); }
  // The comma expression assigns first and then yields *this, so setters chain on a temporary in a
  // single argument.
  Config& enabled(bool v) { return params.enabled = v, *this; }
  Config& auth(ApiAuthKind v) { return params.auth = v, *this; }
  Config& clientId(std::string v) { return params.clientId = std::move(v), *this; }
  Config& clientSecret(std::string v) { return params.clientSecret = std::move(v), *this; }
  Config& targetId(std::string v) { return params.targetId = std::move(v), *this; }
  // The implicit conversion lets a chain go straight into configure() or into a vector of
  // parameters.
  operator const AccountsApiConfigureParams&() const { return params; }
  AccountsApiConfigureParams params;
};

// Joins the service fixture with a secret store that can be locked, and adds shortcuts that reach
// the store and the database directly, so expectations do not depend on the service calls under
// test.
struct DeveloperAppsTest : ::testing::Test, ServiceFixture {
  // Bases and member initialisers run before this body, so service and store both exist here. The
  // explicit type names the secret-store overload, as attach also takes an engine.
  DeveloperAppsTest() { service->attach(std::shared_ptr<SecretStore>(store)); }

  // The account starts as notConnected with the handle "maker", which the service's messages show
  // as @maker. adjust runs after that status is set, so a test can override it, as the disconnect
  // test does with connected.
  Account add(Network network, std::function<void(Account&)> adjust = {}) {
    return addAccount(network, "maker", [&](Account& a) {
      a.status = AccountStatus::notConnected;
      // Calling an empty std::function throws, so the default argument has to be skipped.
      if (adjust) adjust(a);
    });
  }
  Account configure(AccountsApiConfigureParams params) {
    return service->accountsApiConfigure(params, Actor::user);
  }
  // Writes the tokens past the service, so no operation or event is recorded for it. The whole
  // entry is replaced: leaving out target also drops a target token stored earlier.
  void storeTokens(const std::string& id, std::string access,
                   std::optional<std::string> target = std::nullopt) {
    StoredApiTokens t;
    t.tokens.accessToken = std::move(access);
    t.targetToken = std::move(target);
    store->values.set(DeveloperApp::tokensKey(id), JSONCoding::encode(t));
  }
  // Returns nullopt when the entry is absent, which is how the tests recognise that tokens were
  // forgotten.
  std::optional<StoredApiTokens> tokensOf(const std::string& id) {
    auto bytes = store->values.get(DeveloperApp::tokensKey(id));
    if (!bytes) return std::nullopt;
    return JSONCoding::decode<StoredApiTokens>(*bytes);
  }
  // Reads the row afresh from the database. The result is dereferenced without a check, so the id
  // must belong to an existing account.
  Account stored(const std::string& id) {
    return *db.read([&](const ReadTx& tx) { return Docs::fetch<Account>(tx, id); });
  }
  // Makes the engine report developer-app facts for a network. Without a call to it a test sees
  // the service's built-in behaviour, so the point in a test where it is called matters.
  void adapter(Network network, std::function<void(AdapterApiInfo&)> adjust) {
    AdapterInfo info;
    info.network = network;
    // The optional must hold a value before adjust receives a reference into it.
    info.api = AdapterApiInfo{};
    adjust(*info.api);
    engine->adapterList.withLock([&](auto& v) { v.push_back(info); });
  }

  std::shared_ptr<LockableSecretStore> store = std::make_shared<LockableSecretStore>();
};

TEST_F(DeveloperAppsTest, FirstConfigurationStartsFromTheDefaults) {
  const Account a = add(Network::x);
  // Spaces and line breaks around a client id are trimmed: "  abc \n" is stored as "abc".
  const Account c = configure(Config(a.id).clientId("  abc \n"));
  ASSERT_TRUE(c.api);
  EXPECT_EQ(c.api->clientId, "abc");
  EXPECT_FALSE(c.api->enabled);
  EXPECT_EQ(c.api->redirectUri, "http://127.0.0.1:53682/oauth/x/callback");
  EXPECT_EQ(c.status, AccountStatus::notConnected);
  // The returned account and the stored row must agree, so a caller need not read the account
  // again.
  EXPECT_EQ(stored(a.id).api, c.api);
  EXPECT_EQ(operations("accounts.apiConfigure").at(0).detail, "Developer app off, client id set");
  // Exactly one event is expected, which also shows that adding the account through the fixture
  // records none.
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::accountsChanged});

  // Without adapter facts only X redirects to the loopback address.
  const Account fb = configure(Config(add(Network::facebook).id).enabled(false));
  EXPECT_EQ(fb.api->redirectUri, "https://localhost:53682/oauth/facebook/callback");

  // The fixture network is refused outright, whatever the parameters hold.
  const CoreError e = refusal([&] { configure(Config(add(Network::fixture).id)); });
  EXPECT_EQ(e.message(), "Fixture network has no developer-app path in Larkwell.");
}

// Tokens belong to the client id they were issued for. Repeating the same id keeps them, while a
// different id drops them and takes the account back to notConnected.
TEST_F(DeveloperAppsTest, TheClientIdDecidesWhetherTheTokensStay) {
  const Account a = add(Network::x);
  configure(Config(a.id).clientId("abc"));
  storeTokens(a.id, "access");

  // Tokens are already in the store, so switching the app on is enough to reach connected without
  // another authorisation.
  Account c = configure(Config(a.id).enabled(true).clientId("abc"));
  EXPECT_TRUE(tokensOf(a.id));
  EXPECT_EQ(c.status, AccountStatus::connected);
  EXPECT_EQ(c.statusDetail, std::nullopt);

  // enabled is not named here and stays on, as the operation detail below confirms, although the
  // tokens are gone.
  c = configure(Config(a.id).clientId("other"));
  EXPECT_FALSE(tokensOf(a.id));
  EXPECT_EQ(c.status, AccountStatus::notConnected);
  EXPECT_EQ(c.statusDetail, "Connect the developer app");
  EXPECT_EQ(operations("accounts.apiConfigure").back().detail, "Developer app on, client id set");
}

TEST_F(DeveloperAppsTest, TheSecretLivesInTheSecretStoreOnly) {
  const Account a = add(Network::instagram);
  // The trailing space is deliberate: a client secret is stored exactly as given, unlike the
  // client id, which is trimmed.
  Account c = configure(Config(a.id).clientSecret("s3cret "));
  EXPECT_TRUE(c.api->hasClientSecret);
  EXPECT_EQ(store->values.get(DeveloperApp::clientSecretKey(a.id)), "s3cret ");
  EXPECT_EQ(operations("accounts.apiConfigure").back().detail,
            "Developer app off, secret stored in the keyring");

  c = configure(Config(a.id).clientSecret(""));
  EXPECT_FALSE(c.api->hasClientSecret);
  // The flag on the account and the entry in the store have to change together, because the row
  // carries no more than the flag.
  EXPECT_EQ(store->values.get(DeveloperApp::clientSecretKey(a.id)), std::nullopt);
  EXPECT_EQ(operations("accounts.apiConfigure").back().detail, "Developer app off, secret removed");
}

TEST_F(DeveloperAppsTest, AuthorisationKinds) {
  const Account a = add(Network::x);
  configure(Config(a.id).clientId("abc"));
  storeTokens(a.id, "access");

  // OAuth 2.0 is what an absent kind means: nothing changes.
  Account c = configure(Config(a.id).auth(ApiAuthKind::oauth2));
  EXPECT_EQ(c.api->auth, std::nullopt);
  EXPECT_TRUE(tokensOf(a.id));
  EXPECT_EQ(operations("accounts.apiConfigure").back().detail, "Developer app off, OAuth 2.0");

  // With no adapter facts X accepts OAuth 2.0 alone. This loop must run before the adapter is
  // added below, which makes oauth1 acceptable.
  for (ApiAuthKind refused : {ApiAuthKind::apiKey, ApiAuthKind::appPassword, ApiAuthKind::oauth1})
    EXPECT_EQ(refusal([&] { configure(Config(a.id).auth(refused)); }).message(),
              "X apps use OAuth 2.0 here.");

  adapter(Network::x, [](AdapterApiInfo& api) {
    api.oauth1 = true;
    api.loopbackRedirect = true;
  });
  c = configure(Config(a.id).auth(ApiAuthKind::oauth1));
  EXPECT_EQ(c.api->auth, ApiAuthKind::oauth1);
  // Tokens obtained under OAuth 2.0 do not carry over to OAuth 1.0a, so a real change of kind
  // drops them even though the client id stays "abc".
  EXPECT_FALSE(tokensOf(a.id));
  EXPECT_EQ(operations("accounts.apiConfigure").back().detail, "Developer app off, OAuth 1.0a");
}

// When the account knows which pages were granted, the target has to be one of them. An absent
// list and an empty list differ: absent means unknown and accepts a target, empty means nothing
// was granted and refuses it.
TEST_F(DeveloperAppsTest, TheTargetMustBeAGrantedPage) {
  const Account ig = add(Network::instagram, [](Account& a) {
    AccountApi api;
    api.clientId = "abc";
    api.pages = std::vector<ApiPage>{{"p1", "Shop"}};
    a.api = api;
  });
  storeTokens(ig.id, "access", "page-token");

  // The list holds "p1", so "p2" is refused as an invalid parameter.
  const CoreError e = refusal([&] { configure(Config(ig.id).targetId("p2")); });
  EXPECT_EQ(e.code(), RpcErrorCode::invalidParams);
  EXPECT_EQ(e.message(),
            "That Instagram account is not linked to a Page you gave the app. Press Connect "
            "Again and include its Page.");

  const Account c = configure(Config(ig.id).targetId("p1"));
  EXPECT_EQ(c.api->targetId, "p1");
  EXPECT_EQ(c.api->accountType, "page");
  // "page-token" was stored before the target was chosen, so picking a target clears it. The
  // account's own access token stays, and no new authorisation is needed.
  EXPECT_EQ(tokensOf(ig.id)->targetToken, std::nullopt);
  EXPECT_EQ(tokensOf(ig.id)->tokens.accessToken, "access");

  // Without a known page list any target is taken.
  const Account fb = add(Network::facebook);
  EXPECT_EQ(configure(Config(fb.id).targetId("anything")).api->targetId, "anything");
  // The list is present but empty, so "p" cannot be in it and is refused, while the account above
  // without a list took "anything".
  const Account fbPages = add(Network::facebook, [](Account& a) {
    a.api = AccountApi{};
    a.api->pages = std::vector<ApiPage>{};
  });
  EXPECT_EQ(refusal([&] { configure(Config(fbPages.id).targetId("p")); }).message(),
            "That Page was not given to the app. Press Connect Again and include it.");
}

// Validation has to finish before the first write. The row, the tokens and the secret store are
// compared with their state before the call, so a half-applied configuration would show.
TEST_F(DeveloperAppsTest, ARefusedConfigurationChangesNothing) {
  const Account a = add(Network::facebook, [](Account& acc) {
    acc.api = AccountApi{};
    acc.api->pages = std::vector<ApiPage>{{"p1", "Shop"}};
  });
  storeTokens(a.id, "access", "page-token");
  // Comparing the full set of keys also catches a client secret written before the refusal.
  const auto before = store->values.keys();
  const auto tokens = tokensOf(a.id);

  // The first entry carries good values next to the ungranted target "p9", so storing fields one
  // by one would leave traces. The second fails on its kind of authorisation while also bringing a
  // new id and secret.
  const std::vector<AccountsApiConfigureParams> refused = {

      Config(a.id).enabled(true).clientId("new").clientSecret("s").targetId("p9"),
      Config(a.id).auth(ApiAuthKind::facebookLogin).clientId("new").clientSecret("s"),
  };
  for (const auto& params : refused) {
    EXPECT_EQ(refusal([&] { configure(params); }).code(), RpcErrorCode::invalidParams);
    EXPECT_EQ(store->values.keys(), before);
    EXPECT_EQ(tokensOf(a.id), tokens);
    EXPECT_EQ(stored(a.id), a);
  }
  // A keyring that cannot answer stops the configuration before any change.
  store->locked = true;
  // The parameters carry no secret, yet the call still fails on a locked keyring instead of saving
  // the account with a guessed status.
  EXPECT_EQ(refusal([&] { configure(Config(a.id).enabled(true)); }).message(),
            "The keyring refused: the keyring is locked.");
  EXPECT_EQ(stored(a.id), a);
  // Covers the three refusals together: none of them leaves an operation or an event behind.
  EXPECT_TRUE(operations().empty());
  EXPECT_TRUE(recorder.events().empty());
}

// Disconnecting clears what came from the authorisation (handle, user id, pages, scopes, expiry,
// connection time and tokens) and keeps what the user set up (client id, secret and target), so
// connecting again needs no new setup.
TEST_F(DeveloperAppsTest, DisconnectForgetsTheTokensAndKeepsTheApp) {
  const Account a = add(Network::facebook, [](Account& acc) {
    AccountApi api;
    api.enabled = true;
    api.clientId = "abc";
    api.hasClientSecret = true;
    api.targetId = "p1";
    api.authorizedHandle = "maker";
    api.authorizedUserId = "u1";
    api.scopes = {"pages_manage_posts"};
    api.pages = std::vector<ApiPage>{{"p1", "Shop"}};
    api.tokenExpiresAt = testing::kFixtureStart;
    api.connectedAt = testing::kFixtureStart;
    acc.api = api;
    acc.status = AccountStatus::connected;
  });
  storeTokens(a.id, "access");
  store->values.set(DeveloperApp::clientSecretKey(a.id), "secret");

  // The second round finds no tokens left and must give the same result, so disconnecting twice is
  // harmless.
  for (int round = 0; round < 2; ++round) {
    const Account c = service->accountsApiDisconnect({a.id}, Actor::user);
    EXPECT_EQ(c.status, AccountStatus::notConnected);
    EXPECT_EQ(c.statusDetail, "Connect the developer app");
    EXPECT_EQ(c.api->clientId, "abc");
    EXPECT_EQ(c.api->targetId, "p1");
    EXPECT_TRUE(c.api->hasClientSecret);
    EXPECT_EQ(c.api->authorizedHandle, std::nullopt);
    EXPECT_EQ(c.api->authorizedUserId, std::nullopt);
    EXPECT_EQ(c.api->pages, std::nullopt);
    EXPECT_TRUE(c.api->scopes.empty());
    EXPECT_EQ(c.api->tokenExpiresAt, std::nullopt);
    EXPECT_EQ(c.api->connectedAt, std::nullopt);
    EXPECT_FALSE(tokensOf(a.id));
    EXPECT_EQ(store->values.get(DeveloperApp::clientSecretKey(a.id)), "secret");
  }
  EXPECT_EQ(operations("accounts.apiDisconnect").at(0).detail,
            "Developer app tokens removed from the keyring");
}

TEST_F(DeveloperAppsTest, CredentialsComeFromTheSecretStore) {
  // enabled is left at its default, off, so the stored tokens are not handed out.
  const Account off = add(Network::x, [](Account& acc) {
    acc.api = AccountApi{};
    acc.api->clientId = "abc";
  });
  storeTokens(off.id, "access");
  EXPECT_EQ(service->apiCredentials(off), std::nullopt);

  // This copy is never saved. apiCredentials judges the account it is given and uses its id to
  // find the entries in the store, so changing fields in memory is enough.
  Account on = off;
  on.api->enabled = true;
  on.api->broker = "https://larkwell.example/v1/tiktok";
  store->values.set(DeveloperApp::clientSecretKey(on.id), "secret");
  const auto credentials = service->apiCredentials(on);
  ASSERT_TRUE(credentials);
  EXPECT_EQ(credentials->tokens.accessToken, "access");
  EXPECT_EQ(credentials->app.clientSecret, std::nullopt);  // never with a broker
  // The same stored secret is returned once the broker is gone, which shows it was withheld before
  // and not deleted.
  on.api->broker.reset();
  EXPECT_EQ(service->apiCredentials(on)->app.clientSecret, "secret");

  // A locked keyring is not missing credentials: it is no invalidState, so no
  // caller takes it for a disconnected account.
  store->locked = true;
  EXPECT_THROW(service->apiCredentials(on), SecretStoreError);
  // The next case needs a readable store; otherwise the lock error would hide the result for the
  // damaged entry.
  store->locked = false;

  // Tokens that cannot be decoded count as no connection: the user is told to connect the app, not
  // shown a parsing error.
  store->values.set(DeveloperApp::tokensKey(on.id), "not json");
  EXPECT_EQ(refusal([&] { service->apiCredentials(on); }).message(),
            "@maker: connect the developer app first (Settings > Accounts > @maker > Developer "
            "app).");
}

TEST_F(DeveloperAppsTest, RefreshedTokensAreAuditedOnlyWhenStored) {
  const Account a = add(Network::x, [](Account& acc) {
    acc.api = AccountApi{};
    acc.api->enabled = true;
    acc.api->clientId = "abc";
  });
  // The refresh below brings no target token, so "page-token" shows whether the rest of the entry
  // survives.
  storeTokens(a.id, "old", "page-token");
  ApiTokens fresh;
  fresh.accessToken = "new";
  fresh.expiresAt = testing::at("2026-11-25T09:30:00.000Z");

  service->storeRefreshedTokens(a.id, fresh);
  EXPECT_EQ(tokensOf(a.id)->tokens, fresh);
  EXPECT_EQ(tokensOf(a.id)->targetToken, "page-token");
  // The expiry is kept twice, with the tokens in the store and on the account row, and a refresh
  // has to move both.
  EXPECT_EQ(stored(a.id).api->tokenExpiresAt, fresh.expiresAt);
  const auto ops = operations("accounts.apiTokenRefreshed");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].actor, Actor::engine);
  EXPECT_EQ(ops[0].detail, "The developer app's token was refreshed");
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::accountsChanged});

  // A refused write changes nothing on the account and says so in the log.
  store->locked = true;
  ApiTokens later = fresh;
  // One day later than the stored expiry, so an account updated despite the failed write would
  // differ in the check below.
  later.expiresAt = testing::at("2026-11-26T09:30:00.000Z");
  // The call must return normally: a failed write is reported through the operation log, not
  // thrown at the caller.
  service->storeRefreshedTokens(a.id, later);
  EXPECT_EQ(stored(a.id).api->tokenExpiresAt, fresh.expiresAt);
  EXPECT_EQ(operations("accounts.apiTokenRefreshed").size(), 1u);
  const auto failed = operations("accounts.apiTokenRefreshFailed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].actor, Actor::engine);
  EXPECT_EQ(failed[0].accountId, a.id);
  EXPECT_EQ(failed[0].detail,
            "The developer app's refreshed token could not be stored: The keyring refused: the "
            "keyring is locked.");
  // Still the single event of the first refresh, as the failed one left the account unchanged.
  EXPECT_EQ(recorder.events().size(), 1u);
}

// Sends a client secret and tokens through configuring, refreshing, a failed refresh and removal,
// then searches the output, the audit details and the raw database files for them. Capturing
// starts before the first service call so that nothing printed is missed.
TEST_F(DeveloperAppsTest, SecretsNeverReachTheDatabaseOrTheLog) {
  const std::string clientSecret = "cs-7d1e4f0a9b-SECRET";
  const std::string accessToken = "at-93c2b8e1f0-TOKEN";
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();

  const Account a = add(Network::x);
  configure(Config(a.id).enabled(true).clientId("abc").clientSecret(clientSecret));
  ApiTokens tokens;
  tokens.accessToken = accessToken;
  // The refresh token contains the access token, so one search string finds either of them.
  tokens.refreshToken = accessToken + "-refresh";
  service->storeRefreshedTokens(a.id, tokens);
  // These two checks prove that the secrets really passed through the service; without them the
  // searches below could succeed because nothing was stored.
  ASSERT_EQ(service->apiCredentials(stored(a.id))->tokens.accessToken, accessToken);
  ASSERT_EQ(store->values.get(DeveloperApp::clientSecretKey(a.id)), clientSecret);
  // With the store locked, the refresh and the removal take their error paths, where a message
  // could easily quote a value.
  store->locked = true;
  service->storeRefreshedTokens(a.id, tokens);
  service->accountsRemove({a.id}, Actor::user);
  store->locked = false;

  std::string logged = ::testing::internal::GetCapturedStderr();
  logged += ::testing::internal::GetCapturedStdout();
  for (const auto& op : operations()) logged += op.detail + "\n";
  std::string database;
  // SQLite may hold recent writes in a -wal or -journal file beside the main one, so those are
  // searched too. A file that does not exist adds nothing.
  for (const char* suffix : {"", "-wal", "-journal"}) {
    std::ifstream in(dir.path().string() + "/store.sqlite" + suffix, std::ios::binary);
    database.append(std::istreambuf_iterator<char>(in), {});
  }
  // Guards against a wrong path, where an empty text would let the searches pass.
  ASSERT_FALSE(database.empty());
  for (const std::string& secret : {clientSecret, accessToken}) {
    EXPECT_EQ(database.find(secret), std::string::npos) << secret;
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
  }
}

// The block is a message for the user, and nullopt means posting may go ahead. It needs an enabled
// app, a price from the adapter and no acknowledgement yet.
TEST_F(DeveloperAppsTest, ThePriceHoldNeedsAnEnabledAppOnABillingNetwork) {
  adapter(Network::x, [](AdapterApiInfo& api) {
    api.price = AdapterApiPrice{0.01, 0.2, "network pricing page", "2026-11-01"};
  });
  Account a = add(Network::x, [](Account& acc) { acc.api = AccountApi{}; });
  EXPECT_EQ(service->apiPriceBlock(a), std::nullopt);
  a.api->enabled = true;
  // The price per post is shown with three decimals and the price with a link with two: 0.01
  // becomes $0.010 and 0.2 becomes $0.20.
  EXPECT_EQ(service->apiPriceBlock(a),
            "X bills your developer account $0.010 a post ($0.20 with a link). Confirm the price "
            "in Settings > Accounts > @maker before the first post.");
  // Recording that the user confirmed the price lifts the hold, with the app still enabled and the
  // price unchanged.
  a.api->priceAcknowledgedAt = clock.now();
  EXPECT_EQ(service->apiPriceBlock(a), std::nullopt);
}

}  // namespace
}  // namespace larkwell
