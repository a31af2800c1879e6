#pragma once
// Rate caps, recorded network calls and rate verdicts.

#include <optional>
#include <string>
#include <vector>

#include "core/contract/enums.h"
#include "core/contract/target_options.h"
#include "core/foundation/json.h"

namespace larkwell {

// An account's own rate caps.
struct RateCaps {
  int64_t postsPerDay = 0;
  int64_t readsPerHour = 0;
  int64_t minSecondsBetweenWrites = 0;
  LW_RECORD(RateCaps, postsPerDay, readsPerHour, minSecondsBetweenWrites);
};

LW_ENUM(RateEventKind, read, write);

// One call the engine made on a network through an account.
struct RateEvent {
  RateEventKind kind = RateEventKind::read;
  Timestamp at;
  LW_RECORD(RateEvent, kind, at);
};

// How near a limit is; ordered ok < warn < blocked.
LW_ENUM(RateCheckLevel, ok, warn, blocked);

LW_ENUM(RateLimitKind, block, dailyCap, minGap, networkQuota, appUsage);

LW_ENUM(RateLimitScope, account, app, network);

// One line of a verdict.
struct RateLimitEntry {
  RateLimitKind kind = RateLimitKind::block;
  RateLimitScope scope = RateLimitScope::account;
  RateCheckLevel level = RateCheckLevel::ok;
  std::string label;
  std::optional<double> used;
  std::optional<double> limit;
  std::optional<double> windowHours;
  std::optional<Timestamp> until;
  std::string message;
  LW_RECORD(RateLimitEntry, kind, scope, level, label, used, limit, windowHours, until, message);
};

// The verdict for one target at one time.
struct TargetRateCheck {
  RateCheckLevel level = RateCheckLevel::ok;
  Timestamp at;
  std::vector<RateLimitEntry> limits;
  std::optional<std::string> message;
  std::optional<Timestamp> suggestedTime;
  std::optional<std::vector<std::string>> otherApps;
  Timestamp checkedAt;
  LW_RECORD(TargetRateCheck, level, at, limits, message, suggestedTime, otherApps, checkedAt);
};

// The verdict for one target of a post, with the account it concerns.
struct PostRateCheckItem {
  std::optional<std::string> targetId;
  std::string accountId;
  Network network = Network::x;
  std::string handle;
  TargetRateCheck check;
  LW_RECORD(PostRateCheckItem, targetId, accountId, network, handle, check);
};

// The verdict for a whole post at one time.
struct PostRateCheck {
  RateCheckLevel level = RateCheckLevel::ok;
  Timestamp at;
  std::optional<Timestamp> suggestedTime;
  std::optional<std::string> message;
  std::vector<PostRateCheckItem> items;
  LW_RECORD(PostRateCheck, level, at, suggestedTime, message, items);
};

// Parameters of "posts.checkLimits": the rate preflight of a stored post, or of
// one not stored yet, without storing anything. At least one of postId and
// targets must be given; the service refuses a call with neither.
struct PostsCheckLimitsParams {
  std::optional<std::string> postId;
  std::optional<std::vector<TargetInput>> targets;
  std::optional<std::vector<std::string>> mediaIds;
  std::optional<Timestamp> scheduledAt;
  std::optional<Timestamp> at;
  LW_RECORD(PostsCheckLimitsParams, postId, targets, mediaIds, scheduledAt, at);
  LW_FIELD_NOTES(
      LW_NOTE(postId,
              "A stored post to check, from drafts_list or posts_list; or give targets instead."),
      LW_NOTE(targets, "The accounts of a post not stored yet, as drafts_create takes them."),
      LW_NOTE(mediaIds,
              "Ids of media library items (media_list or media_import), in order; at most 10."),
      LW_NOTE(scheduledAt,
              "The planned publishing time of the post, in UTC with \"Z\", like "
              "\"2026-11-24T09:30:00.000Z\"."),
      LW_NOTE(at,
              "The time to check at instead of the post's own, in UTC with \"Z\", like "
              "\"2026-11-24T09:30:00.000Z\"."));
};

// Parameters of "schedule.proposeTime": a new time for a stored post, under the
// revision check and rate preflight of any edit.
struct ScheduleProposeTimeParams {
  std::string postId;
  int64_t revision = 0;
  Timestamp at;
  std::optional<bool> shiftIfLimited;
  LW_RECORD(ScheduleProposeTimeParams, postId, revision, at, shiftIfLimited);
  LW_FIELD_NOTES(
      LW_NOTE(postId, "The post's id, from drafts_list, posts_list or the call that created it."),
      LW_NOTE(revision,
              "The post's revision as you last read it; a change under an older one is refused, so "
              "read the post again and retry."),
      LW_NOTE(at,
              "The proposed publishing time, in UTC with \"Z\", like \"2026-11-24T09:30:00.000Z\"; "
              "it must be in the future."),
      LW_NOTE(shiftIfLimited,
              "true moves the time to the next one the accounts' rate limits allow instead of "
              "refusing the call."));
};

// The coding tables of the records and enumerations above are built once, in
// rate_coding.cpp.
LW_CODING_EXTERN(RateCaps, RateEventKind, RateEvent, RateCheckLevel, RateLimitKind, RateLimitScope,
                 RateLimitEntry, TargetRateCheck, PostRateCheckItem, PostRateCheck,
                 PostsCheckLimitsParams, ScheduleProposeTimeParams);

}  // namespace larkwell
