/*
 * Derives the settings that depend on the process environment, the host and the build;
 * detectEnvironment reads only the table it is given.
 */
#include "core/analytics/analytics_config.h"

#include "core/contract/host_platform.h"

#ifndef LW_TELVAR_DEFAULT_HOST
#define LW_TELVAR_DEFAULT_HOST ""
#endif

namespace larkwell {

AnalyticsConfig::Environment AnalyticsConfig::detectEnvironment(
    const std::map<std::string, std::string>& env, Environment fallback) {
  const auto has = [&](const char* key) { return env.count(key) > 0; };
  const auto equals = [&](const char* key, std::string_view value) {
    const auto it = env.find(key);
    return it != env.end() && it->second == value;
  };
  // Test is checked before ci, so a test run on a CI machine reports test.
  if (has("XCTestConfigurationFilePath") || has("XCTestBundlePath") || equals("LW_TEST", "1"))
    return Environment::test;
  if (has("CI") || has("GITHUB_ACTIONS")) return Environment::ci;
  if (equals("LW_ENVIRONMENT", "staging")) return Environment::staging;
  return fallback;
}

std::string AnalyticsConfig::osVersion() {
  return currentOperatingSystemText();
}

std::string AnalyticsConfig::machineArch() {
  // The qualifier is needed: a bare machineArch() would find this member first and call itself
  // without end.
  return std::string(larkwell::machineArch());
}

std::string AnalyticsConfig::defaultTelvarHost() {
  return LW_TELVAR_DEFAULT_HOST;
}

}  // namespace larkwell
