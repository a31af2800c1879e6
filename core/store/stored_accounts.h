#pragma once
// Accounts kept as documents in the table "accounts", with the network's wire
// value and the creation time copied into index columns; lists read them ordered
// by network, then oldest first (see kAccountsOrder).

#include "core/contract/account.h"
#include "core/store/sqlite.h"
#include "core/store/stored_record.h"

namespace larkwell {

LW_STORED_RECORD(Account, "accounts", network, createdAt);
LW_STORED_NOUN(Account, "Account");

// The order in which account lists are read.
inline constexpr Sql kAccountsOrder = "network, createdAt";

}  // namespace larkwell
