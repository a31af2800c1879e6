// TikTok through the product's own TikTok app: where its server is, whether it
// answers, switching an account between that app and the user's own developer
// app, and the creator information on which TikTok's posting choices rest.

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "core/contract/developer_app.h"
#include "core/foundation/http_client.h"
#include "core/rules/network_catalog.h"
#include "core/service/core_service.h"

namespace larkwell {

namespace {

// The base address with the path appended as further components.
std::string appendPath(std::string base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Slashes at the end of the base are gone by now, so a base ending in "/lw/" gives
  // "/lw/v1/tiktok/app". The path must come without a leading slash, or the result would hold two.
  return base + "/" + std::string(path);
}

// Forgets what an authorisation brought in, but keeps the app's configuration: client ID, broker,
// redirect address and the enabled flag stay for the caller to decide.
void clearAuthorisation(AccountApi& api) {
  api.authorizedHandle.reset();
  api.authorizedUserId.reset();
  api.scopes.clear();
  api.connectedAt.reset();
  api.lastCheck.reset();
  api.tokenExpiresAt.reset();
}

}  // namespace

void DeveloperAppsArea::serviceLog(const std::string& line) {
  if (auto log = serviceLog_.current()) {
    log(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

void DeveloperAppsArea::setServiceLog(std::function<void(const std::string&)> log) {
  serviceLog_.withLock([&](auto& current) { current = std::move(log); });
}

// Passing an empty function brings back the HTTP fetch, because both users of it test for an empty
// one and substitute fetchTikTokAppOverHttp.
void DeveloperAppsArea::setTikTokAppFetch(TikTokAppFetch fetch) {
  tiktokFetch_.withLock([&](TikTokAppFetch& current) { current = std::move(fetch); });
}

TikTokAppInfo DeveloperAppsArea::fetchTikTokAppOverHttp(const std::string& server) {
  HttpRequest request;
  request.method = "GET";
  request.url = appendPath(server, "v1/tiktok/app");
  request.timeout = std::chrono::seconds(20);
  const HttpResponse response = HttpClient(std::chrono::seconds(20)).send(request);
  // Only 200 goes on to decoding; other success codes are refused as well, since the caller needs
  // the app's details from the body.
  if (response.status != 200) {
    throw CoreError(RpcErrorCode::invalidState,
                    "Larkwell's TikTok sign-in is not available right now. Try again in a minute.");
  }
  return JSONCoding::decode<TikTokAppInfo>(response.body);
}

// The environment variable wins over the settings, but only as an https address with a host.
// Anything else in it is passed over without a message and the settings decide, which need both a
// server and a base address.
std::optional<std::string> DeveloperAppsArea::tiktokServer() {
  if (const char* value = std::getenv("LW_TIKTOK_SERVER"); value && *value) {
    const std::string text(value);
    const auto parsed = HttpClient::parseUrl(text);
    if (parsed && parsed->scheme == "https" && !parsed->host.empty()) {
      // Said once per address, so a user can see that the override is in force.
      const bool fresh = announcedTikTokServer_.withLock([&](std::optional<std::string>& last) {
        // Only the last address is remembered: A, A, B, A logs three lines, because the return to
        // A differs from B.
        if (last == text) return false;
        last = text;
        return true;
      });
      if (fresh) serviceLog("TikTok server from LW_TIKTOK_SERVER in use: " + text);
      return text;
    }
  }
  const ServiceShared::SystemSettings settings = shared_.settings();
  if (!settings.server || !settings.baseURL) return std::nullopt;
  return settings.baseURL;
}

// Performs the whole fetch and discards the details, so a call can wait on the network. Any
// exception, a body that cannot be decoded included, counts as not available.
bool DeveloperAppsArea::tiktokLarkwellAppAvailable() {
  try {
    const auto server = tiktokServer();
    if (!server) return false;
    TikTokAppFetch fetch = tiktokFetch_.current();
    if (!fetch) fetch = &CoreService::fetchTikTokAppOverHttp;
    fetch(*server);
    return true;
  } catch (...) {
    return false;
  }
}

// Works on a copy of the account's API settings, changes the stored secrets as it goes, and writes
// the account only at the end.
Account CoreService::accountsApiUseLarkwellApp(const AccountsApiUseLarkwellAppParams& params,
                                               Actor actor) {
  return boundary([&] {
    const Account account = accountsGet(params.accountId);
    // Stays empty for other networks, which is what triggers the refusal below. A TikTok account
    // without settings of its own starts from the defaults.
    std::optional<AccountApi> current;
    if (account.network == Network::tiktok)
      current = account.api ? account.api : defaultApi(account);
    if (!current) {
      throw CoreError(RpcErrorCode::invalidParams,
                      "Only TikTok accounts connect through Larkwell's own app.");
    }
    AccountApi api = std::move(*current);
    const auto store = secrets();
    auto removeQuietly = [&](const std::string& key) {
      try {
        store->remove(key);
      } catch (const std::exception&) {
        // Ignored: a stale secret is replaced by the next authorisation.
      }
    };

    if (params.on) {
      const auto server = tiktokServer();
      if (!server) {
        throw CoreError(RpcErrorCode::invalidState,
                        "Connecting through Larkwell's TikTok app needs the released app. Use "
                        "your own TikTok developer app instead.");
      }
      TikTokAppFetch fetch = developerApps_.tiktokFetch_.current();
      if (!fetch) fetch = &CoreService::fetchTikTokAppOverHttp;
      // Fetched before any secret is removed, so a server that does not answer leaves the account
      // and its tokens as they were.
      const TikTokAppInfo info = fetch(*server);
      const std::string broker = appendPath(*server, DeveloperApp::kBrokerPath);
      // Tokens belong to one client ID and broker together. If both are unchanged, switching on a
      // second time keeps the existing authorisation; if either differs, the old tokens are of no
      // use.
      if (api.clientId != info.clientKey || api.broker != broker) {
        removeQuietly(DeveloperApp::tokensKey(account.id));
      }
      removeQuietly(DeveloperApp::clientSecretKey(account.id));
      api.clientId = info.clientKey;
      api.broker = broker;
      api.redirectUri = info.redirectUri;
      api.hasClientSecret = false;
      api.enabled = true;
      api.auth.reset();
      // Asked after the removal above, so the handle, scopes and expiry survive only together with
      // the tokens they describe.
      if (!storedTokens(account.id)) clearAuthorisation(api);
    } else {
      // No broker means the account already uses the user's own app, so nothing is written and no
      // event is sent.
      if (!api.broker) return withMethods(account);
      removeQuietly(DeveloperApp::tokensKey(account.id));
      api.broker.reset();
      // This client ID came from Larkwell's app, so the user's own has to be entered again.
      api.clientId.reset();
      clearAuthorisation(api);
    }

    // Must follow both branches: read earlier, it could count tokens that were just removed and
    // mark the account as connected.
    const bool haveTokens = storedTokens(account.id).has_value();
    Account saved = change([&](WriteTx& tx, AfterCommit& after) {
      Account a =
          mutateAccount(tx, account.id, actor, "accounts.apiUseLarkwellApp", [&](Account& s) {
            s.api = api;
            // With the API switched off, the account's status does not rest on these tokens and is
            // left alone.
            if (api.enabled) {
              s.status = haveTokens ? AccountStatus::connected : AccountStatus::notConnected;
              s.statusDetail =
                  haveTokens ? std::nullopt : std::optional<std::string>("Connect with TikTok");
            }
            return std::string(params.on ? "TikTok through Larkwell's own TikTok app"
                                         : "TikTok through your own developer app");
          });
      after.emit(CoreEventKind::accountsChanged, {account.id});
      return a;
    });
    return withMethods(std::move(saved));
  });
}

EngineApiCreatorInfoResult DeveloperAppsArea::tiktokCreatorInfo(const std::string& accountId) {
  return boundary([&] {
    const Account account = service_.accountsGet(accountId);
    // Another network gets an empty result rather than an error, before the engine or any
    // credentials are asked for.
    if (account.network != Network::tiktok) return EngineApiCreatorInfoResult{};
    const auto engine = runningEngine();
    auto credentials = service_.apiCredentials(account);
    if (!credentials) {
      throw CoreError(
          RpcErrorCode::invalidState,
          fmt::format("@{}: connect TikTok in Settings > Accounts first.", account.handle));
    }
    EngineApiCreatorInfoResult result =
        engine->apiCreatorInfo(EngineApiCheckParams{account.id, std::move(*credentials)});
    // The engine may have renewed the tokens during the call. They have to be stored before the
    // reset below, or the new ones would be lost.
    service_.storeRefreshedTokens(account.id, result.refreshedTokens);
    // Tokens stay in the secret store: the application never holds them.
    result.refreshedTokens.reset();
    return result;
  });
}

}  // namespace larkwell
