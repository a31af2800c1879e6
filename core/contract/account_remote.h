#pragma once
// Posts and profiles as the engine read them from a network, and what the core
// derives from read posts: a tracked account's baseline and posting rate.

#include <optional>
#include <string>
#include <vector>

#include "core/contract/enums.h"
#include "core/contract/post.h"
#include "core/foundation/json.h"

namespace larkwell {

// One post as the engine read it.
struct RemotePost {
  std::string remoteId;  // matched against the remoteId of the account's targets
  std::optional<std::string> url;
  std::string text;  // may be empty
  std::optional<Timestamp> postedAt;
  std::optional<Timestamp> scheduledFor;  // still waiting in the network's scheduler
  std::optional<PostMetrics> metrics;
  std::optional<PostFormat> format;
  std::optional<bool> pinned;
  std::optional<bool> repost;
  LW_RECORD(RemotePost, remoteId, url, text, postedAt, scheduledFor, metrics, format, pinned,
            repost);
};

// A profile as the engine read it.
struct RemoteProfile {
  std::string handle;
  std::optional<std::string> displayName;
  std::optional<std::string> url;
  std::optional<int64_t> followers;
  std::optional<int64_t> following;
  std::optional<int64_t> postsCount;
  LW_RECORD(RemoteProfile, handle, displayName, url, followers, following, postsCount);
};

namespace RemoteReads {

// Whether a read post counts towards a baseline or posting rate: pinned posts
// and reposts never do.
bool counts(const RemotePost& post);

// The median of the counted posts' contributions: views when `viewsMetric` and
// the post has views, otherwise likes when it has them, otherwise nothing. The
// mean of the two middle values for an even count. Absent when nothing
// contributed or the median is not above 0.
std::optional<double> baseline(const std::vector<RemotePost>& posts, bool viewsMetric);

// Posts per week from the counted posts' publication times: (count - 1) divided
// by the days between the first and the last (at least one), times 7, rounded
// half away from zero to one decimal. Absent with fewer than two dated posts.
std::optional<double> postsPerWeek(const std::vector<RemotePost>& posts);

}  // namespace RemoteReads

// The coding tables of the records and enumerations above are built once, in
// account_coding.cpp.
LW_CODING_EXTERN(RemotePost, RemoteProfile);

}  // namespace larkwell
