#pragma once
// The system area of the service: what system status reports about the
// agents, the health checks, the diagnostics bundle and its record of agent
// calls, update status and the preferences.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/service/feedback_area.h"
#include "core/service/service_area.h"
#include "core/service/service_contract.h"

namespace larkwell {

class SystemArea final : public ServiceArea {
 public:
  SystemArea(ServiceShared& shared, CoreService& service, FeedbackArea& feedback);
  ~SystemArea();

  // Installs the closure that reports the coding agents' setup, replacing any
  // earlier one.
  void setAgentStatusProvider(std::function<std::vector<AgentIntegration>()> provider);
  // Where the engine may upload media for an Instagram or Threads account
  // published through its developer app; none for other networks or without
  // the HTTP server client.
  std::optional<MediaHost> mediaHost(const Account& account);
  static constexpr std::string_view kFeedbackHint =
      "If this looks like a bug, wrong docs or a missing feature, report it with send_feedback "
      "(one report per issue, right away).";
  // The ordered health checks; the "network" check and its probe only when
  // `network` is true. Never fails.
  std::vector<DoctorCheck> doctorChecksList(bool network);
  // True when the product server answered one probe request with success.
  bool serverReachable();
  // Records one agent call for the diagnostics bundle (the newest 50 are kept).
  void recordAgentCall(std::string_view method, std::string outcome, int64_t durationMs,
                       std::optional<int64_t> errorCode);
  // The recorded agent calls, oldest first.
  std::vector<DiagnosticCall> recentAgentCalls() const { return recentCalls_.calls(); }
  // The log itself.
  const AgentCallLog& agentCalls() const { return recentCalls_; }

  // ---- State the service's own operations keep ----

  // Reports the coding agents' setup for system.status.
  Locked<std::function<std::vector<AgentIntegration>()>> agentStatusProvider_;
  AgentCallLog recentCalls_;

  // ---- Used by the service's own operations only ----

  // Every account, ordered by network and creation time, with its method
  // states worked out from the engine's adapters. Throws on a store error.
  std::vector<Account> systemAccounts();

 private:
  FeedbackArea& feedback_;
};

}  // namespace larkwell
