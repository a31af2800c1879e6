/*
 * Converts between the network enumerations through their wire strings, and derives from a route's
 * declared capability the state and note shown for an account.
 */
#include "core/contract/network.h"

namespace larkwell {

std::optional<ApiNetwork> apiNetworkFor(Network network) {
  // The numeric values cannot be used: facebook and tiktok stand in opposite orders in the two
  // enumerations.
  return enumFromWire<ApiNetwork>(wireString(network));
}

Network networkFor(ApiNetwork network) {
  // Dereferenced unchecked, so each ApiNetwork case must have a Network case with the same wire
  // string.
  return *enumFromWire<Network>(wireString(network));
}

std::optional<PublicNetwork> publicNetworkFor(Network network) {
  return enumFromWire<PublicNetwork>(wireString(network));
}

Network networkFor(PublicNetwork network) {
  return *enumFromWire<Network>(wireString(network));
}

namespace MethodStates {

std::optional<std::string> note(Network network, const MethodCapability& capability) {
  // Tested first, so an official interface with nothing implemented says "Coming soon" instead of
  // pointing to settings.
  if (capability.implemented.empty()) return std::string(kComingSoon);
  if (capability.method == ConnectionMethod::officialApi) {
    return std::string(network == Network::tiktok ? kTikTokApiNote : kDeveloperAppNote);
  }
  if (capability.implemented.size() == 1 &&
      capability.implemented.front() == AdapterOperation::sessionCheck) {
    return std::string(kSignInOnlyNote);
  }
  return std::nullopt;
}

MethodState stateFor(Network network, const MethodCapability& capability) {
  MethodState state;
  state.method = capability.method;
  state.stability = capability.stability;
  // Planned operations do not count: a route that lists publish but implements nothing is
  // unavailable.
  state.available = !capability.implemented.empty();
  state.operations = capability.operations;
  state.implemented = capability.implemented;
  state.note = note(network, capability);
  return state;
}

std::vector<MethodState> statesFor(Network network,
                                   const std::vector<MethodCapability>& capabilities) {
  std::vector<MethodState> states;
  states.reserve(capabilities.size());
  for (const auto& capability : capabilities) states.push_back(stateFor(network, capability));
  return states;
}

}  // namespace MethodStates

}  // namespace larkwell
