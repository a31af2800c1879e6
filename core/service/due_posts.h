#pragma once
// DuePostsCache: when each waiting post (status "scheduled", "publishing" or
// "failed") can first have a due target, kept between scheduler ticks, so that a
// tick that finds nothing due reads no post at all, however many are planned
// for later.
//
// Every use compares the posts table's change number (ReadTx::tableVersion) with
// the one the cache was read under, and reads every waiting post again when they
// differ, as RateHistoryCache does. A post's due time depends on the post alone,
// not on the time of the call, so while the table stays the same a call only
// compares times. What a due target also depends on (the account's status, the
// exact mode) is left to the caller, which reads the candidates themselves.
//
// Used inside the caller's transaction only; the store runs one at a time, and
// the cache's own state sits in a Locked box that is held only to swap a
// snapshot pointer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/post.h"
#include "core/foundation/locked.h"
#include "core/foundation/timestamp.h"
#include "core/store/transaction.h"

namespace larkwell {

// The earliest time at which one of the post's waiting targets ("queued", or
// "rate_limited" with a retry time) can be due: the earliest representable time
// for one that may go at once (the post has no time, or the network's own
// scheduler takes it ahead of time), else the post's time, and not before a
// rate-limited target's retry time. None when no target waits.
std::optional<Timestamp> earliestDue(const Post& post);

class DuePostsCache {
 public:
  // The ids of the waiting posts that may have a target due at `now`, in the
  // order of all waiting posts by scheduled time (those without a time first).
  // Throws when a query fails or a stored post does not decode.
  std::vector<std::string> candidates(const ReadTx& tx, Timestamp now);

 private:
  struct Entry {
    Timestamp dueFrom;
    size_t order;  // position among the waiting posts by scheduled time
    std::string postId;
  };
  struct Snapshot {
    uint64_t postsVersion = 0;
    std::vector<Entry> byDueTime;  // ascending dueFrom
  };

  Locked<std::shared_ptr<const Snapshot>> snapshot_;
};

}  // namespace larkwell
