#pragma once
// Parameters and result of "activity.list", the read of the audit log.

#include <optional>
#include <string>
#include <vector>

#include "core/contract/audit.h"
#include "core/foundation/json.h"

namespace larkwell {

// limit: absent 100, clamped to 1 through 500 by the service. postId: only that
// post's entries.
struct ActivityListParams {
  std::optional<int64_t> limit;
  std::optional<std::string> postId;
  LW_RECORD(ActivityListParams, limit, postId);
  LW_FIELD_NOTES(LW_NOTE(limit, "How many entries, newest first: 1 to 500, 100 when absent."),
                 LW_NOTE(postId, "Only the entries of this post."));
};

// Newest entry first.
struct ActivityListResult {
  std::vector<Operation> items;
  LW_RECORD(ActivityListResult, items);
};

// The coding tables of the records and enumerations above are built once, in
// audit_coding.cpp.
LW_CODING_EXTERN(ActivityListParams, ActivityListResult);

}  // namespace larkwell
