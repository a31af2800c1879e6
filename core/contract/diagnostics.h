#pragma once
// The diagnostics bundle: the state of the system for troubleshooting, the result
// of "diagnostics.build" and, as JSON text, part of a feedback report that asks
// for it. Every text that could carry personal data is scrubbed before it is put
// here; these records only carry it. Snake-case keys.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/account.h"
#include "core/contract/agent_calls.h"
#include "core/contract/doctor.h"
#include "core/contract/engine_protocol_health.h"
#include "core/contract/engine_protocol_outcome.h"
#include "core/contract/enums.h"
#include "core/contract/network.h"
#include "core/foundation/json.h"

namespace larkwell {

struct DiagnosticsBuildParams {
  LW_EMPTY_RECORD(DiagnosticsBuildParams);
};

// One stored account, without identifiers, handles or names.
struct DiagnosticAccount {
  Network network = Network::x;
  AccountStatus status = AccountStatus::notConnected;
  std::vector<ConnectionMethod> methodsAvailable{};  // in the account's method order
  LW_RECORD_KEYS(DiagnosticAccount, LW_KEY(network, "network"), LW_KEY(status, "status"),
                 LW_KEY(methodsAvailable, "methods_available"));
};

// One audit operation in reduced form.
struct DiagnosticOperation {
  Timestamp at{};
  std::string action{};
  std::optional<Network> network{};  // of the account the operation names, when still known
  std::optional<ConnectionMethod> method{};
  std::optional<OutcomeClass> outcome{};
  std::string detail{};  // scrubbed for the actions that keep it; empty for the others
  LW_RECORD(DiagnosticOperation, at, action, network, method, outcome, detail);
};

struct Diagnostics {
  Timestamp generatedAt{};
  std::string appVersion{};
  std::optional<std::string> engineVersion{};
  std::optional<std::string> adaptersVersion{};
  std::string os{};    // operatingSystemText()
  std::string arch{};  // machineArch()
  EngineState engineState = EngineState::stopped;
  int64_t engineRestarts = 0;
  std::optional<std::string> engineError{};  // scrubbed, cut to 200 characters plus "…"
  std::optional<std::string> browser{};      // scrubbed, cut to 60 characters plus "…"
  std::vector<DiagnosticAccount> accounts{};
  std::vector<DoctorCheck> checks{};              // account identifiers replaced by "<account>"
  std::vector<DiagnosticCall> recentToolCalls{};  // oldest first, at most 50
  std::vector<DiagnosticOperation> recentOperations{};  // newest first, at most 40
  LW_RECORD_KEYS(Diagnostics, LW_KEY(generatedAt, "generated_at"),
                 LW_KEY(appVersion, "app_version"), LW_KEY(engineVersion, "engine_version"),
                 LW_KEY(adaptersVersion, "adapters_version"), LW_KEY(os, "os"),
                 LW_KEY(arch, "arch"), LW_KEY(engineState, "engine_state"),
                 LW_KEY(engineRestarts, "engine_restarts"), LW_KEY(engineError, "engine_error"),
                 LW_KEY(browser, "browser"), LW_KEY(accounts, "accounts"), LW_KEY(checks, "checks"),
                 LW_KEY(recentToolCalls, "recent_tool_calls"),
                 LW_KEY(recentOperations, "recent_operations"));
};

}  // namespace larkwell
