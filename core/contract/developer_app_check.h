#pragma once
// The answer of accounts.apiCheck: how far an account's developer-app connection
// is from working, the one thing to do next, the redirect address to register,
// and the per-post price the network charges the developer account.

#include <optional>
#include <string>
#include <vector>

#include "core/contract/enums.h"
#include "core/foundation/json.h"

namespace larkwell {

// Which way the account publishes: developerApp when its developer app is on.
LW_ENUM(ApiCheckMode, browserProfile, developerApp);

// The steps, in the order a result lists them. accountType is present only for
// Instagram and Facebook.
LW_ENUM(ApiCheckStepId, appFields, authorized, scopes, accountType, apiReachable);

struct ApiCheckStep {
  ApiCheckStepId id = ApiCheckStepId::appFields;
  std::string title;
  bool done = false;
  std::optional<std::string> detail;
  LW_RECORD(ApiCheckStep, id, title, done, detail);
};

// What publishing through the developer app costs.
struct ApiPriceState {
  double usdPerPost = 0;
  double usdPerPostWithLink = 0;
  int64_t postsMade = 0;
  bool acknowledged = false;
  std::string source;
  LW_RECORD(ApiPriceState, usdPerPost, usdPerPostWithLink, postsMade, acknowledged, source);
};

struct ApiCheckResult {
  std::string accountId;
  Network network = Network::x;
  ApiCheckMode mode = ApiCheckMode::browserProfile;
  bool ready = false;  // developer_app mode and every step done
  std::vector<ApiCheckStep> steps;
  std::optional<std::string> next;  // absent when ready
  std::optional<std::string> redirectUri;
  std::optional<ApiPriceState> price;
  LW_RECORD(ApiCheckResult, accountId, network, mode, ready, steps, next, redirectUri, price);
};

// The coding tables of the records and enumerations above are built once, in
// developer_app_coding.cpp.
LW_CODING_EXTERN(ApiCheckMode, ApiCheckStepId, ApiCheckStep, ApiPriceState, ApiCheckResult);

}  // namespace larkwell
