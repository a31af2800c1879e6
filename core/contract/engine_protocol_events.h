#pragma once
// What the engine reports on its own, as "engine.event" notifications: audit
// steps, log lines, a closed sign-in window, a browser that quit, and rate facts
// a network revealed (a block until some time, or a quota counter).

#include <optional>
#include <string>

#include "core/contract/engine_protocol_outcome.h"
#include "core/contract/network.h"
#include "core/contract/rate.h"
#include "core/foundation/json.h"

namespace larkwell {

LW_ENUM(EngineEventKind, audit, log, signInClosed, browserExited, rateSignal);

// What a block covers. Same cases, in the same order, as RateLimitScope.
LW_ENUM(RateSignalScope, account, app, network);

// Whose quota counter it is.
LW_ENUM(RateQuotaScope, account, app);

// No writes for the scope and key until a time. The key is the account id, the
// network's wire value, or the developer app's rate key.
struct RateBlockSignal {
  RateSignalScope scope = RateSignalScope::account;
  std::string key;
  Timestamp until;
  std::string reason;
  LW_RECORD(RateBlockSignal, scope, key, until, reason);
};

// A quota counter the engine read; the key is the account id or the developer
// app's rate key.
struct RateQuotaSignal {
  RateQuotaScope scope = RateQuotaScope::account;
  std::string key;
  std::string name;  // the estimator's quota name, such as "x_user_24h"
  double used = 0;
  double limit = 0;
  double windowHours = 0;
  Timestamp at;
  std::optional<Timestamp> resetAt;
  LW_RECORD(RateQuotaSignal, scope, key, name, used, limit, windowHours, at, resetAt);
};

struct EngineEvent {
  EngineEventKind kind = EngineEventKind::log;
  Timestamp at;
  std::optional<std::string> operationId;
  std::optional<std::string> accountId;
  std::optional<ConnectionMethod> method;
  std::optional<OutcomeClass> outcome;
  std::string message;
  std::optional<RateBlockSignal> rateBlock;  // read only from rate_signal events
  std::optional<RateQuotaSignal> quota;      // read only from rate_signal events
  LW_RECORD(EngineEvent, kind, at, operationId, accountId, method, outcome, message, rateBlock,
            quota);
};

// The rate scope of the posts contract for a signal's scope, case for case.
constexpr RateLimitScope rateLimitScope(RateSignalScope scope) {
  switch (scope) {
    case RateSignalScope::account:
      return RateLimitScope::account;
    case RateSignalScope::app:
      return RateLimitScope::app;
    case RateSignalScope::network:
      return RateLimitScope::network;
  }
  return RateLimitScope::account;
}

// The coding tables of the records and enumerations above are built once, in
// engine_protocol_coding.cpp.
LW_CODING_EXTERN(EngineEventKind, RateSignalScope, RateQuotaScope, RateBlockSignal, RateQuotaSignal,
                 EngineEvent);

}  // namespace larkwell
