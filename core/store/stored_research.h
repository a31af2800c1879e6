#pragma once
// The research records kept as documents, each in its own table with the
// fields the list reads filter and order on copied into index columns. The
// marketing plan and the brand context are single key/value entries
// (KvKeys::plan, KvKeys::context), not rows.

#include "core/contract/research_accounts.h"
#include "core/contract/research_briefs.h"
#include "core/contract/research_hooks.h"
#include "core/contract/research_ideas.h"
#include "core/contract/research_runs.h"
#include "core/contract/research_swipes.h"
#include "core/store/stored_record.h"

namespace larkwell {

LW_STORED_RECORD(TrackedAccount, "tracked_accounts", network, createdAt);
LW_STORED_NOUN(TrackedAccount, "Tracked account");
LW_STORED_RECORD(SwipeItem, "swipes", network, trackedAccountId, outlierScore, capturedAt);
LW_STORED_NOUN(SwipeItem, "Swipe item");
LW_STORED_RECORD(Hook, "hooks", category, createdAt);
LW_STORED_NOUN(Hook, "Hook");
LW_STORED_RECORD(Brief, "briefs", createdAt);
LW_STORED_NOUN(Brief, "Brief");
LW_STORED_RECORD(Idea, "ideas", status, briefId, createdAt);
LW_STORED_NOUN(Idea, "Idea");
LW_STORED_RECORD(Run, "runs", status, startedAt);
LW_STORED_NOUN(Run, "Run");

}  // namespace larkwell
