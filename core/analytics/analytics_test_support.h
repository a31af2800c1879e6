#pragma once
// The analytics tests' configuration: a release build in production with every
// setting in order, so that each test changes only what it is about.

#include "core/analytics/analytics_config.h"

namespace larkwell::testing {

inline constexpr const char* kInstallId = "ins_0123456789abcdef01234567";

inline AnalyticsConfig allowedAnalytics() {
  AnalyticsConfig c;
  c.key = "phc_key";
  c.host = "https://telemetry.example";
  c.release = true;
  c.environment = AnalyticsEnvironment::production;
  c.installId = kInstallId;
  c.appVersion = "1.2.3";
  c.os = "Debian GNU/Linux 12";
  c.arch = "x86_64";
  return c;
}

}  // namespace larkwell::testing
