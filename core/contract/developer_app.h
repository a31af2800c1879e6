#pragma once
// The values of a developer-app connection: the app as the engine needs it, the
// tokens an authorisation yields, the identity of the user who authorised it, the
// Pages it granted, the credentials handed to the engine for every call through a
// network's official interface, and the first answer of an authorisation flow.
//
// None of these is stored as a document. The secret fields (client secret,
// access, refresh and token secrets, a target's token) live only in the secret
// store, under the keys below; they reach the engine only inside `ApiApp` and
// `ApiCredentials` and come back only in `ApiTokens` and `ApiIdentity`.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/contract/network.h"
#include "core/foundation/json.h"
#include "core/foundation/no_destructor.h"

namespace larkwell {

// How the app authorises. An absent kind means oauth2.
enum class ApiAuthKind { oauth2, oauth1, appPassword, apiKey, facebookLogin };
LW_ENUM_STRINGS(ApiAuthKind, "oauth2", "oauth1", "app_password", "api_key", "facebook_login");

// One developer app as the engine needs it.
struct ApiApp {
  ApiNetwork network = ApiNetwork::x;
  std::optional<ApiAuthKind> auth;
  std::string clientId;
  std::optional<std::string> clientSecret;  // secret; always absent when broker is present
  std::string redirectUri;
  std::optional<std::string> broker;  // only for the product's own TikTok app
  LW_RECORD(ApiApp, network, auth, clientId, clientSecret, redirectUri, broker);
};

// What an authorisation yields and what the engine refreshes.
struct ApiTokens {
  std::string accessToken;                  // secret
  std::optional<std::string> refreshToken;  // secret
  std::optional<Timestamp> expiresAt;       // an instant, not a duration
  std::vector<std::string> scopes;          // always sent, possibly empty
  std::optional<std::string> tokenSecret;   // secret; OAuth 1.0a only
  LW_RECORD(ApiTokens, accessToken, refreshToken, expiresAt, scopes, tokenSecret);
};

// A Page, or an Instagram professional account linked to one, that an
// authorisation granted; identified by `id`.
struct ApiPage {
  std::string id;
  std::string name;
  LW_RECORD(ApiPage, id, name);
};

// Who authorised the app and what the authorisation settled.
struct ApiIdentity {
  std::string userId;
  std::string handle;
  // As the network reports it, or "several_pages" when several Pages were
  // granted and none is chosen yet.
  std::optional<std::string> accountType;
  std::optional<std::string> targetId;
  std::optional<std::string> targetToken;  // secret
  std::optional<std::vector<ApiPage>> pages;
  LW_RECORD(ApiIdentity, userId, handle, accountType, targetId, targetToken, pages);
};

// Everything the engine needs to act through the official interface for one
// account.
struct ApiCredentials {
  ApiApp app;
  ApiTokens tokens;
  std::optional<std::string> userId;
  std::optional<std::string> targetId;
  std::optional<std::string> targetToken;  // secret
  LW_RECORD(ApiCredentials, app, tokens, userId, targetId, targetToken);
};

// The answer of accounts.apiConnect: a copy of the engine's authorisation start.
struct ApiConnectStart {
  std::string flowId;
  std::string authorizeUrl;
  bool listening = false;  // the engine catches the redirect itself
  LW_RECORD(ApiConnectStart, flowId, authorizeUrl, listening);
};

// The token record kept in the secret store under the account's ".tokens" key.
struct StoredApiTokens {
  ApiTokens tokens;
  std::optional<std::string> targetToken;
  LW_RECORD(StoredApiTokens, tokens, targetToken);
};

namespace DeveloperApp {

// The port of every developer-app redirect address.
inline constexpr int kRedirectPort = 53682;
// The path appended to the configured TikTok server address to form the broker.
inline constexpr std::string_view kBrokerPath = "v1/tiktok";
// The exact scopes asked for when the product's own TikTok app is authorised.
inline const std::vector<std::string>& brokerScopes() {
  static const NoDestructor<std::vector<std::string>> scopes(
      std::vector<std::string>{"user.info.basic", "video.list", "video.upload", "video.publish"});
  return *scopes;
}

// "http://127.0.0.1:53682/oauth/x/callback" when loopback, else
// "https://localhost:53682/oauth/x/callback".
std::string redirectUri(ApiNetwork network, bool loopback);

// Secret-store keys of an account's client secret and token record.
std::string clientSecretKey(std::string_view accountId);
std::string tokensKey(std::string_view accountId);

}  // namespace DeveloperApp

// The coding tables of the records and enumerations above are built once, in
// developer_app_coding.cpp.
LW_CODING_EXTERN(ApiAuthKind, ApiApp, ApiTokens, ApiPage, ApiIdentity, ApiCredentials,
                 ApiConnectStart, StoredApiTokens);

}  // namespace larkwell
