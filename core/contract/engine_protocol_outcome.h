#pragma once
// How an engine operation, one of its attempts, an event or a developer-app check
// went (`OutcomeClass`), and the fixed table that gives the engine's ladder its
// next step for each class. The framework's own handling of a final outcome is
// the ladder policy in the rules; it does not consult this table.

#include <array>
#include <cstdint>

#include "core/foundation/json.h"

namespace larkwell {

// The nine outcome classes, in declaration order.
LW_ENUM(OutcomeClass, ok, shape, rate, suspicion, auth, unknownWrite, notImplemented,
        accountBlocked, publishedWithWarning);

// The six steps of the publishing ladder. Its names are snake case like wire
// strings, but it travels in no message.
LW_ENUM(LadderAction, done, nextMethod, waitSameMethod, stopAccount, askSignIn, verifyThenDecide);

namespace LadderPolicyTable {

// One entry per outcome class, in the classes' declaration order.
inline constexpr std::array<LadderAction, 9> kActions = {
    LadderAction::done,              // ok
    LadderAction::nextMethod,        // shape
    LadderAction::waitSameMethod,    // rate
    LadderAction::stopAccount,       // suspicion
    LadderAction::askSignIn,         // auth
    LadderAction::verifyThenDecide,  // unknown_write
    LadderAction::nextMethod,        // not_implemented
    LadderAction::stopAccount,       // account_blocked
    LadderAction::done,              // published_with_warning
};

// The ladder step for an outcome class; pure and total.
constexpr LadderAction action(OutcomeClass outcome) {
  return kActions[static_cast<size_t>(outcome)];
}

}  // namespace LadderPolicyTable

}  // namespace larkwell
