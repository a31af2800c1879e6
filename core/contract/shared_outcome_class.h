#pragma once
// How an engine operation, or one attempt within it, ended. Declared here once
// because engine results, target errors, audit entries and the ladder all use it.

#include "core/foundation/json.h"

namespace larkwell {

LW_ENUM(OutcomeClass, ok, shape, rate, suspicion, auth, unknownWrite, notImplemented,
        accountBlocked, publishedWithWarning);

}  // namespace larkwell
