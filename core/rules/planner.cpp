/*
 * Picks how a post target goes out by searching a network's capability list, taken from the first
 * matching adapter or else from the catalogue. Every decision rests on the implemented operations,
 * never on the merely declared ones or on stability.
 */
#include "core/rules/planner.h"

#include <algorithm>

#include "core/rules/network_catalog.h"

namespace larkwell::Planner {

namespace {

bool implements(const MethodCapability& capability, AdapterOperation operation) {
  return std::find(capability.implemented.begin(), capability.implemented.end(), operation) !=
         capability.implemented.end();
}

TargetPlan cannotPublish() {
  return TargetPlan{ScheduleMode::appHeld, std::nullopt, false};
}

}  // namespace

std::vector<MethodCapability> capabilities(Network network,
                                           const std::vector<AdapterInfo>& adapters) {
  for (const auto& adapter : adapters) {
    if (adapter.network == network) return adapter.capabilities;
  }
  return NetworkCatalog::declaredCapabilities(network);
}

std::vector<MethodState> methodStates(Network network, const std::vector<AdapterInfo>& adapters) {
  return MethodStates::statesFor(network, capabilities(network, adapters));
}

TargetPlan plan(Network network, const std::vector<AdapterInfo>& adapters, bool developerApp) {
  const auto caps = capabilities(network, adapters);

  if (developerApp) {
    const auto official = std::find_if(caps.begin(), caps.end(), [](const MethodCapability& c) {
      return c.method == ConnectionMethod::officialApi;
    });
    if (official != caps.end() && implements(*official, AdapterOperation::publish)) {
      return TargetPlan{ScheduleMode::appHeld, ConnectionMethod::officialApi, true};
    }
    // No fallback to the browser methods: an account set to its developer app either publishes
    // through it or not at all.
    return cannotPublish();
  }

  // Two passes, so that native scheduling on a later method beats plain publishing on an earlier
  // one. With web UI publishing listed before in-page native scheduling, the result is native
  // through in-page.
  for (const auto& c : caps) {
    if (c.method != ConnectionMethod::officialApi &&
        implements(c, AdapterOperation::nativeSchedule)) {
      return TargetPlan{ScheduleMode::native, c.method, true};
    }
  }
  for (const auto& c : caps) {
    if (c.method != ConnectionMethod::officialApi && implements(c, AdapterOperation::publish)) {
      return TargetPlan{ScheduleMode::appHeld, c.method, true};
    }
  }
  return cannotPublish();
}

}  // namespace larkwell::Planner
