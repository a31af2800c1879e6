#pragma once
// The one switch for all telemetry: whether anything may leave this install
// under a set of analytics settings, with a short reason. The analytics client
// asks it for every event, flush and settings change; the runtime writes its
// verdict into the telemetry settings file and the engine's telemetry settings.
// Stateless and pure; any thread.

#include <string>

#include "core/analytics/analytics_config.h"

namespace larkwell {

struct AnalyticsDecision {
  bool enabled = false;
  std::string reason;
  bool operator==(const AnalyticsDecision&) const = default;
};

namespace AnalyticsGate {

// The first of these that holds gives the answer:
//   no key, an empty key or no host  -> off, "no project key configured"
//   not a release build              -> off, "not a release build"
//   not production                   -> off, "<environment> environment"
//   internal install                 -> off, "internal install"
//   opted out                        -> off, "the user opted out"
//   an install identifier            -> on,  "real user"
//   otherwise                        -> off, "no install id"
AnalyticsDecision decide(const AnalyticsConfig& config);

}  // namespace AnalyticsGate

}  // namespace larkwell
