#pragma once
// The records of "system.status", the first call an agent makes: whether the
// engine runs, which accounts exist, which coding agents are set up, how many
// posts wait for the user, and the next steps written for the agent. Also how
// far one coding agent's integration has been set up, which the agent setup
// reports.

#include <cstdint>
#include <string>
#include <vector>

#include "core/contract/account.h"
#include "core/contract/engine_protocol_health.h"
#include "core/foundation/json.h"

namespace larkwell {

// The supported coding agents, in the order every list of them uses.
LW_ENUM(AgentKind, claudeCode, claudeDesktop, codex, cursor);

// What the application knows of one agent: whether it is installed, whether its
// settings name the bridge, and whether every shipped skill is in its skills
// folders.
struct AgentIntegration {
  AgentKind agent = AgentKind::claudeCode;
  bool detected = false;
  bool mcpConfigured = false;
  bool skillsInstalled = false;
  LW_RECORD(AgentIntegration, agent, detected, mcpConfigured, skillsInstalled);
};

// "system.status" takes nothing and accepts any parameters.
struct SystemStatusParams {
  LW_EMPTY_RECORD(SystemStatusParams);
};

// The answer of "system.status". Every key is written and required on reading.
struct SetupStatus {
  std::string appVersion{};
  EngineHealth engine{};
  std::vector<Account> accounts{};         // oldest first
  std::vector<AgentIntegration> agents{};  // in AgentKind order; empty without a source
  int64_t pendingApprovals = 0;
  std::vector<std::string> nextSteps{};  // never empty when the service builds it
  std::string guideUri{};
  LW_RECORD(SetupStatus, appVersion, engine, accounts, agents, pendingApprovals, nextSteps,
            guideUri);
};

}  // namespace larkwell
