/*
 * Builds the texts that identify a developer app in storage and on screen; networks of the Meta
 * family share one name in both, so one client id gives them the same rate key and label.
 */
#include "core/rules/developer_app_keys.h"

#include <fmt/format.h>

#include "core/foundation/unicode.h"
#include "core/rules/network_catalog.h"

namespace larkwell::DeveloperAppKeys {

std::string rateKey(Network network, std::string_view clientId) {
  return fmt::format("{}:{}",
                     NetworkCatalog::isMetaFamily(network) ? std::string_view("meta")
                                                           : std::string_view(wireString(network)),
                     clientId);
}

std::string blockKey(DeveloperAppBlockScope scope, std::string_view key) {
  return fmt::format("{}|{}", wireString(scope), key);
}

std::string appLabel(Network network, std::string_view clientId) {
  const std::string_view name = NetworkCatalog::isMetaFamily(network)
                                    ? std::string_view("Meta")
                                    : NetworkCatalog::facts(network).displayName;
  // Counted in scalars rather than bytes, so a multi-byte character is not cut in half.
  return fmt::format("{} app \u2026{}", name, Unicode::lastScalars(clientId, 6));
}

}  // namespace larkwell::DeveloperAppKeys
