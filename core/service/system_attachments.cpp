// The collaborators attached to the service after construction (updaters,
// operations probe, feedback window request), the start-up settings the runtime
// hands in, and the media host for networks whose official interfaces fetch
// media by address.

#include <cstdlib>

#include "core/contract/engine_protocol_publish.h"
#include "core/service/core_service.h"

namespace larkwell {

void CoreService::attach(std::shared_ptr<AppUpdating> appUpdater) {
  // The replaced updater is released outside the lock.
  auto previous = growth_.withLock(
      [&](GrowthParts& g) { return std::exchange(g.appUpdater, std::move(appUpdater)); });
}

void CoreService::attach(std::shared_ptr<AdapterUpdating> adapterUpdater) {
  auto previous = growth_.withLock(
      [&](GrowthParts& g) { return std::exchange(g.adapterUpdater, std::move(adapterUpdater)); });
}

void CoreService::setOperationsRunning(std::function<bool()> probe) {
  auto previous = growth_.withLock(
      [&](GrowthParts& g) { return std::exchange(g.operationsRunning, std::move(probe)); });
}

void CoreService::setFeedbackWindowRequest(std::function<void(const FeedbackDraft&)> request) {
  auto previous = growth_.withLock(
      [&](GrowthParts& g) { return std::exchange(g.onFeedbackWindowRequest, std::move(request)); });
}

void CoreService::setProductServer(std::shared_ptr<ApiServer> server,
                                   std::optional<std::string> baseURL) {
  auto previous = systemSettings_.withLock([&](SystemSettings& s) {
    s.baseURL = std::move(baseURL);
    return std::exchange(s.server, std::move(server));
  });
}

void CoreService::setInstallId(std::string installId) {
  systemSettings_.withLock([&](SystemSettings& s) { s.installId = std::move(installId); });
}

void CoreService::setDeviceId(std::string deviceId) {
  systemSettings_.withLock([&](SystemSettings& s) { s.deviceId = std::move(deviceId); });
}

void CoreService::setInternalInstallFlag(std::function<bool()> flag) {
  auto previous = systemSettings_.withLock(
      [&](SystemSettings& s) { return std::exchange(s.internalInstallFlag, std::move(flag)); });
}

void CoreService::setHomeFolder(std::string home) {
  systemSettings_.withLock([&](SystemSettings& s) { s.home = std::move(home); });
}

std::optional<std::string> CoreService::homeFolder() const {
  if (auto home = systemSettings_.current().home) return home;
  if (const char* env = std::getenv("HOME"); env && *env) return std::string(env);
  return std::nullopt;
}

std::optional<MediaHost> CoreService::mediaHost(const Account& account) {
  if (account.network != Network::instagram && account.network != Network::threads)
    return std::nullopt;
  const SystemSettings settings = systemSettings_.current();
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
