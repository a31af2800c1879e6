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
// strings, but it travels in no message. One byte, so the table below is one
// byte per outcome class.
enum class LadderAction : uint8_t {
  done,
  nextMethod,
  waitSameMethod,
  stopAccount,
  askSignIn,
  verifyThenDecide,
};
LW_ENUM_STRINGS(LadderAction, "done", "next_method", "wait_same_method", "stop_account",
                "ask_sign_in", "verify_then_decide");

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

// The coding tables of the records and enumerations above are built once, in
// engine_protocol_coding.cpp.
LW_CODING_EXTERN(OutcomeClass, LadderAction);

}  // namespace larkwell
