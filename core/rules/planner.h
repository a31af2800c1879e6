#pragma once
// Planner: which publishing methods an account on a network can use, and how a
// post target on it will go out: through which connection method, and whether
// the network's own scheduler holds the post (native) or the application holds
// it and publishes at the due time (app held, so the computer must be awake).
// Works from the adapters the engine reported and, for a network none of them
// covers, from the catalogue's declared capabilities. Pure functions.

#include <optional>
#include <vector>

#include "core/contract/network.h"
#include "core/contract/network_adapter.h"
#include "core/contract/post.h"
#include "core/foundation/json.h"

namespace larkwell {

// The plan of one post target. Not part of any message or stored document.
struct TargetPlan {
  ScheduleMode scheduleMode = ScheduleMode::appHeld;
  std::optional<ConnectionMethod> method;  // none when no method can publish
  bool canPublish = false;
  LW_RECORD(TargetPlan, scheduleMode, method, canPublish);

  // The application itself publishes at the due time, so the computer must be
  // awake then; true for every plan that is not native.
  bool needsMacAwake() const { return scheduleMode == ScheduleMode::appHeld; }
};

namespace Planner {

// The first adapter for the network gives its capabilities unchanged (even an
// empty list); without one, the catalogue's declared capabilities.
std::vector<MethodCapability> capabilities(Network network,
                                           const std::vector<AdapterInfo>& adapters);

// One state per capability, in the same order.
std::vector<MethodState> methodStates(Network network, const std::vector<AdapterInfo>& adapters);

// The plan of a target on the network. With the account's developer app on,
// only the official interface counts; otherwise only the browser methods, and
// native scheduling wins over immediate publishing.
TargetPlan plan(Network network, const std::vector<AdapterInfo>& adapters, bool developerApp);

}  // namespace Planner

}  // namespace larkwell
