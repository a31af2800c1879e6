#pragma once
// The posts contract's records kept as documents, each in its own table with the
// fields the list reads filter and order on copied into index columns. Targets
// live inside their post and have no table of their own.

#include "core/contract/audit.h"
#include "core/contract/media.h"
#include "core/contract/post.h"
#include "core/store/stored_record.h"

namespace larkwell {

// The earliest time at which one of the post's waiting targets ("queued", or
// "rate_limited" with a retry time) can be due, in seconds since 1970: 0 for a
// target that may go at once (no post time, or the network's own scheduler
// takes it ahead of time), else the post's time, and not before a rate-limited
// target's retry time. Null when no target waits. The scheduler's periodic read
// filters on it, so its cost follows the targets that may be due rather than
// every post planned for later.
IndexValue postDueFrom(const Post& post);

template <>
struct StoredRecord<Post> {
  static constexpr std::string_view table = "posts";
  static constexpr auto columns = std::make_tuple(
      indexColumn("status", &Post::status), indexColumn("scheduledAt", &Post::scheduledAt),
      indexColumn("updatedAt", &Post::updatedAt), indexColumn("dueFrom", &postDueFrom));
};

LW_STORED_RECORD(Approval, "approvals", postId, decision, requestedAt);
LW_STORED_RECORD(Operation, "operations", at, postId, accountId);
LW_STORED_RECORD(MediaItem, "media", createdAt);
LW_STORED_NOUN(MediaItem, "Media item");
LW_STORED_NOUN(Post, "Post");

}  // namespace larkwell
