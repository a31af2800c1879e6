#pragma once
// The analytics settings of one process: what the build says (project key,
// ingestion address, release or not), where the program runs, and what the
// install and its user say (install identifier, opt-out, internal install). The
// build configuration fills it at start-up; the runtime then sets the install
// identifier and the user's choices through AnalyticsClient::update.

#include <map>
#include <optional>
#include <string>

#include "core/foundation/json.h"

namespace larkwell {

// Where the program runs. Only production sends anything.
LW_ENUM(AnalyticsEnvironment, production, staging, development, test, ci);

struct AnalyticsConfig {
  using Environment = AnalyticsEnvironment;

  std::optional<std::string> key;   // telemetry project key of this build
  std::optional<std::string> host;  // telemetry ingestion address
  bool release = false;             // built as a release build
  Environment environment = Environment::production;
  std::optional<std::string> installId;  // becomes the events' distinct id
  bool optOut = false;                   // the user switched usage data off
  bool internalInstall = false;          // one of the maker's own installs
  std::string appVersion;
  std::string os;    // as osVersion() makes it
  std::string arch;  // as machineArch() makes it

  bool operator==(const AnalyticsConfig&) const = default;

  // The environment a process environment table describes, first match wins:
  // test when "XCTestConfigurationFilePath" or "XCTestBundlePath" is present or
  // "LW_TEST" is exactly "1"; ci when "CI" or "GITHUB_ACTIONS" is present (any
  // value, even empty); staging when "LW_ENVIRONMENT" is exactly "staging";
  // otherwise `fallback`.
  static Environment detectEnvironment(const std::map<std::string, std::string>& env,
                                       Environment fallback);
  // The distribution and its version ("Debian GNU/Linux 12"), at most 40
  // characters. Never fails.
  static std::string osVersion();
  // The processor architecture the program was built for ("x86_64", "arm64").
  static std::string machineArch();
  // The ingestion address built into this build (the CMake setting
  // LW_TELVAR_DEFAULT_HOST); empty when the build names none, and then the
  // build configuration leaves the host absent.
  static std::string defaultTelvarHost();
};

}  // namespace larkwell
