/*
 * Turns the build's key/value map into usable settings. Every lookup goes through info(), which
 * folds blank, non-text and unexpanded values into "missing", so a caller needs just one fallback.
 * growthSetup() joins these values with the process environment and the machine's details. A bad
 * server address stops it with an exception, while a bad ingestion host is merely left unset.
 */
#include "app/model/build_config.h"

#include <stdexcept>

#include "core/agents/peer_check.h"
#include "core/analytics/analytics_config.h"
#include "core/foundation/http_client.h"
#include "core/updates/api_server_client.h"

namespace larkwell::BuildConfig {
namespace {

constexpr std::string_view kSpace = " \t\n\r\v\f";

// An absolute web address.
bool isWebAddress(const std::string& text) {
  const auto parsed = HttpClient::parseUrl(text);
  return parsed && (parsed->scheme == "https" || parsed->scheme == "http") && !parsed->host.empty();
}

}  // namespace

std::optional<std::string> info(const Json& dictionary, std::string_view key) {
  if (!dictionary.is_object()) return std::nullopt;
  const auto found = dictionary.find(std::string(key));
  if (found == dictionary.end() || !found->is_string()) return std::nullopt;
  // A reference avoids a copy before trimming; the is_string() test above makes it valid.
  const std::string& text = found->get_ref<const std::string&>();
  const size_t first = text.find_first_not_of(kSpace);
  // Covers both empty and all-space text, and keeps npos from reaching substr(), which would
  // throw.
  if (first == std::string::npos) return std::nullopt;
  // For " \t value \n" the first kept index is 3 and the last is 7, so the length is 7 - 3 + 1 =
  // 5: "value".
  std::string trimmed = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  if (trimmed.starts_with("$(")) return std::nullopt;
  return trimmed;
}

std::string appVersion(const Json& dictionary) {
  return info(dictionary, kVersionKey).value_or(std::string(kDefaultVersion));
}

std::string docsURL(const Json& dictionary) {
  std::string site = info(dictionary, kWebsiteURLKey).value_or(std::string(kDefaultWebsiteURL));
  while (site.ends_with('/')) site.pop_back();
  return site + "/docs";
}

std::string supportEmail(const Json& dictionary) {
  return info(dictionary, kSupportEmailKey).value_or(std::string(kDefaultSupportEmail));
}

GrowthSetup growthSetup(const Json& dictionary,
                        const std::map<std::string, std::string>& environment,
                        const std::string& appVersion, std::shared_ptr<MainExecutor> main,
                        const UpdateFrameworkFactory& updateFramework) {
  GrowthSetup growth;

  const std::string server =
      info(dictionary, kServerURLKey).value_or(std::string(kDefaultServerURL));
  if (!isWebAddress(server))
    throw std::invalid_argument("The build's server address is not a web address: " + server);
  growth.server = std::make_shared<ApiServerClient>(server);

  // The executable the socket serves is a setting of the build; Linux has no
  // signing team to name.
  growth.peerPolicy = PeerPolicy::configured();

  AnalyticsConfig& analytics = growth.analytics;
  analytics.key = info(dictionary, kTelvarKeyKey);
  const std::string host =
      info(dictionary, kTelvarHostKey).value_or(AnalyticsConfig::defaultTelvarHost());
  // There is no else: a host that fails the test leaves analytics.host without a value.
  if (isWebAddress(host)) analytics.host = host;
  analytics.release = true;
  analytics.environment =
      AnalyticsConfig::detectEnvironment(environment, AnalyticsConfig::Environment::production);
  analytics.appVersion = appVersion;
  analytics.os = AnalyticsConfig::osVersion();
  analytics.arch = AnalyticsConfig::machineArch();

  growth.appUpdater =
      SelfUpdater::makeIfConfigured(dictionary, appVersion, std::move(main), updateFramework);
  return growth;
}

}  // namespace larkwell::BuildConfig
