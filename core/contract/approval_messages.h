#pragma once
// Parameters and results of the approval queue and its decisions.

#include <optional>
#include <string>
#include <vector>

#include "core/contract/audit.h"
#include "core/contract/post.h"
#include "core/foundation/json.h"

namespace larkwell {

// "approvals.listPending": no fields, accepts any JSON value.
struct ApprovalsListPendingParams {
  LW_EMPTY_RECORD(ApprovalsListPendingParams);
};

// Pending approvals, oldest request first.
struct ApprovalsListPendingResult {
  std::vector<Approval> items;
  LW_RECORD(ApprovalsListPendingResult, items);
};

// "approvals.approve". allowRateRisk is honoured only when the caller is the
// user.
struct ApprovalsApproveParams {
  std::vector<std::string> postIds;
  std::optional<bool> shiftIfLimited;
  std::optional<bool> allowRateRisk;
  LW_RECORD(ApprovalsApproveParams, postIds, shiftIfLimited, allowRateRisk);
};

// The approved posts as stored, in the order of postIds.
struct ApprovalsApproveResult {
  std::vector<Post> items;
  LW_RECORD(ApprovalsApproveResult, items);
};

// "approvals.reject".
struct ApprovalsRejectParams {
  std::vector<std::string> postIds;
  std::optional<std::string> note;
  LW_RECORD(ApprovalsRejectParams, postIds, note);
};

struct ApprovalsRejectResult {
  std::vector<Post> items;
  LW_RECORD(ApprovalsRejectResult, items);
};

// The coding tables of the records and enumerations above are built once, in
// audit_coding.cpp.
LW_CODING_EXTERN(ApprovalsListPendingParams, ApprovalsListPendingResult, ApprovalsApproveParams,
                 ApprovalsApproveResult, ApprovalsRejectParams, ApprovalsRejectResult);

}  // namespace larkwell
