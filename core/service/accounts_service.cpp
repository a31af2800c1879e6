// The account registry: listing, adding, removing and re-capping accounts, and
// the one step every account change goes through (mutateAccount).

#include <cctype>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "core/contract/developer_app.h"
#include "core/foundation/ids.h"
#include "core/foundation/redactor.h"
#include "core/foundation/unicode.h"
#include "core/rules/handles.h"
#include "core/rules/network_catalog.h"
#include "core/rules/planner.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"

namespace larkwell {

AccountsArea::AccountsArea(ServiceShared& shared, CoreService& service)
    : ServiceArea(shared, service) {}

AccountsArea::~AccountsArea() = default;

namespace {

// "acc_" and 20 lower-case hexadecimal digits: the only identifiers whose
// browser-profile folder the service removes.
bool generatedAccountId(std::string_view id) {
  const std::string prefix = std::string(kAccountIdPrefix) + "_";
  // With the prefix "acc_" only an id of exactly 24 characters gets past this line. The size test
  // comes first, so a shorter id is refused before the prefix is compared.
  if (id.size() != prefix.size() + 20 || id.substr(0, prefix.size()) != prefix) return false;
  // isxdigit also accepts A to F, hence the second test. The casts matter because a negative char
  // passed to these functions is undefined behaviour. A dot or a slash fails here, so an id that
  // passes is a single folder name.
  for (char c : id.substr(prefix.size()))
    if (!std::isxdigit(static_cast<unsigned char>(c)) ||
        std::isupper(static_cast<unsigned char>(c)))
      return false;
  return true;
}

}  // namespace

// Fills in the methods from the adapters the engine has now, or from an empty list when no engine
// is attached. It works on its own copy and saves nothing.
Account AccountsArea::withMethods(Account account) const {
  std::vector<AdapterInfo> adapters;
  if (const auto engine = this->engine()) adapters = engine->adapters();
  account.methods = Planner::methodStates(account.network, adapters);
  return account;
}

AccountsListResult CoreService::accountsList() {
  return boundary([&] {
    auto accounts = db_.read(
        [](const ReadTx& tx) { return Docs::fetchAll<Account>(tx, {.orderBy = kAccountsOrder}); });
    std::vector<AdapterInfo> adapters;
    // The engine is asked once, after the database read, so the whole list is answered from one
    // set of adapters.
    if (const auto engine = this->engine()) adapters = engine->adapters();
    for (Account& account : accounts)
      account.methods = Planner::methodStates(account.network, adapters);
    return AccountsListResult{std::move(accounts)};
  });
}

// An unknown id ends in a notFound error from Docs::require. The stored methods are replaced in
// the answer.
Account CoreService::accountsGet(const std::string& accountId) {
  return boundary([&] {
    return withMethods(
        db_.read([&](const ReadTx& tx) { return Docs::require<Account>(tx, accountId); }));
  });
}

// The checks on network and handle run before the write begins, so these refusals leave no trace.
// A fixedId is used as it stands; if it lacks the generated form, accountsRemove later leaves its
// profile folder alone.
Account CoreService::accountsAdd(const AccountsAddParams& params, Actor actor,
                                 std::optional<std::string> fixedId) {
  return boundary([&] {
    const Network network = params.network;
    requireNetworkTaken(network);
    if (NetworkCatalog::isServerOnly(network))
      throw CoreError(RpcErrorCode::invalidParams,
                      "This network is not supported. Larkwell supports X, Instagram, Threads, "
                      "Facebook Pages and TikTok.");
    const std::string handle = Handles::normalize(params.handle);
    // Tested after normalising, because inputs such as "@" or a bare site address become empty
    // only then.
    if (handle.empty()) throw CoreError(RpcErrorCode::invalidParams, "handle must not be empty.");
    const std::string displayName = NetworkCatalog::displayName(network);

    Account account;
    account.id = fixedId ? std::move(*fixedId) : Ids::make(kAccountIdPrefix);
    account.network = network;
    account.handle = handle;
    account.displayName = "@" + handle;
    account.status = AccountStatus::notConnected;
    account.networkStability = NetworkCatalog::stability(network);
    account.rateCaps = NetworkCatalog::defaultRateCaps(network);
    account.createdAt = clock_.now();
    // The methods known at this moment are saved with the account as a snapshot. Listing and
    // getting work them out again.
    account = withMethods(std::move(account));

    return change([&](WriteTx& tx, AfterCommit& after) {
      // The handle keeps its spelling when stored and is folded just for comparing, so "MAKER"
      // collides with "maker" on the same network. Check and save share one write transaction,
      // which leaves no gap for a second add of the same handle.
      const std::string folded = Unicode::caseFold(handle);
      for (const Account& existing : Docs::fetchAll<Account>(
               tx, {.where = "network = ?", .arguments = {wireString(network)}})) {
        if (Unicode::caseFold(existing.handle) == folded)
          throw CoreError(RpcErrorCode::conflict,
                          fmt::format("@{} on {} is already added.", handle, displayName));
      }
      Docs::save(tx, account);
      logOperation(tx, actor, "accounts.add", fmt::format("Added @{} on {}", handle, displayName),
                   {.accountId = account.id});
      after.emit(CoreEventKind::accountsChanged, {account.id});
      return account;
    });
  });
}

// The row goes first, in a transaction of its own, so an unknown id throws before any folder or
// secret is touched. Failures handled after that neither bring the account back nor change the
// result.
AccountsRemoveResult CoreService::accountsRemove(const AccountsRemoveParams& params, Actor actor) {
  return boundary([&] {
    const std::string& id = params.accountId;
    db_.write([&](WriteTx& tx) {
      const auto account = Docs::require<Account>(tx, id);
      Docs::remove<Account>(tx, id);
      logOperation(tx, actor, "accounts.remove",
                   fmt::format("Removed @{} and its browser profile", account.handle),
                   {.accountId = id});
    });

    // Only a folder named by a generated identifier inside the profiles folder
    // is ever removed; remove_all takes a link away without following it.
    if (generatedAccountId(id)) {
      // The error code takes up file system failures, while the catch is for profileDirectory
      // refusing the name. Either way the secrets below still get their turn.
      try {
        std::error_code ignored;
        std::filesystem::remove_all(paths_.profileDirectory(id), ignored);
      } catch (const std::exception&) {
        // Not a folder name: nothing to remove.
      }
    }

    // A removed account's credentials would otherwise stay live where nothing
    // reaches them.
    const auto store = secrets();
    for (const std::string& key :
         {DeveloperApp::clientSecretKey(id), DeveloperApp::tokensKey(id)}) {
      // Each key has its own try, so a failure on the client secret does not skip the tokens.
      try {
        store->remove(key);
      } catch (const std::exception& e) {
        logQuietly(Actor::system, "accounts.remove",
                   "The developer app's credentials could not be removed from the keyring: " +
                       redacted(e.what()),
                   {.accountId = id});
      }
    }

    // Sent even when a folder or secret stayed behind, since the account itself is already gone.
    events_.emit(CoreEventKind::accountsChanged, {id}, clock_.now());
    return AccountsRemoveResult{true};
  });
}

// Replaces the caps as a whole without checking their range; zero and negative numbers are stored
// as given.
Account CoreService::accountsUpdateRateCaps(const AccountsUpdateRateCapsParams& params,
                                            Actor actor) {
  return boundary([&] {
    Account saved = change([&](WriteTx& tx, AfterCommit& after) {
      Account account =
          mutateAccount(tx, params.accountId, actor, "accounts.updateRateCaps", [&](Account& a) {
            a.rateCaps = params.rateCaps;
            return fmt::format("Rate caps: {} posts/day", params.rateCaps.postsPerDay);
          });
      after.emit(CoreEventKind::accountsChanged, {params.accountId});
      return account;
    });
    // Worked out after the save, so the fresh methods reach the caller and the stored snapshot
    // stays as it was.
    return withMethods(std::move(saved));
  });
}

// Runs inside the caller's transaction, so the saved account and its log entry stand or fall
// together. It emits no event: the caller does that.
Account AccountsArea::mutateAccount(WriteTx& tx, const std::string& accountId, Actor actor,
                                    std::string action, const AccountChange& change) {
  Account account = Docs::require<Account>(tx, accountId);
  // This is the caller's callback, which edits the account in place and returns the text for the
  // log. If it throws, nothing has been saved or logged yet.
  std::string detail = change(account);
  Docs::save(tx, account);
  logOperation(tx, actor, std::move(action), std::move(detail), {.accountId = accountId});
  return account;
}

void AccountsArea::trackConnect(Network network, ConnectionMethod method, std::string_view stage,
                                std::optional<std::string_view> reason) {
  try {
    if (network == Network::fixture || NetworkCatalog::isServerOnly(network)) return;
    const auto sender = shared_.growth().analytics;
    if (!sender) return;
    AnalyticsProperties properties = {
        {"network", wireString(network)},
        {"method", wireString(method)},
        {"stage", std::string(stage)},
    };
    // Without a reason the property is left out rather than sent empty.
    if (reason) properties.emplace("reason", std::string(*reason));
    sender->capture(AnalyticsEvent::accountConnect, properties);
  } catch (...) {
    // Analytics never fail the caller.
  }
}

}  // namespace larkwell
