#pragma once
// The adapter update path: the bodies exchanged with the product server's feed
// ("/v1/adapters/feed"), the description of a release, and "adapters.install".

#include <optional>
#include <string>
#include <string_view>

#include "core/foundation/json.h"

namespace larkwell {

// The feed path under the product server's address.
inline constexpr std::string_view kAdapterFeedPath = "/v1/adapters/feed";
// The adapters version sent when the engine runs none it reported.
inline constexpr std::string_view kBuiltInAdaptersVersion = "built-in";

// The body posted to the feed.
struct AdapterFeedRequest {
  std::string deviceId;
  std::string appVersion;
  std::string adaptersVersion;  // the engine's, or "built-in"
  LW_RECORD(AdapterFeedRequest, deviceId, appVersion, adaptersVersion);
};

// The feed's outcome is always "ok"; any other value does not decode.
LW_ENUM(AdapterFeedOutcome, ok);

// One published adapter bundle. The three addresses are https or file addresses;
// the updater checks them before downloading.
struct AdapterRelease {
  std::string version;
  std::string minAppVersion;  // carried, not checked
  std::string bundleUrl;      // saved as "bundle.js"
  std::string manifestUrl;    // saved as "manifest.json"
  std::string signatureUrl;   // saved as "manifest.sig"
  std::string sha256;         // of the bundle, 64 lower-case hex digits
  Timestamp publishedAt;
  LW_RECORD(AdapterRelease, version, minAppVersion, bundleUrl, manifestUrl, signatureUrl, sha256,
            publishedAt);
};

// The feed's answer; `latest` is absent when there is nothing to install.
struct AdapterFeedResponse {
  AdapterFeedOutcome outcome = AdapterFeedOutcome::ok;
  std::optional<AdapterRelease> latest;
  std::optional<std::string> message;
  LW_RECORD(AdapterFeedResponse, outcome, latest, message);
};

struct EngineAdaptersInstallParams {
  std::string sourceDir;  // holds bundle.js, manifest.json and manifest.sig
  LW_RECORD(EngineAdaptersInstallParams, sourceDir);
};

// `ok` false is not an error of the call: the engine's message says why.
struct EngineAdaptersInstallResult {
  bool ok = false;
  std::optional<std::string> version;
  std::string message;
  LW_RECORD(EngineAdaptersInstallResult, ok, version, message);
};

// The coding tables of the records and enumerations above are built once, in
// engine_protocol_coding.cpp.
LW_CODING_EXTERN(AdapterFeedRequest, AdapterFeedOutcome, AdapterRelease, AdapterFeedResponse,
                 EngineAdaptersInstallParams, EngineAdaptersInstallResult);

}  // namespace larkwell
