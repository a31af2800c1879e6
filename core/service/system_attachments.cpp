// The collaborators attached to the service after construction (updaters,
// operations probe, feedback window request), the start-up settings the runtime
// hands in, and the media host for networks whose official interfaces fetch
// media by address.

#include <cstdlib>

#include "core/contract/engine_protocol_publish.h"
#include "core/service/core_service.h"

namespace larkwell {

std::optional<MediaHost> SystemArea::mediaHost(const Account& account) {
  if (account.network != Network::instagram && account.network != Network::threads)
    return std::nullopt;
  const ServiceShared::SystemSettings settings = shared_.settings();
  if (!settings.server || !settings.baseURL) return std::nullopt;
  MediaHost host;
  // The relay path goes after the base's own path, if any, as further components.
  std::string endpoint = *settings.baseURL;
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  host.endpoint = endpoint + "/" + std::string(kMediaRelayPath);
  host.deviceId = settings.deviceId.value_or("");
  return host;
}

}  // namespace larkwell
