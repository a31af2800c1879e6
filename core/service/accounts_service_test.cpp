/*
 * Calls the account operations on a service and then checks what each left behind: the stored
 * record, the operation log, the recorded events and, where it matters, the disk and the keyring.
 * GoogleTest builds a new fixture object for each test, but within one test the state adds up.
 * Several tests therefore clear the recorder after their setup, so that what remains comes from
 * the call being tested. Refusals are often compared by their full text, so rewording a message in
 * the service means changing it here too.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "core/contract/developer_app.h"
#include "core/rules/network_catalog.h"
#include "core/rules/planner.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

using testing::LockableSecretStore;
using testing::refusal;
using testing::ServiceFixture;

struct AccountsTest : ::testing::Test, ServiceFixture {
  // Leaves the id to be generated; a test that needs a chosen id calls accountsAdd itself.
  Account add(Network network, const std::string& handle) {
    return service->accountsAdd(AccountsAddParams{network, handle}, Actor::user);
  }
  // Reads the record past the service, so its methods are the saved snapshot and not freshly
  // worked out ones. Empty once the account is removed.
  std::optional<Account> stored(const std::string& id) {
    return db.read([&](const ReadTx& tx) { return Docs::fetch<Account>(tx, id); });
  }
};

TEST_F(AccountsTest, AddStoresTheNormalisedHandleWithTheNetworksDefaults) {
  // The spaces, the address, the "@" and the query all fall away, leaving "Maker" with its capital
  // letter.
  const Account a = add(Network::tiktok, "  https://www.tiktok.com/@Maker?lang=en ");
  EXPECT_EQ(a.id.substr(0, 4), "acc_");
  EXPECT_EQ(a.handle, "Maker");
  EXPECT_EQ(a.displayName, "@Maker");
  EXPECT_EQ(a.status, AccountStatus::notConnected);
  EXPECT_EQ(a.statusDetail, std::nullopt);
  EXPECT_EQ(a.rateCaps, (RateCaps{4, 30, 900}));
  EXPECT_EQ(a.networkStability, Stability::experimental);
  EXPECT_EQ(a.api, std::nullopt);
  EXPECT_EQ(a.createdAt, clock.now());
  // The expected value comes from an empty adapter list, so it rests on the network alone.
  EXPECT_EQ(a.methods, Planner::methodStates(Network::tiktok, {}));
  // Compares the whole record, so a field set on the returned account but not saved would show up
  // here.
  EXPECT_EQ(stored(a.id), a);

  const auto ops = operations("accounts.add");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].detail, "Added @Maker on TikTok");
  EXPECT_EQ(ops[0].accountId, a.id);
  EXPECT_EQ(ops[0].actor, Actor::user);
  ASSERT_EQ(recorder.events().size(), 1u);
  EXPECT_EQ(recorder.events()[0].kind, CoreEventKind::accountsChanged);
  EXPECT_EQ(recorder.events()[0].ids, std::vector<std::string>{a.id});
  // Adding an account is not yet connecting it, so no analytics event is due.
  EXPECT_TRUE(analytics->captured().empty());
}

TEST_F(AccountsTest, AddRefusesWithExactTextsAndWritesNothing) {
  // The two conflict rows below depend on this account being there already.
  add(Network::x, "maker");
  recorder.clear();
  struct Row {
    Network network;
    std::string handle;
    RpcErrorCode code;
    std::string message;
  };
  const std::string unsupported =
      "This network is not supported. Larkwell supports X, Instagram, Threads, Facebook Pages "
      "and TikTok.";
  // The unsupported networks come with a good handle, so the network alone causes the refusal. The
  // last two rows collide with "maker" through case folding, one of them after its address is cut
  // down to "Maker". Their messages show the spelling just entered, not the stored one.
  const std::vector<Row> rows = {
      {Network::youtube, "maker", RpcErrorCode::invalidParams, unsupported},
      {Network::devto, "maker", RpcErrorCode::invalidParams, unsupported},
      {Network::x, "   ", RpcErrorCode::invalidParams, "handle must not be empty."},
      {Network::x, "@", RpcErrorCode::invalidParams, "handle must not be empty."},
      {Network::x, "https://x.com/", RpcErrorCode::invalidParams, "handle must not be empty."},
      {Network::x, "@MAKER", RpcErrorCode::conflict, "@MAKER on X is already added."},
      {Network::x, "https://x.com/Maker/status/1", RpcErrorCode::conflict,
       "@Maker on X is already added."},
  };
  for (const Row& row : rows) {
    const CoreError e = refusal([&] { add(row.network, row.handle); });
    EXPECT_EQ(e.code(), row.code) << row.handle;
    EXPECT_EQ(e.message(), row.message) << row.handle;
  }
  // The one account and the one operation are those of the setup, so the refused adds stored and
  // logged nothing.
  EXPECT_EQ(service->accountsList().items.size(), 1u);
  EXPECT_EQ(operations().size(), 1u);
  EXPECT_TRUE(recorder.events().empty());

  // The same handle on another network is another account.
  EXPECT_EQ(add(Network::instagram, "Maker").handle, "Maker");

  // Without the development switch the fixture network is refused.
  CoreService released(db, paths, clock, hub, CoreService::Options{"1.0.0", false}, secrets);
  const CoreError e = refusal([&] {
    released.accountsAdd(AccountsAddParams{Network::fixture, "me"}, Actor::user);
  });
  EXPECT_EQ(e.message(), "The fixture network exists only in development builds.");
  // The fixture's own service accepts the network that `released` has just refused on the same
  // database, which ties the refusal to the option.
  EXPECT_EQ(add(Network::fixture, "me").rateCaps, (RateCaps{1000, 1000, 0}));
}

TEST_F(AccountsTest, ListOrdersByNetworkThenAgeWithMethodsFromTheEngine) {
  // Added in the order X, Instagram, X, a second apart. The expected list is Instagram, then the
  // older X account, then the newer, so neither age nor insertion order alone would pass.
  const Account x1 = add(Network::x, "one");
  clock.advance(1s);
  const Account ig = add(Network::instagram, "two");
  clock.advance(1s);
  const Account x2 = add(Network::x, "three");

  // With no engine, the catalogue's methods.
  service->attach(std::shared_ptr<EngineControlling>());
  auto items = service->accountsList().items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, ig.id);
  EXPECT_EQ(items[1].id, x1.id);
  EXPECT_EQ(items[2].id, x2.id);
  EXPECT_EQ(items[1].methods, Planner::methodStates(Network::x, {}));

  // An adapter that declares only the official interface replaces them; the
  // stored snapshot stays as it was.
  AdapterInfo adapter;
  adapter.network = Network::x;
  adapter.capabilities = {MethodCapability{ConnectionMethod::officialApi,
                                           Stability::stable,
                                           {AdapterOperation::publish},
                                           {AdapterOperation::publish}}};
  engine->adapterList.withLock([&](auto& v) { v = {adapter}; });
  service->attach(std::shared_ptr<EngineControlling>(engine));
  // Computed with the same Planner call the service uses. This checks that the engine's adapters
  // reach the planner, not the planner's own rules.
  const auto expected = Planner::methodStates(Network::x, {adapter});
  EXPECT_EQ(service->accountsList().items[1].methods, expected);
  EXPECT_EQ(service->accountsGet(x1.id).methods, expected);
  // Listing and getting must not write the fresh methods back to the store.
  EXPECT_EQ(stored(x1.id)->methods, Planner::methodStates(Network::x, {}));

  const CoreError e = refusal([&] { service->accountsGet("acc_missing"); });
  EXPECT_EQ(e.code(), RpcErrorCode::notFound);
  EXPECT_EQ(e.message(), "Account acc_missing was not found.");
}

TEST_F(AccountsTest, RateCapsAreReplacedUnchecked) {
  const Account a = add(Network::x, "maker");
  recorder.clear();
  // Zero and negative caps must come through unchanged, so adding a range check to the service
  // would break this test.
  const Account changed = service->accountsUpdateRateCaps(
      AccountsUpdateRateCapsParams{a.id, RateCaps{0, -5, -1}}, Actor::user);
  EXPECT_EQ(changed.rateCaps, (RateCaps{0, -5, -1}));
  EXPECT_EQ(stored(a.id)->rateCaps, (RateCaps{0, -5, -1}));
  EXPECT_EQ(operations("accounts.updateRateCaps").at(0).detail, "Rate caps: 0 posts/day");
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::accountsChanged});
  // The unknown id is refused when mutateAccount loads the account, before the caps are applied.
  EXPECT_EQ(
      refusal([&] {
        service->accountsUpdateRateCaps(AccountsUpdateRateCapsParams{"acc_x", {}}, Actor::user);
      }).code(),
      RpcErrorCode::notFound);
}

TEST_F(AccountsTest, RemoveTakesTheProfileFolderAndTheDeveloperAppSecrets) {
  const Account a = add(Network::x, "maker");
  const auto profile = paths.profileDirectory(a.id);
  // A folder with a file inside makes sure the removal is recursive, since a plain remove fails on
  // a folder that is not empty.
  std::filesystem::create_directories(profile / "Default");
  std::ofstream(profile / "Default" / "Cookies") << "cookie";
  secrets->set(DeveloperApp::clientSecretKey(a.id), "secret");
  secrets->set(DeveloperApp::tokensKey(a.id), "{}");
  // A second account with tokens of its own shows that only the removed account's keys are taken.
  const Account other = add(Network::x, "other");
  secrets->set(DeveloperApp::tokensKey(other.id), "{}");
  recorder.clear();

  EXPECT_TRUE(service->accountsRemove(AccountsRemoveParams{a.id}, Actor::user).ok);
  EXPECT_FALSE(stored(a.id));
  EXPECT_FALSE(std::filesystem::exists(profile));
  // The exact list proves both halves at once: the two keys of the removed account are gone and
  // the other's is left.
  EXPECT_EQ(secrets->keys(), std::vector<std::string>{DeveloperApp::tokensKey(other.id)});
  const auto ops = operations("accounts.remove");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].detail, "Removed @maker and its browser profile");
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::accountsChanged});

  // A second removal finds nothing and touches nothing.
  const CoreError e =
      refusal([&] { service->accountsRemove(AccountsRemoveParams{a.id}, Actor::user); });
  EXPECT_EQ(e.message(), "Account " + a.id + " was not found.");
  // Still one entry, because the lookup throws before anything is logged.
  EXPECT_EQ(operations("accounts.remove").size(), 1u);
  // No profile folder is no error.
  EXPECT_TRUE(service->accountsRemove(AccountsRemoveParams{other.id}, Actor::user).ok);
}

TEST_F(AccountsTest, RemoveNeverDeletesOutsideTheProfilesFolder) {
  // An identifier not of the generated form names no folder to remove, even
  // one that would resolve beside the profiles folder.
  const auto victim = dir.path() / "victim";
  std::filesystem::create_directories(victim);
  std::filesystem::create_directories(paths.profiles());
  // Neither id has the 24 characters of a generated one: the first has 9 and the second 36. The
  // second starts like a real id, with the prefix and 19 hexadecimal digits, so checking the
  // prefix alone would let it through.
  for (const std::string id : {"../victim", "acc_0123456789abcdef012/../../victim"}) {
    const Account a = service->accountsAdd(
        AccountsAddParams{Network::x, "h" + std::to_string(id.size())}, Actor::user, id);
    // Skipping the folder is not an error: the account is removed all the same.
    EXPECT_TRUE(service->accountsRemove(AccountsRemoveParams{a.id}, Actor::user).ok);
    EXPECT_TRUE(std::filesystem::exists(victim)) << id;
  }
}

TEST_F(AccountsTest, RemoveWithALockedKeyringNamesTheFailureAndSucceeds) {
  auto store = std::make_shared<LockableSecretStore>();
  service->attach(std::shared_ptr<SecretStore>(store));
  const Account a = add(Network::x, "maker");
  // Put in before the lock is set, straight into the values the store holds.
  store->values.set(DeveloperApp::tokensKey(a.id), "{\"tokens\":{}}");
  store->locked = true;
  EXPECT_TRUE(service->accountsRemove(AccountsRemoveParams{a.id}, Actor::user).ok);
  EXPECT_FALSE(stored(a.id));
  // The service tries both keys whether or not they hold anything, so a locked keyring adds two
  // entries to that of the removal.
  const auto ops = operations("accounts.remove");
  ASSERT_EQ(ops.size(), 3u);  // the removal, then one per secret left behind
  // The failure is logged under the system, although a user asked for the removal.
  EXPECT_EQ(ops[1].actor, Actor::system);
  EXPECT_EQ(ops[1].detail,
            "The developer app's credentials could not be removed from the keyring: The keyring "
            "refused: the keyring is locked.");
}

TEST_F(AccountsTest, ConnectionAnalyticsSkipTheFixtureAndServerOnlyNetworks) {
  service->trackConnect(Network::fixture, ConnectionMethod::webUi, "started");
  service->trackConnect(Network::youtube, ConnectionMethod::webUi, "started");
  service->trackConnect(Network::threads, ConnectionMethod::officialApi, "failed",
                        "not_authorized");
  const auto captured = analytics->captured();
  // Three calls but one event: the first two networks are dropped without an error.
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0].event, "account_connect");
  // Network and method are sent in their wire spelling, stage and reason as they were passed in.
  EXPECT_EQ(captured[0].properties, (AnalyticsProperties{{"network", "threads"},
                                                         {"method", "official_api"},
                                                         {"stage", "failed"},
                                                         {"reason", "not_authorized"}}));
}

}  // namespace
}  // namespace larkwell
