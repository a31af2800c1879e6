#pragma once
// BuildConfig: the application's build-time settings and the GrowthSetup made
// from them. The settings are a key/value map that CMake writes into the
// build (build_info.cpp.in): the product server's address, the telemetry
// project key and ingestion address, the product's web address, the support
// mail address and the version. Every value is read through info(), so a
// value of spaces or an unexpanded "$(...)" reference counts as missing.
//
// There are no update-feed keys in Linux builds: no self-updater is made, and
// the service reports its NoAppUpdater.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/model/self_updater.h"
#include "core/foundation/executors.h"
#include "core/foundation/json.h"
#include "core/runtime/app_runtime.h"

namespace larkwell::BuildConfig {

inline constexpr std::string_view kServerURLKey = "LWServerURL";
inline constexpr std::string_view kTelvarKeyKey = "LWTelvarKey";
inline constexpr std::string_view kTelvarHostKey = "LWTelvarHost";
inline constexpr std::string_view kWebsiteURLKey = "LWWebsiteURL";
inline constexpr std::string_view kSupportEmailKey = "LWSupportEmail";
inline constexpr std::string_view kVersionKey = "LWVersion";

// The built-in defaults of the settings a build may leave empty.
inline constexpr std::string_view kDefaultServerURL = "https://api.larkwell.app";
inline constexpr std::string_view kDefaultWebsiteURL = "https://larkwell.app";
inline constexpr std::string_view kDefaultSupportEmail = "support@larkwell.app";
inline constexpr std::string_view kDefaultVersion = "0.1.0";

// The map this build carries, as a JSON object of texts.
const Json& builtInfo();

// The key's value, trimmed of white space and line breaks at both ends; none
// when the key is missing, its value is not text, or the trimmed text is
// empty or begins with "$(".
std::optional<std::string> info(const Json& dictionary, std::string_view key);

std::string appVersion(const Json& dictionary);
// The documentation page: "/docs" on the product's web address.
std::string docsURL(const Json& dictionary);
std::string supportEmail(const Json& dictionary);

// The settings the runtime is built with: the product server client, the
// analytics configuration (environment detected from `environment`), the
// socket peer policy this build was configured with, and the self-updater
// when the build has an update feed and a framework. Throws
// std::invalid_argument when the server address is not a web address. Call on
// the main thread.
GrowthSetup growthSetup(const Json& dictionary,
                        const std::map<std::string, std::string>& environment,
                        const std::string& appVersion, std::shared_ptr<MainExecutor> main,
                        const UpdateFrameworkFactory& updateFramework = {});

}  // namespace larkwell::BuildConfig
