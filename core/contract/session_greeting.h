#pragma once
// The greeting with which an agent connection authenticates ("session.hello")
// before it may call any other method. The socket server answers it itself.

#include <cstdint>
#include <optional>
#include <string>

#include "core/foundation/json.h"

namespace larkwell {

struct SessionHelloParams {
  std::string token{};   // the install token of the discovery file
  std::string client{};  // a free name of the connecting client
  // true asks for change events on this connection; absent and false ask for
  // none, yet stay different values.
  std::optional<bool> subscribe{};
  LW_RECORD(SessionHelloParams, token, client, subscribe);
};

struct SessionHelloResult {
  std::string appVersion{};
  int64_t apiVersion = 0;  // ContractVersion::coreAPI
  LW_RECORD(SessionHelloResult, appVersion, apiVersion);
};

}  // namespace larkwell
