/*
 * Finds the earliest second from which a queued or rate-limited target of a post is due, or null
 * when none is.
 */
#include "core/store/stored_posts.h"

#include <algorithm>

namespace larkwell {

IndexValue postDueFrom(const Post& post) {
  std::optional<double> earliest;
  const double postTime = post.scheduledAt ? post.scheduledAt->secondsSince1970() : 0.0;
  for (const PostTarget& target : post.targets) {
    if (target.status != TargetStatus::queued && target.status != TargetStatus::rateLimited)
      continue;
    double from = target.scheduleMode == ScheduleMode::native ? 0.0 : postTime;
    if (target.status == TargetStatus::rateLimited) {
      if (!target.retryAt) continue;  // waits for the user, never due by itself
      // The later time wins: post time 100 and retryAt 160 give 160.
      from = std::max(from, target.retryAt->secondsSince1970());
    }
    earliest = earliest ? std::min(*earliest, from) : from;
  }
  if (!earliest) return nullptr;
  return *earliest;
}

}  // namespace larkwell
