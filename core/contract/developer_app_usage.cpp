/*
 * Builds the key strings for quotas and rate blocks, and the label shown for an app. Instagram,
 * Threads and Facebook share the prefix "meta", so accounts on these networks with the same client
 * id get one rate key.
 */
#include "core/contract/developer_app_usage.h"

#include <fmt/format.h>

namespace larkwell::DeveloperAppKeys {

bool isMeta(Network network) {
  return network == Network::instagram || network == Network::threads ||
         network == Network::facebook;
}

std::string rateKey(Network network, std::string_view clientId) {
  return fmt::format("{}:{}", isMeta(network) ? std::string_view("meta") : wireString(network),
                     clientId);
}

std::string quotaEntry(DeveloperAppCounterScope scope, std::string_view key) {
  return fmt::format("quota.{}.{}", wireString(scope), key);
}

std::string blockKey(DeveloperAppBlockScope scope, std::string_view key) {
  return fmt::format("{}|{}", wireString(scope), key);
}

std::string appLabel(Network network, std::string_view networkDisplayName,
                     std::string_view clientId) {
  // The last six characters, counted as UTF-8 scalars so a cut never splits one.
  size_t start = clientId.size();
  // Each pass steps back over continuation bytes (10xxxxxx) to the start of a character.
  // "app-a1b2c3" gives "a1b2c3"; an id of six characters or fewer is kept whole.
  for (int taken = 0; taken < 6 && start > 0; ++taken) {
    do {
      --start;
    } while (start > 0 && (static_cast<unsigned char>(clientId[start]) & 0xC0) == 0x80);
  }
  return fmt::format("{} app \u2026{}",
                     isMeta(network) ? std::string_view("Meta") : networkDisplayName,
                     clientId.substr(start));
}

}  // namespace larkwell::DeveloperAppKeys
