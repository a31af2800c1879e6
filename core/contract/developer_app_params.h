#pragma once
// Parameters of the seven developer-app methods of the core interface:
//   accounts.apiCheck            AccountsApiCheckParams            -> ApiCheckResult
//   accounts.apiConfigure        AccountsApiConfigureParams        -> Account
//   accounts.apiUseLarkwellApp   AccountsApiUseLarkwellAppParams   -> Account
//   accounts.apiConnect          AccountsApiConnectParams          -> ApiConnectStart
//   accounts.apiFinish           AccountsApiFinishParams           -> Account
//   accounts.apiDisconnect       AccountsApiDisconnectParams       -> Account
//   accounts.apiAcknowledgePrice AccountsApiAcknowledgePriceParams -> Account
// No field has a default in decoding; the service applies the defaults.

#include <optional>
#include <string>

#include "core/contract/developer_app.h"
#include "core/foundation/json.h"

namespace larkwell {

struct AccountsApiCheckParams {
  std::string accountId;
  std::optional<bool> live;  // true asks for a check against the network now
  LW_RECORD(AccountsApiCheckParams, accountId, live);
  LW_FIELD_NOTES(LW_NOTE(accountId,
                         "The id of one of the user's connected accounts, from accounts_list."),
                 LW_NOTE(live,
                         "true checks against the network now; otherwise the last check is "
                         "reported, if there is one."));
};

// A partial update: an absent field leaves its setting unchanged.
struct AccountsApiConfigureParams {
  std::string accountId;
  std::optional<bool> enabled;
  std::optional<ApiAuthKind> auth;
  std::optional<std::string> clientId;
  std::optional<std::string> clientSecret;  // empty removes the stored secret
  std::optional<std::string> targetId;      // empty clears the choice
  LW_RECORD(AccountsApiConfigureParams, accountId, enabled, auth, clientId, clientSecret, targetId);
};

struct AccountsApiUseLarkwellAppParams {
  std::string accountId;
  bool on = false;
  LW_RECORD(AccountsApiUseLarkwellAppParams, accountId, on);
};

struct AccountsApiConnectParams {
  std::string accountId;
  LW_RECORD(AccountsApiConnectParams, accountId);
};

struct AccountsApiFinishParams {
  std::string accountId;
  std::string flowId;
  std::optional<std::string> pastedRedirect;
  std::optional<int64_t> timeoutSeconds;  // 900 when absent
  LW_RECORD(AccountsApiFinishParams, accountId, flowId, pastedRedirect, timeoutSeconds);
};

struct AccountsApiDisconnectParams {
  std::string accountId;
  LW_RECORD(AccountsApiDisconnectParams, accountId);
};

struct AccountsApiAcknowledgePriceParams {
  std::string accountId;
  LW_RECORD(AccountsApiAcknowledgePriceParams, accountId);
};

// The wait of a finish when the caller gives none.
inline constexpr int64_t kDefaultApiFinishTimeoutSeconds = 900;

// The coding tables of the records and enumerations above are built once, in
// developer_app_coding.cpp.
LW_CODING_EXTERN(AccountsApiCheckParams, AccountsApiConfigureParams,
                 AccountsApiUseLarkwellAppParams, AccountsApiConnectParams, AccountsApiFinishParams,
                 AccountsApiDisconnectParams, AccountsApiAcknowledgePriceParams);

}  // namespace larkwell
