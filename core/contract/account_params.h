#pragma once
// Parameters and results of the plain account methods of the core interface
// (accounts.list, .get, .add, .remove, .updateRateCaps, .checkSession, .resume,
// .requestSignIn, .latestPosts). The developer-app methods have their own types
// (developer_app_params.h).

#include <optional>
#include <string>
#include <vector>

#include "core/contract/account.h"
#include "core/contract/account_remote.h"
#include "core/contract/enums.h"
#include "core/contract/rate.h"
#include "core/foundation/json.h"

namespace larkwell {

// Accepts any JSON value and reads nothing; encodes as {}.
struct AccountsListParams {
  LW_EMPTY_RECORD(AccountsListParams);
};

struct AccountsListResult {
  std::vector<Account> items;
  LW_RECORD(AccountsListResult, items);
};

struct AccountsGetParams {
  std::string accountId;
  LW_RECORD(AccountsGetParams, accountId);
  LW_FIELD_NOTES(LW_NOTE(accountId,
                         "The id of one of the user's connected accounts, from accounts_list."));
};

struct AccountsAddParams {
  Network network = Network::x;
  std::string handle;
  LW_RECORD(AccountsAddParams, network, handle);
};

struct AccountsRemoveParams {
  std::string accountId;
  LW_RECORD(AccountsRemoveParams, accountId);
};

struct AccountsRemoveResult {
  bool ok = false;
  LW_RECORD(AccountsRemoveResult, ok);
};

struct AccountsUpdateRateCapsParams {
  std::string accountId;
  RateCaps rateCaps;
  LW_RECORD(AccountsUpdateRateCapsParams, accountId, rateCaps);
};

struct AccountsCheckSessionParams {
  std::string accountId;
  LW_RECORD(AccountsCheckSessionParams, accountId);
};

struct AccountsResumeParams {
  std::string accountId;
  LW_RECORD(AccountsResumeParams, accountId);
};

struct AccountsRequestSignInParams {
  std::string accountId;
  LW_RECORD(AccountsRequestSignInParams, accountId);
  LW_FIELD_NOTES(LW_NOTE(accountId,
                         "The id of one of the user's connected accounts, from accounts_list."));
};

// Failures are errors, never false.
struct AccountsRequestSignInResult {
  bool ok = false;
  LW_RECORD(AccountsRequestSignInResult, ok);
};

struct AccountsLatestPostsParams {
  std::string accountId;
  std::optional<int64_t> limit;  // the service reads 10 when absent
  LW_RECORD(AccountsLatestPostsParams, accountId, limit);
  LW_FIELD_NOTES(LW_NOTE(accountId,
                         "The id of one of the user's connected accounts, from accounts_list."),
                 LW_NOTE(limit, "How many posts to read; 10 when absent."));
};

struct AccountsLatestPostsResult {
  std::optional<RemoteProfile> profile;
  std::vector<RemotePost> posts;
  Timestamp readAt;
  LW_RECORD(AccountsLatestPostsResult, profile, posts, readAt);
};

// The coding tables of the records and enumerations above are built once, in
// account_coding.cpp.
LW_CODING_EXTERN(AccountsListParams, AccountsListResult, AccountsGetParams, AccountsAddParams,
                 AccountsRemoveParams, AccountsRemoveResult, AccountsUpdateRateCapsParams,
                 AccountsCheckSessionParams, AccountsResumeParams, AccountsRequestSignInParams,
                 AccountsRequestSignInResult, AccountsLatestPostsParams, AccountsLatestPostsResult);

}  // namespace larkwell
