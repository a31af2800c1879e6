/*
 * Answers questions about a network's developer-app connection from its adapter's facts, with
 * defaults when there are none.
 */
#include "core/contract/network_adapter.h"

#include <fmt/format.h>

namespace larkwell::Adapters {

const AdapterInfo* find(const std::vector<AdapterInfo>& adapters, Network network) {
  for (const auto& adapter : adapters) {
    // The pointer is into the caller's vector and lasts only as long as that element stays in
    // place.
    if (adapter.network == network) return &adapter;
  }
  return nullptr;
}

bool loopbackRedirect(const AdapterApiInfo* api, Network network) {
  return api ? api->loopbackRedirect : network == Network::x;
}

bool secretRequired(const AdapterApiInfo* api, Network network, std::optional<ApiAuthKind> auth,
                    bool broker) {
  // Comes before the OAuth 1.0a test, so a broker needs no secret even with that kind.
  if (broker) return false;
  if (auth == ApiAuthKind::oauth1) return true;
  return api ? api->secretRequired : network != Network::x;
}

bool allowsAuth(const AdapterApiInfo* api, ApiAuthKind kind) {
  switch (kind) {
    case ApiAuthKind::oauth2:
      return true;
    case ApiAuthKind::oauth1:
      return api && api->oauth1.value_or(false);
    case ApiAuthKind::facebookLogin:
      return api && api->facebookLoginScopes.has_value();
    case ApiAuthKind::appPassword:
    case ApiAuthKind::apiKey:
      return false;
  }
  return false;
}

std::vector<std::string> requiredScopes(const AdapterApiInfo* api,
                                        std::optional<ApiAuthKind> auth) {
  if (!api) return {};
  // An absent kind does not equal facebookLogin, so it gets the general scopes.
  if (auth == ApiAuthKind::facebookLogin && api->facebookLoginScopes) {
    return *api->facebookLoginScopes;
  }
  return api->scopes;
}

std::string priceText(double usdPerPost, double usdPerPostWithLink) {
  // For example, 0.015 and 0.2 give "$0.015 a post, $0.20 with a link".
  return fmt::format("${:.3f} a post, ${:.2f} with a link", usdPerPost, usdPerPostWithLink);
}

}  // namespace larkwell::Adapters
