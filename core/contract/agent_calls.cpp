/*
 * Turns method texts into tool names, keeps the newest calls in a locked queue and hands out
 * copies. record builds its entry before taking the lock, and calls copies the queue under it.
 * callsForDiagnostics starts from that copy and redacts it outside the lock.
 */
#include "core/contract/agent_calls.h"

#include <unordered_set>

#include "core/contract/api_methods.h"
#include "core/foundation/no_destructor.h"
#include "core/foundation/redactor.h"
#include "core/foundation/unicode.h"

namespace larkwell {
namespace {

bool isInterfaceToolName(std::string_view tool) {
  // Built once from kCoreMethods through agentToolName, so lookups use the same spelling that
  // toolName records for known methods.
  static const NoDestructor<std::unordered_set<std::string>> known([] {
    std::unordered_set<std::string> out;
    for (const auto& row : kCoreMethods) out.insert(agentToolName(row.wireName));
    return out;
  }());
  return known->count(std::string(tool)) > 0;
}

}  // namespace

std::string AgentCallLog::toolName(std::string_view method) {
  // A known name is never cut; an unknown text is cut before conversion, so conversion handles a
  // short string.
  if (coreMethodFromWire(method)) return agentToolName(method);
  return agentToolName(Unicode::truncate(method, kMaxUnknownMethodLength));
}

void AgentCallLog::record(std::string_view method, std::string outcome, int64_t durationMs,
                          std::optional<int64_t> errorCode, Timestamp at) {
  DiagnosticCall call{toolName(method), std::move(outcome), at, durationMs, errorCode};
  calls_.withLock([&](std::deque<DiagnosticCall>& calls) {
    calls.push_back(std::move(call));
    while (calls.size() > kCapacity) calls.pop_front();
  });
}

std::vector<DiagnosticCall> AgentCallLog::calls() const {
  return calls_.withLock([](const std::deque<DiagnosticCall>& calls) {
    return std::vector<DiagnosticCall>(calls.begin(), calls.end());
  });
}

std::vector<DiagnosticCall> AgentCallLog::callsForDiagnostics(
    const std::optional<std::string>& home) const {
  auto out = calls();
  for (auto& call : out)
    if (!isInterfaceToolName(call.tool))
      call.tool = Redactor::redact(call.tool, home, kMaxUnknownMethodLength);
  return out;
}

}  // namespace larkwell
