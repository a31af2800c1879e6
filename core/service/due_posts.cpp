#include "core/service/due_posts.h"

#include <algorithm>
#include <limits>

#include "core/store/docs.h"
#include "core/store/stored_posts.h"

namespace larkwell {

std::optional<Timestamp> earliestDue(const Post& post) {
  constexpr Timestamp kAtOnce{std::numeric_limits<int64_t>::min()};
  std::optional<Timestamp> earliest;
  for (const PostTarget& target : post.targets) {
    if (target.status != TargetStatus::queued && target.status != TargetStatus::rateLimited)
      continue;
    Timestamp from = target.scheduleMode == ScheduleMode::native || !post.scheduledAt
                         ? kAtOnce
                         : *post.scheduledAt;
    if (target.status == TargetStatus::rateLimited) {
      if (!target.retryAt) continue;  // waits for the user, never due by itself
      from = std::max(from, *target.retryAt);
    }
    earliest = earliest ? std::min(*earliest, from) : from;
  }
  return earliest;
}

std::vector<std::string> DuePostsCache::candidates(const ReadTx& tx, Timestamp now) {
  const uint64_t postsVersion = tx.tableVersion(StoredRecord<Post>::table);
  auto snapshot = snapshot_.current();
  if (!snapshot || snapshot->postsVersion != postsVersion) {
    auto next = std::make_shared<Snapshot>();
    next->postsVersion = postsVersion;
    // One post at a time, and a sort of row ids rather than of documents: a
    // large library's documents would spill the sort to a temporary file.
    size_t order = 0;
    Docs::forEachSorted<Post>(
        tx, {.where = "status IN ('scheduled', 'publishing', 'failed')", .orderBy = "scheduledAt"},
        [&](Post&& post) {
          if (const auto from = earliestDue(post))
            next->byDueTime.push_back({*from, order, std::move(post.id)});
          ++order;
        });
    std::sort(next->byDueTime.begin(), next->byDueTime.end(),
              [](const Entry& a, const Entry& b) { return a.dueFrom < b.dueFrom; });
    snapshot = next;
    snapshot_.withLock([&](auto& s) { s = std::move(next); });
  }

  const auto& entries = snapshot->byDueTime;
  const auto end = std::upper_bound(entries.begin(), entries.end(), now,
                                    [](Timestamp t, const Entry& e) { return t < e.dueFrom; });
  std::vector<const Entry*> due;
  for (auto it = entries.begin(); it != end; ++it) due.push_back(&*it);
  std::sort(due.begin(), due.end(),
            [](const Entry* a, const Entry* b) { return a->order < b->order; });
  std::vector<std::string> ids;
  ids.reserve(due.size());
  for (const Entry* e : due) ids.push_back(e->postId);
  return ids;
}

}  // namespace larkwell
