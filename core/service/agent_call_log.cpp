/*
 * Passes an agent call's details on to agentCalls_, stamped with the service clock's time when
 * recorded.
 */
#include "core/service/core_service.h"

namespace larkwell {

void CoreService::recordAgentCall(std::string_view method, std::string outcome, int64_t durationMs,
                                  std::optional<int64_t> errorCode) {
  agentCalls_.record(method, std::move(outcome), durationMs, errorCode, clock_.now());
}

}  // namespace larkwell
