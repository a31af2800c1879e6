#pragma once
// The core interface's error codes and version numbers.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace larkwell {

// Error codes of the core interface; each travels as its integer.
enum class RpcErrorCode : int64_t {
  parseError = -32700,
  invalidRequest = -32600,
  methodNotFound = -32601,
  invalidParams = -32602,
  internalError = -32603,
  unauthorized = 1001,
  notFound = 1002,
  conflict = 1003,
  forbidden = 1004,
  engineUnavailable = 1005,
  accountBusy = 1006,
  rateCapped = 1007,
  invalidState = 1008,
  peerRejected = 1010,
};

// The codes in declaration order.
const std::vector<RpcErrorCode>& allRpcErrorCodes();
// The code with that integer, or none.
std::optional<RpcErrorCode> rpcErrorCodeFromInt(int64_t value);
// The case name ("notFound"), as the agent-call log records it.
std::string_view rpcErrorCodeName(RpcErrorCode code);
inline int64_t rpcErrorCodeValue(RpcErrorCode code) {
  return static_cast<int64_t>(code);
}

namespace ContractVersion {
inline constexpr int64_t coreAPI = 1;
inline constexpr int64_t engineProtocol = 6;
}  // namespace ContractVersion

}  // namespace larkwell
