// The developer-app settings of an account: switching the app on and off,
// its authorisation kind, client id and secret, and the Page or business
// account it posts to; and forgetting its tokens. The client secret and the
// tokens live only in the secret store; the account record only says whether a
// secret exists.

#include <algorithm>

#include <fmt/format.h>

#include "core/contract/developer_app.h"
#include "core/foundation/unicode.h"
#include "core/rules/network_catalog.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"

namespace larkwell {

DeveloperAppsArea::DeveloperAppsArea(ServiceShared& shared, CoreService& service)
    : ServiceArea(shared, service) {}

DeveloperAppsArea::~DeveloperAppsArea() = default;

namespace {

// Gives the wording for the audit line. Kinds other than the two named ones read as OAuth 2.0, and
// the return after the switch covers a value outside the enumeration.
std::string authLabel(ApiAuthKind kind) {
  switch (kind) {
    case ApiAuthKind::oauth1:
      return "OAuth 1.0a";
    case ApiAuthKind::facebookLogin:
      return "Facebook Login";
    case ApiAuthKind::oauth2:
    case ApiAuthKind::appPassword:
    case ApiAuthKind::apiKey:
      return "OAuth 2.0";
  }
  return "OAuth 2.0";
}

}  // namespace

std::optional<AdapterApiInfo> DeveloperAppsArea::apiInfo(Network network) {
  const auto engine = this->engine();
  if (!engine) return std::nullopt;
  const std::vector<AdapterInfo> adapters = engine->adapters();
  // Points into the local list, so the facts are returned as a copy before the list goes away.
  const AdapterInfo* adapter = Adapters::find(adapters, network);
  if (!adapter) return std::nullopt;
  return adapter->api;
}

std::optional<AccountApi> DeveloperAppsArea::defaultApi(const Account& account) {
  const auto network = apiNetworkFor(account.network);
  if (!network) return std::nullopt;
  const auto info = apiInfo(account.network);
  // Null when the engine or its facts are not available. The defaults are still built then, so an
  // account can be configured without a running engine.
  const AdapterApiInfo* facts = info ? &*info : nullptr;
  AccountApi api;
  // Only OAuth 1.0a is written down; an absent kind stands for OAuth 2.0 throughout this code.
  if (facts && facts->oauth1.value_or(false)) api.auth = ApiAuthKind::oauth1;
  api.redirectUri =
      DeveloperApp::redirectUri(*network, Adapters::loopbackRedirect(facts, account.network));
  return api;
}

// Works in a fixed order: check the parameters, read the stored tokens, update the secret store,
// then save the record in one database change. A parameter that is absent leaves its setting
// alone, while an empty client id, secret or target clears it.
Account CoreService::accountsApiConfigure(const AccountsApiConfigureParams& params, Actor actor) {
  return boundary([&] {
    const Account account = accountsGet(params.accountId);
    const std::string& id = account.id;
    const std::string displayName = NetworkCatalog::displayName(account.network);
    std::optional<AccountApi> current = account.api ? account.api : defaultApi(account);
    if (!current)
      throw CoreError(RpcErrorCode::invalidParams,
                      displayName + " has no developer-app path in Larkwell.");
    AccountApi api = std::move(*current);

    // Every field is checked before anything is written.
    std::optional<std::string> clientId;
    bool clientIdChanged = false;
    if (params.clientId) {
      clientId = Unicode::trim(*params.clientId);
      // Compared after trimming, so entering " abc " over a stored "abc" counts as unchanged and
      // keeps the tokens.
      clientIdChanged = !api.clientId || *api.clientId != *clientId;
    }

    // The target: an unchanged one changes nothing, an empty one clears it.
    bool targetChanged = false;
    std::optional<std::string> target;
    if (params.targetId) {
      const std::string& wanted = *params.targetId;
      if (!wanted.empty() && wanted != api.targetId) {
        // Membership is checked only when the list of pages is known; without a list, any id is
        // accepted.
        if (api.pages && std::none_of(api.pages->begin(), api.pages->end(),
                                      [&](const ApiPage& page) { return page.id == wanted; }))
          throw CoreError(RpcErrorCode::invalidParams,
                          account.network == Network::instagram
                              ? "That Instagram account is not linked to a Page you gave the "
                                "app. Press Connect Again and include its Page."
                              : "That Page was not given to the app. Press Connect Again and "
                                "include it.");
        targetChanged = true;
        target = wanted;
      } else if (wanted.empty() && api.targetId) {
        // The target stays empty here, and together with the flag that is what clears the stored
        // one further down.
        targetChanged = true;
      }
    }

    // The authorisation kind; an absent one is OAuth 2.0.
    bool authChanged = false;
    // Choosing OAuth 2.0 on an account with no stored kind is no change, so it does not cost the
    // user the tokens.
    if (params.auth && *params.auth != api.auth.value_or(ApiAuthKind::oauth2)) {
      const auto info = apiInfo(account.network);
      if (!Adapters::allowsAuth(info ? &*info : nullptr, *params.auth))
        throw CoreError(RpcErrorCode::invalidParams, displayName + " apps use OAuth 2.0 here.");
      authChanged = true;
    }

    // The stored tokens, when the outcome depends on them (the status of an
    // enabled app, the target token of a new target). A store that cannot
    // answer stops the configuration here, before anything changed: its tokens
    // are unknown, not missing.
    const bool enabledAfter = params.enabled.value_or(api.enabled);
    std::optional<StoredApiTokens> tokens;
    if (enabledAfter || targetChanged) tokens = accounts_.readTokens(id);
    const auto store = secrets();
    // The local copy is cleared only once the removal succeeded, so the status chosen later
    // follows what the store still holds.
    auto dropTokens = [&] {
      try {
        store->remove(DeveloperApp::tokensKey(id));
        tokens.reset();
      } catch (const std::exception&) {
        // Ignored: the next authorisation replaces them.
      }
    };

    if (params.clientSecret) {
      if (params.clientSecret->empty())
        store->remove(DeveloperApp::clientSecretKey(id));
      else
        store->set(DeveloperApp::clientSecretKey(id), *params.clientSecret);
      api.hasClientSecret = !params.clientSecret->empty();
    }
    if (params.clientId) {
      // The tokens were issued to the old client id. They go before the target step below, which
      // then finds none to rewrite.
      if (clientIdChanged) dropTokens();
      api.clientId = clientId->empty() ? std::nullopt : clientId;
    }
    // The target token belongs to the previous Page or business account. Only that part is
    // dropped, so changing the target needs no new authorisation.
    if (targetChanged && tokens && tokens->targetToken) {
      StoredApiTokens kept = *tokens;
      kept.targetToken.reset();
      storeTokens(id, kept);
      tokens = std::move(kept);
    }
    if (targetChanged) {
      api.targetId = target;
      if (target) api.accountType = "page";
    }
    if (authChanged) {
      dropTokens();
      // OAuth 2.0 is stored as absent, matching the comparison above. The fields cleared next
      // describe the authorisation made with the old kind; the target and the list of pages stay.
      api.auth = *params.auth == ApiAuthKind::oauth2 ? std::nullopt : params.auth;
      api.authorizedHandle.reset();
      api.authorizedUserId.reset();
      api.scopes.clear();
      api.connectedAt.reset();
      api.lastCheck.reset();
    }
    if (params.enabled) api.enabled = *params.enabled;

    // Lists which settings were passed, even if equal to the old ones, and never the client id or
    // secret. Example: "Developer app on, OAuth 1.0a, client id set".
    std::string detail = fmt::format("Developer app {}", api.enabled ? "on" : "off");
    if (params.auth) detail += ", " + authLabel(*params.auth);
    if (params.clientId) detail += ", client id set";
    if (params.clientSecret)
      detail += api.hasClientSecret ? ", secret stored in the keyring" : ", secret removed";

    // Taken after every step that can drop tokens, so a new client id on an enabled app gives
    // notConnected once its tokens are removed.
    const bool haveTokens = tokens.has_value();
    Account saved = change([&](WriteTx& tx, AfterCommit& after) {
      Account changed = mutateAccount(tx, id, actor, "accounts.apiConfigure", [&](Account& a) {
        a.api = api;
        // Switching the app off leaves the status and its detail as they were.
        if (api.enabled) {
          a.status = haveTokens ? AccountStatus::connected : AccountStatus::notConnected;
          a.statusDetail =
              haveTokens ? std::nullopt : std::optional<std::string>("Connect the developer app");
        }
        return detail;
      });
      after.emit(CoreEventKind::accountsChanged, {id});
      return changed;
    });
    return withMethods(std::move(saved));
  });
}

Account CoreService::accountsApiDisconnect(const AccountsApiDisconnectParams& params, Actor actor) {
  return boundary([&] {
    const Account account = accountsGet(params.accountId);
    // Unlike dropTokens above, a failure here passes to the caller. It comes before the record
    // changes, so an account is not shown as disconnected while its tokens could not be removed.
    secrets()->remove(DeveloperApp::tokensKey(account.id));
    Account saved = change([&](WriteTx& tx, AfterCommit& after) {
      Account changed =
          mutateAccount(tx, account.id, actor, "accounts.apiDisconnect", [](Account& a) {
            if (a.api) {
              // Clears what the authorisation brought, including the pages and the token expiry.
              // The client id, secret, authorisation kind, target and on/off switch stay, so
              // connecting again needs nothing typed in anew.
              a.api->authorizedHandle.reset();
              a.api->authorizedUserId.reset();
              a.api->pages.reset();
              a.api->scopes.clear();
              a.api->tokenExpiresAt.reset();
              a.api->connectedAt.reset();
              a.api->lastCheck.reset();
              // With the app off, the status does not depend on these tokens and is left alone.
              if (a.api->enabled) {
                a.status = AccountStatus::notConnected;
                a.statusDetail = "Connect the developer app";
              }
            }
            return std::string("Developer app tokens removed from the keyring");
          });
      after.emit(CoreEventKind::accountsChanged, {account.id});
      return changed;
    });
    return withMethods(std::move(saved));
  });
}

}  // namespace larkwell
