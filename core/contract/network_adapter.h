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

// The price text "$%.3f a post, $%.2f with a link".
std::string priceText(double usdPerPost, double usdPerPostWithLink);

}  // namespace Adapters

}  // namespace larkwell
