#pragma once
// The engine's description of its adapter for one network, as the
// "engine.configure" result lists them: the routes it offers and implements,
// what connecting the network's official interface through a developer app
// needs, and what that interface costs per post. The core only reads these.

#include <optional>
#include <string>
#include <vector>

#include "core/contract/developer_app.h"
#include "core/contract/network.h"
#include "core/foundation/json.h"

namespace larkwell {

// The network's per-post price for the user's developer account.
struct AdapterApiPrice {
  double usdPerPost = 0;          // shown with three decimals
  double usdPerPostWithLink = 0;  // shown with two decimals
  std::string source;
  std::string checkedOn;  // carried, not interpreted
  LW_RECORD(AdapterApiPrice, usdPerPost, usdPerPostWithLink, source, checkedOn);
};

// A sign-in in which the user types an identifier and a secret. Carried only.
struct AdapterKeyLogin {
  ApiAuthKind auth = ApiAuthKind::appPassword;
  std::string idLabel;
  std::string secretLabel;
  LW_RECORD(AdapterKeyLogin, auth, idLabel, secretLabel);
};

// What a developer-app connection to the network needs.
struct AdapterApiInfo {
  std::vector<std::string> scopes;
  bool loopbackRedirect = false;  // http://127.0.0.1 form when true, https://localhost otherwise
  bool secretRequired = false;
  std::optional<bool> oauth1;  // absent counts as false
  std::optional<std::vector<std::string>> facebookLoginScopes;
  std::optional<AdapterKeyLogin> keyLogin;
  std::optional<AdapterApiPrice> price;
  LW_RECORD(AdapterApiInfo, scopes, loopbackRedirect, secretRequired, oauth1, facebookLoginScopes,
            keyLogin, price);
};

// One network's adapter.
struct AdapterInfo {
  Network network = Network::x;
  Stability stability = Stability::experimental;
  std::string signInUrl;  // carried; nothing decides on it
  std::vector<MethodCapability> capabilities;
  std::optional<AdapterApiInfo> api;
  LW_RECORD(AdapterInfo, network, stability, signInUrl, capabilities, api);
};

namespace Adapters {

// The adapter for a network: the first in list order whose network matches;
// later duplicates are ignored. Returns a pointer into `adapters`, or null.
const AdapterInfo* find(const std::vector<AdapterInfo>& adapters, Network network);

// What a network's adapter facts decide for its developer-app settings; `api` is
// the adapter's `api`, or null when the network has no adapter or the adapter
// states nothing about it.

// Whether the redirect address takes the http://127.0.0.1 form; without facts
// only X counts as loopback.
bool loopbackRedirect(const AdapterApiInfo* api, Network network);

// Whether the app's client secret must be entered: never with the product's own
// TikTok app (a broker), always for OAuth 1.0a, else as the adapter says, and
// without facts for every network but X.
bool secretRequired(const AdapterApiInfo* api, Network network, std::optional<ApiAuthKind> auth,
                    bool broker);

// Whether an authorisation kind may be chosen: OAuth 2.0 always, OAuth 1.0a when
// the adapter offers it, Facebook Login when it names Facebook Login scopes.
bool allowsAuth(const AdapterApiInfo* api, ApiAuthKind kind);

// The scopes an authorisation must grant: the Facebook Login scopes when signing
// in that way, else the adapter's scopes; none without facts.
std::vector<std::string> requiredScopes(const AdapterApiInfo* api, std::optional<ApiAuthKind> auth);

// The price text "$%.3f a post, $%.2f with a link".
std::string priceText(double usdPerPost, double usdPerPostWithLink);

}  // namespace Adapters

// The coding tables of the records and enumerations above are built once, in
// network_coding.cpp.
LW_CODING_EXTERN(AdapterApiPrice, AdapterKeyLogin, AdapterApiInfo, AdapterInfo);

}  // namespace larkwell
