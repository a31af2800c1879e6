#pragma once
// The account record: one account of the user on one network, through which the
// system publishes, schedules, reads and deletes posts. Stored as a document in
// the table "accounts", returned by every account method, and turned into the
// short `AccountRef` that travels in every engine message about an account.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/contract/developer_app.h"
#include "core/contract/engine_protocol_outcome.h"
#include "core/contract/enums.h"
#include "core/contract/network.h"
#include "core/contract/rate.h"
#include "core/foundation/json.h"

namespace larkwell {

// checking is a state a client may show; the core never stores it.
LW_ENUM(AccountStatus, notConnected, signingIn, connected, needsYou, checking);

// The result of the last authorisation or check of a developer app.
struct AccountApiCheck {
  Timestamp at;
  OutcomeClass outcome = OutcomeClass::ok;
  std::string message;
  std::optional<bool> billing;  // from a check only: refused for lack of credits
  LW_RECORD(AccountApiCheck, at, outcome, message, billing);
};

// The developer-app connection of one account. Tokens and the client secret
// never appear here: they live in the secret store; this record only says
// whether a secret exists.
struct AccountApi {
  bool enabled = false;
  std::optional<ApiAuthKind> auth;  // absent means OAuth 2.0
  std::optional<std::string> clientId;
  bool hasClientSecret = false;
  std::string redirectUri;
  std::optional<std::string> authorizedHandle;
  std::optional<std::string> authorizedUserId;
  std::vector<std::string> scopes;
  std::optional<std::string> accountType;
  std::optional<std::string> targetId;
  std::optional<std::vector<ApiPage>> pages;
  std::optional<Timestamp> tokenExpiresAt;
  std::optional<Timestamp> connectedAt;
  std::optional<AccountApiCheck> lastCheck;
  int64_t postsMade = 0;
  std::optional<Timestamp> priceAcknowledgedAt;
  std::optional<std::string> broker;  // only while the product's own TikTok app is used
  LW_RECORD(AccountApi, enabled, auth, clientId, hasClientSecret, redirectUri, authorizedHandle,
            authorizedUserId, scopes, accountType, targetId, pages, tokenExpiresAt, connectedAt,
            lastCheck, postsMade, priceAcknowledgedAt, broker);
};

struct Account {
  std::string id;  // "acc_" and 20 hex digits; also the browser-profile folder name
  Network network = Network::x;
  std::string handle;  // normalised when added; letter case as entered
  std::string displayName;
  AccountStatus status = AccountStatus::notConnected;
  std::optional<std::string> statusDetail;
  Stability networkStability = Stability::experimental;
  std::vector<MethodState> methods;  // recomputed whenever the core returns the account
  RateCaps rateCaps;
  Timestamp createdAt;
  std::optional<Timestamp> lastCheckedAt;
  std::optional<AccountApi> api;
  LW_RECORD(Account, id, network, handle, displayName, status, statusDetail, networkStability,
            methods, rateCaps, createdAt, lastCheckedAt, api);
};

// The account as the engine knows it; always built afresh from the account.
struct AccountRef {
  std::string accountId;
  Network network = Network::x;
  std::string handle;
  LW_RECORD(AccountRef, accountId, network, handle);

  static AccountRef of(const Account& account) {
    return AccountRef{account.id, account.network, account.handle};
  }
};

// The identifier prefix of accounts.
inline constexpr std::string_view kAccountIdPrefix = "acc";

// Whether the account publishes through its developer app (an absent record
// counts as off).
inline bool developerAppEnabled(const Account& account) {
  return account.api && account.api->enabled;
}

// The coding tables of the records and enumerations above are built once, in
// account_coding.cpp.
LW_CODING_EXTERN(AccountStatus, AccountApiCheck, AccountApi, Account, AccountRef);

}  // namespace larkwell
