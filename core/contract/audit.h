#pragma once
// The audit log entry written with every change, and the approval request that
// ties the user's decision to one revision of a post. Both are stored documents
// (tables "operations" and "approvals").

#include <optional>
#include <string>

#include "core/contract/engine_protocol_outcome.h"
#include "core/contract/enums.h"
#include "core/contract/network.h"
#include "core/foundation/json.h"

namespace larkwell {

// One audit log entry. Written once, never changed. `action` is an open
// vocabulary of dotted names: readers treat it as text.
struct Operation {
  std::string id;
  Timestamp at;
  Actor actor = Actor::user;
  std::string action;
  std::optional<std::string> accountId;
  std::optional<std::string> postId;
  std::optional<ConnectionMethod> method;
  std::optional<OutcomeClass> outcome;
  std::string detail;
  LW_RECORD(Operation, id, at, actor, action, accountId, postId, method, outcome, detail);
};

// The state of an approval request; approved and rejected are final.
LW_ENUM(ApprovalDecision, pending, approved, rejected);

// A request for the user's approval of one revision of a post.
struct Approval {
  std::string id;
  std::string postId;
  int64_t postRevision = 1;
  Actor requestedBy = Actor::agent;
  Timestamp requestedAt;
  ApprovalDecision decision = ApprovalDecision::pending;
  std::optional<Timestamp> decidedAt;
  std::optional<std::string> note;
  LW_RECORD(Approval, id, postId, postRevision, requestedBy, requestedAt, decision, decidedAt,
            note);
};

// The coding tables of the records and enumerations above are built once, in
// audit_coding.cpp.
LW_CODING_EXTERN(Operation, ApprovalDecision, Approval);

}  // namespace larkwell
