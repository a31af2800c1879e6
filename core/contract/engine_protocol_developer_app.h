#pragma once
// The engine messages of developer-app work: the two halves of an OAuth
// authorisation, and the three questions about an authorised account (is the
// connection healthy, what publishing quota is left, what a TikTok creator may
// post). "api.check", "api.limits" and "api.creatorInfo" share their parameters.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/developer_app.h"
#include "core/contract/engine_protocol_outcome.h"
#include "core/contract/target_options.h"
#include "core/foundation/json.h"

namespace larkwell {

struct EngineApiAuthorizeStartParams {
  ApiApp app;
  // Left out (the engine chooses) except for an app with a broker, which asks
  // for exactly DeveloperApp::brokerScopes().
  std::optional<std::vector<std::string>> scopes;
  LW_RECORD(EngineApiAuthorizeStartParams, app, scopes);
};

struct EngineApiAuthorizeStartResult {
  std::string flowId;
  std::string authorizeUrl;
  bool listening = false;
  LW_RECORD(EngineApiAuthorizeStartResult, flowId, authorizeUrl, listening);
};

struct EngineApiAuthorizeFinishParams {
  std::string flowId;
  int64_t timeoutSeconds = 900;  // the call waits this plus 60 seconds
  std::optional<std::string> pastedRedirect;
  LW_RECORD(EngineApiAuthorizeFinishParams, flowId, timeoutSeconds, pastedRedirect);

  // How long the call waits for the engine's answer: the flow's wait plus 60
  // seconds, so the engine's own time-out is reported first. Saturates instead of
  // overflowing on an absurd wait.
  int64_t callTimeoutSeconds() const {
    constexpr int64_t kMargin = 60;
    if (timeoutSeconds > std::numeric_limits<int64_t>::max() - kMargin) {
      return std::numeric_limits<int64_t>::max();
    }
    return timeoutSeconds + kMargin;
  }
};

struct EngineApiAuthorizeFinishResult {
  ApiTokens tokens;
  ApiIdentity identity;
  LW_RECORD(EngineApiAuthorizeFinishResult, tokens, identity);
};

struct EngineApiCheckParams {
  std::string accountId;
  ApiCredentials credentials;
  LW_RECORD(EngineApiCheckParams, accountId, credentials);
};

struct EngineApiCheckResult {
  OutcomeClass outcome = OutcomeClass::ok;
  std::string message;
  std::optional<ApiIdentity> identity;
  std::optional<ApiTokens> refreshedTokens;
  std::optional<bool> billing;  // refused for lack of credits
  LW_RECORD(EngineApiCheckResult, outcome, message, identity, refreshedTokens, billing);
};

struct EngineApiLimitsResult {
  bool available = false;
  std::optional<std::string> summary;
  std::optional<double> used;
  std::optional<double> limit;
  std::optional<double> windowHours;  // absent means 24
  std::optional<double> replyUsed;
  std::optional<double> replyLimit;
  std::optional<ApiTokens> refreshedTokens;
  LW_RECORD(EngineApiLimitsResult, available, summary, used, limit, windowHours, replyUsed,
            replyLimit, refreshedTokens);
};

// What TikTok says a creator may post now. An absent boolean means TikTok
// reported nothing, which is not the same as false.
struct EngineApiCreatorInfoResult {
  bool available = false;
  std::optional<std::string> nickname;
  std::optional<std::string> username;
  std::optional<std::string> avatarUrl;
  std::optional<std::vector<TikTokAudience>> privacyLevelOptions;
  std::optional<bool> commentDisabled;
  std::optional<bool> duetDisabled;
  std::optional<bool> stitchDisabled;
  std::optional<double> maxVideoPostDurationSec;
  std::optional<bool> canPost;
  std::optional<std::string> reason;
  std::optional<bool> directPost;
  std::optional<ApiTokens> refreshedTokens;
  LW_RECORD(EngineApiCreatorInfoResult, available, nickname, username, avatarUrl,
            privacyLevelOptions, commentDisabled, duetDisabled, stitchDisabled,
            maxVideoPostDurationSec, canPost, reason, directPost, refreshedTokens);
};

// The coding tables of the records and enumerations above are built once, in
// engine_protocol_coding.cpp.
LW_CODING_EXTERN(EngineApiAuthorizeStartParams, EngineApiAuthorizeStartResult,
                 EngineApiAuthorizeFinishParams, EngineApiAuthorizeFinishResult,
                 EngineApiCheckParams, EngineApiCheckResult, EngineApiLimitsResult,
                 EngineApiCreatorInfoResult);

}  // namespace larkwell
