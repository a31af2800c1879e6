// The coding tables of the audit records, built once for the whole program.
#include "core/contract/activity_messages.h"
#include "core/contract/approval_messages.h"
#include "core/contract/audit.h"

namespace larkwell {

LW_CODING_DEFINE(Operation, ApprovalDecision, Approval, ActivityListParams, ActivityListResult,
                 ApprovalsListPendingParams, ApprovalsListPendingResult, ApprovalsApproveParams,
                 ApprovalsApproveResult, ApprovalsRejectParams, ApprovalsRejectResult);

}  // namespace larkwell
