#pragma once
// The post and its per-account targets: the central record of the system. A
// post is stored whole, targets inside it, in the table "posts"; the same JSON
// goes to the application, to agents and into the store.

#include <optional>
#include <string>
#include <vector>

#include "core/contract/engine_protocol_outcome.h"
#include "core/contract/enums.h"
#include "core/contract/network.h"
#include "core/contract/rate.h"
#include "core/contract/target_options.h"
#include "core/foundation/boxed.h"
#include "core/foundation/json.h"

namespace larkwell {

// Where a post stands as a whole. The wire strings are also the values of the
// store's `status` index column and appear literally in its queries.
LW_ENUM(PostStatus, draft, needsApproval, scheduled, publishing, published, failed, rejected);

// Where one target's delivery stands.
LW_ENUM(TargetStatus, pending, queued, scheduledNative, publishing, published, rateLimited,
        needsYou, failed, removed);

// Who holds a target until its time: the application, or the network's own
// scheduler.
LW_ENUM(ScheduleMode, appHeld, native);

// The latest failure recorded on a target.
struct OutcomeError {
  OutcomeClass outcome = OutcomeClass::ok;
  std::string message;
  std::optional<ConnectionMethod> method;
  Timestamp at;
  LW_RECORD(OutcomeError, outcome, message, method, at);
};

// One try of one connection method within an engine operation, as the engine
// reports it. Turned into an audit entry, never kept on the target.
struct Attempt {
  ConnectionMethod method = ConnectionMethod::inPage;
  OutcomeClass outcome = OutcomeClass::ok;
  std::string message;
  Timestamp at;
  LW_RECORD(Attempt, method, outcome, message, at);
};

// Engagement counts a network shows for one post. An absent count was not shown
// or could not be read; it is not zero.
struct PostMetrics {
  std::optional<int64_t> views;
  std::optional<int64_t> likes;
  std::optional<int64_t> replies;
  std::optional<int64_t> reposts;
  std::optional<int64_t> saves;
  LW_RECORD(PostMetrics, views, likes, replies, reposts, saves);
  LW_FIELD_NOTES(
      LW_NOTE(views, "How many times the post was seen; absent when the network does not show it."),
      LW_NOTE(likes, "How many likes or reactions the post has; absent when not shown."),
      LW_NOTE(replies, "How many replies or comments the post has; absent when not shown."),
      LW_NOTE(reposts, "How many times the post was reposted or shared; absent when not shown."),
      LW_NOTE(saves, "How many times the post was saved or bookmarked; absent when not shown."));
};

// One post's delivery to one account; stored inside its post. The large,
// mostly absent parts are boxed: the application holds every post's targets.
struct PostTarget {
  std::string id;
  std::string accountId;
  Network network = Network::x;
  Boxed<std::string> textOverride;
  Boxed<std::vector<std::string>> comments;
  Boxed<TargetOptions> options;
  TargetStatus status = TargetStatus::pending;
  ScheduleMode scheduleMode = ScheduleMode::appHeld;
  std::optional<ConnectionMethod> plannedMethod;
  std::optional<ConnectionMethod> usedMethod;
  Boxed<std::string> remoteId;
  Boxed<std::string> remoteUrl;
  int64_t attempts = 0;
  std::optional<Timestamp> retryAt;
  Boxed<OutcomeError> lastError;
  Boxed<std::string> holdDetail;
  std::optional<Timestamp> publishedAt;
  std::optional<Timestamp> removedAt;
  Boxed<std::string> warning;
  Boxed<std::vector<std::string>> mediaChanges;
  Boxed<TargetRateCheck> rateCheck;
  Boxed<PostMetrics> metrics;
  std::optional<Timestamp> metricsReadAt;
  LW_RECORD(PostTarget, id, accountId, network, textOverride, comments, options, status,
            scheduleMode, plannedMethod, usedMethod, remoteId, remoteUrl, attempts, retryAt,
            lastError, holdDetail, publishedAt, removedAt, warning, mediaChanges, rateCheck,
            metrics, metricsReadAt);
};

// A text with its media and time, meant for one or more of the user's accounts.
struct Post {
  std::string id;
  std::string text;
  std::vector<std::string> mediaIds;
  PostStatus status = PostStatus::draft;
  std::optional<Timestamp> scheduledAt;
  Actor createdBy = Actor::user;
  std::vector<PostTarget> targets;
  Boxed<std::string> sourceSwipeId;
  Boxed<std::string> hookId;
  Boxed<std::string> ideaId;
  Boxed<std::string> note;
  int64_t revision = 1;
  Timestamp createdAt;
  Timestamp updatedAt;
  std::optional<Timestamp> approvedAt;
  LW_RECORD(Post, id, text, mediaIds, status, scheduledAt, createdBy, targets, sourceSwipeId,
            hookId, ideaId, note, revision, createdAt, updatedAt, approvedAt);
};

// The coding tables of the records and enumerations above are built once, in
// post_coding.cpp.
LW_CODING_EXTERN(PostStatus, TargetStatus, ScheduleMode, OutcomeError, Attempt, PostMetrics,
                 PostTarget, Post);

}  // namespace larkwell
