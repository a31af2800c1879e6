#pragma once
// The posts contract's records kept as documents, each in its own table with the
// fields the list reads filter and order on copied into index columns. Targets
// live inside their post and have no table of their own.

#include "core/contract/audit.h"
#include "core/contract/media.h"
#include "core/contract/post.h"
#include "core/store/stored_record.h"

namespace larkwell {

LW_STORED_RECORD(Post, "posts", status, scheduledAt, updatedAt);
LW_STORED_RECORD(Approval, "approvals", postId, decision, requestedAt);
LW_STORED_RECORD(Operation, "operations", at, postId, accountId);
LW_STORED_RECORD(MediaItem, "media", createdAt);
LW_STORED_NOUN(MediaItem, "Media item");
LW_STORED_NOUN(Post, "Post");

}  // namespace larkwell
