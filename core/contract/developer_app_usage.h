#pragma once
// The answer of "apps.list": for each developer app in use, who uses it, how
// much it posted in the last day and plans for the next, what the network last
// reported about its quotas, and which rate blocks are in force. The key forms
// under which the core keeps quotas and blocks are in core/rules/developer_app_keys.h.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/contract/enums.h"
#include "core/foundation/json.h"

namespace larkwell {

// Accepts any JSON value and reads nothing; encodes as {}.
struct AppsListParams {
  LW_EMPTY_RECORD(AppsListParams);
};

LW_ENUM(DeveloperAppCounterScope, account, app);
LW_ENUM(DeveloperAppBlockScope, account, app, network);

struct DeveloperAppAccount {
  std::string accountId;
  std::string handle;
  LW_RECORD(DeveloperAppAccount, accountId, handle);
};

// One quota figure. `used` and `limit` are percentages for "meta_" names.
struct DeveloperAppCounter {
  std::string name;
  std::string label;  // the core fills it with the name
  DeveloperAppCounterScope scope = DeveloperAppCounterScope::account;
  std::optional<std::string> accountId;  // account scope only
  double used = 0;
  double limit = 0;
  double windowHours = 0;
  Timestamp at;
  std::optional<Timestamp> resetAt;
  LW_RECORD(DeveloperAppCounter, name, label, scope, accountId, used, limit, windowHours, at,
            resetAt);
};

// A pause imposed on writes.
struct DeveloperAppBlock {
  DeveloperAppBlockScope scope = DeveloperAppBlockScope::account;
  std::optional<std::string> accountId;  // account scope only
  Timestamp until;
  std::string reason;
  LW_RECORD(DeveloperAppBlock, scope, accountId, until, reason);
};

struct DeveloperAppUsage {
  Network network = Network::x;  // of the first account using the app
  std::string app;               // display label, such as "Meta app …a1b2c3"
  std::vector<DeveloperAppAccount> accounts;
  int64_t posts24h = 0;
  int64_t planned24h = 0;
  std::vector<DeveloperAppCounter> counters;
  std::vector<DeveloperAppBlock> blocks;
  LW_RECORD(DeveloperAppUsage, network, app, accounts, posts24h, planned24h, counters, blocks);
};

struct AppsListResult {
  std::vector<DeveloperAppUsage> items;  // ordered by rate key
  LW_RECORD(AppsListResult, items);
};

// The coding tables of the records and enumerations above are built once, in
// developer_app_coding.cpp.
LW_CODING_EXTERN(AppsListParams, DeveloperAppCounterScope, DeveloperAppBlockScope,
                 DeveloperAppAccount, DeveloperAppCounter, DeveloperAppBlock, DeveloperAppUsage,
                 AppsListResult);

}  // namespace larkwell
