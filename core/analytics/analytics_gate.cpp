/*
 * Turns the settings into a verdict through early returns, so when several conditions fail the
 * first one tested supplies the reason.
 */
#include "core/analytics/analytics_gate.h"

namespace larkwell::AnalyticsGate {

AnalyticsDecision decide(const AnalyticsConfig& config) {
  // An empty host is no address at all, the same as none.
  if (!config.key || config.key->empty() || !config.host || config.host->empty())
    return {false, "no project key configured"};
  if (!config.release) return {false, "not a release build"};
  if (config.environment != AnalyticsEnvironment::production)
    return {false, wireString(config.environment) + " environment"};
  if (config.internalInstall) return {false, "internal install"};
  if (config.optOut) return {false, "the user opted out"};
  // Reached only when nothing above refused; an empty identifier falls through to the refusal
  // below, like an absent one.
  if (config.installId && !config.installId->empty()) return {true, "real user"};
  return {false, "no install id"};
}

}  // namespace larkwell::AnalyticsGate
