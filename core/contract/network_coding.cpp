// The coding tables of the network records, built once for the whole program.
#include "core/contract/network.h"
#include "core/contract/network_adapter.h"

namespace larkwell {

LW_CODING_DEFINE(PublicNetwork, ApiNetwork, ConnectionMethod, Stability, AdapterOperation,
                 MethodCapability, MethodState, AdapterApiPrice, AdapterKeyLogin, AdapterApiInfo,
                 AdapterInfo);

}  // namespace larkwell
