#pragma once
// The route by which the engine performs an operation for an account. Declared
// here once because posts, audit entries, accounts and engine messages all name
// it; an absent optional method means that no method applies.

#include "core/foundation/json.h"

namespace larkwell {

// inPage and webUi work through the account's browser profile; officialApi
// through a developer app's tokens.
LW_ENUM(ConnectionMethod, inPage, webUi, officialApi);

}  // namespace larkwell
