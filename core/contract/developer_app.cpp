/*
 * Formats redirect addresses and secret-store keys; account "a1" yields "a1.client-secret" and
 * "a1.tokens", so changing a suffix leaves secrets stored under the old key unfound.
 */
#include "core/contract/developer_app.h"

#include <fmt/format.h>

namespace larkwell::DeveloperApp {

std::string redirectUri(ApiNetwork network, bool loopback) {
  return fmt::format("{}:{}/oauth/{}/callback", loopback ? "http://127.0.0.1" : "https://localhost",
                     kRedirectPort, wireString(network));
}

std::string clientSecretKey(std::string_view accountId) {
  return fmt::format("{}.client-secret", accountId);
}

std::string tokensKey(std::string_view accountId) {
  return fmt::format("{}.tokens", accountId);
}

}  // namespace larkwell::DeveloperApp
