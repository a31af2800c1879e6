#pragma once
// Parameters and results of the post and draft methods of the core interface,
// and the status filter of "posts.list". In the update and edit messages an
// absent optional field leaves the stored value unchanged.

#include <optional>
#include <string>
#include <vector>

#include "core/contract/post.h"
#include "core/contract/target_options.h"
#include "core/foundation/json.h"

namespace larkwell {

// "drafts.create".
struct DraftsCreateParams {
  std::string text;
  std::vector<TargetInput> targets;
  std::optional<std::vector<std::string>> mediaIds;
  std::optional<Timestamp> scheduledAt;
  std::optional<std::string> sourceSwipeId;
  std::optional<std::string> hookId;
  std::optional<std::string> ideaId;
  std::optional<std::string> note;
  std::optional<bool> shiftIfLimited;
  // Carried; no operation reads it.
  std::optional<bool> allowDuplicate;
  LW_RECORD(DraftsCreateParams, text, targets, mediaIds, scheduledAt, sourceSwipeId, hookId, ideaId,
            note, shiftIfLimited, allowDuplicate);
  LW_FIELD_NOTES(
      LW_NOTE(text, "The post's text as published; not empty."),
      LW_NOTE(targets,
              "The accounts to publish on, 1 to 10, each with its own optional text, replies and "
              "options."),
      LW_NOTE(mediaIds,
              "Ids of media library items (media_list or media_import), in order; at most 10."),
      LW_NOTE(scheduledAt,
              "When to publish, in UTC with \"Z\", like \"2026-11-24T09:30:00.000Z\"."),
      LW_NOTE(sourceSwipeId, "The swipe item the post draws on, from research_swipes_list."),
      LW_NOTE(hookId, "The saved hook the post opens with, from research_hooks_list."),
      LW_NOTE(ideaId,
              "The idea the post carries out, from research_ideas_list; the idea becomes drafted."),
      LW_NOTE(note, "A note to the user, shown with the approval request."),
      LW_NOTE(shiftIfLimited,
              "true moves the time to the next one the accounts' rate limits allow instead of "
              "refusing the call."),
      LW_NOTE(allowDuplicate, "Accepted for compatibility; it changes nothing."));
};

// "drafts.update".
struct DraftsUpdateParams {
  std::string postId;
  int64_t revision = 0;
  std::optional<std::string> text;
  std::optional<std::vector<TargetInput>> targets;
  std::optional<std::vector<std::string>> mediaIds;
  std::optional<std::string> note;
  std::optional<bool> shiftIfLimited;
  LW_RECORD(DraftsUpdateParams, postId, revision, text, targets, mediaIds, note, shiftIfLimited);
  LW_FIELD_NOTES(
      LW_NOTE(postId, "The post's id, from drafts_list, posts_list or the call that created it."),
      LW_NOTE(revision,
              "The post's revision as you last read it; a change under an older one is refused, so "
              "read the post again and retry."),
      LW_NOTE(text, "The new text; absent keeps it."),
      LW_NOTE(targets,
              "The new accounts with their texts and options, 1 to 10; absent keeps them."),
      LW_NOTE(mediaIds,
              "Ids of media library items (media_list or media_import), in order; at most 10. "
              "Absent keeps them."),
      LW_NOTE(note, "A note to the user, shown with the approval request."),
      LW_NOTE(shiftIfLimited,
              "true moves the time to the next one the accounts' rate limits allow instead of "
              "refusing the call."));
};

// "drafts.get"; the same operation as "posts.get".
struct DraftsGetParams {
  std::string postId;
  LW_RECORD(DraftsGetParams, postId);
  LW_FIELD_NOTES(
      LW_NOTE(postId, "The post's id, from drafts_list, posts_list or the call that created it."));
};

// "drafts.list": no fields, accepts any JSON value.
struct DraftsListParams {
  LW_EMPTY_RECORD(DraftsListParams);
};

struct DraftsListResult {
  std::vector<Post> items;
  LW_RECORD(DraftsListResult, items);
};

// "posts.create": DraftsCreateParams with allowRateRisk and without note.
struct PostsCreateParams {
  std::string text;
  std::vector<TargetInput> targets;
  std::optional<std::vector<std::string>> mediaIds;
  std::optional<Timestamp> scheduledAt;
  std::optional<std::string> sourceSwipeId;
  std::optional<std::string> hookId;
  std::optional<std::string> ideaId;
  std::optional<bool> shiftIfLimited;
  // Honoured only when the caller is the user.
  std::optional<bool> allowRateRisk;
  std::optional<bool> allowDuplicate;
  LW_RECORD(PostsCreateParams, text, targets, mediaIds, scheduledAt, sourceSwipeId, hookId, ideaId,
            shiftIfLimited, allowRateRisk, allowDuplicate);
};

// "posts.edit".
struct PostsEditParams {
  std::string postId;
  int64_t revision = 0;
  std::optional<std::string> text;
  std::optional<std::vector<TargetInput>> targets;
  std::optional<std::vector<std::string>> mediaIds;
  std::optional<bool> shiftIfLimited;
  std::optional<bool> allowRateRisk;
  LW_RECORD(PostsEditParams, postId, revision, text, targets, mediaIds, shiftIfLimited,
            allowRateRisk);
};

// The status filter of "posts.list" and of the application's schedule. A
// rejected post is selected only by all.
LW_ENUM(PostFilter, all, needsApproval, scheduled, draft, published, failed);

// "posts.list". limit: absent 500, clamped to 1 through 500 by the service.
struct PostsListParams {
  std::optional<PostFilter> filter;
  std::optional<Timestamp> from;
  std::optional<Timestamp> to;
  std::optional<int64_t> limit;
  LW_RECORD(PostsListParams, filter, from, to, limit);
  LW_FIELD_NOTES(
      LW_NOTE(filter,
              "Which posts: all, needs_approval, scheduled, draft, published or failed; a rejected "
              "post shows only under all."),
      LW_NOTE(
          from,
          "Only posts from this time on, in UTC with \"Z\", like \"2026-11-24T09:30:00.000Z\"."),
      LW_NOTE(to,
              "Only posts before this time, in UTC with \"Z\", like \"2026-11-24T09:30:00.000Z\"."),
      LW_NOTE(limit, "How many posts: 1 to 500, 500 when absent."));
};

struct PostsListResult {
  std::vector<Post> items;
  LW_RECORD(PostsListResult, items);
};

// "posts.get".
struct PostsGetParams {
  std::string postId;
  LW_RECORD(PostsGetParams, postId);
  LW_FIELD_NOTES(
      LW_NOTE(postId, "The post's id, from drafts_list, posts_list or the call that created it."));
};

// "posts.delete": all listed posts or none.
struct PostsDeleteParams {
  std::vector<std::string> postIds;
  LW_RECORD(PostsDeleteParams, postIds);
};

struct PostsDeleteResult {
  bool ok = true;
  LW_RECORD(PostsDeleteResult, ok);
};

// "posts.deleteRemote": absent targetIds means every published or natively
// scheduled target that has a network identifier.
struct PostsDeleteRemoteParams {
  std::string postId;
  std::optional<std::vector<std::string>> targetIds;
  LW_RECORD(PostsDeleteRemoteParams, postId, targetIds);
};

// "posts.reschedule": no revision, so a move never conflicts.
struct PostsRescheduleParams {
  std::string postId;
  Timestamp at;
  std::optional<bool> shiftIfLimited;
  std::optional<bool> allowRateRisk;
  LW_RECORD(PostsRescheduleParams, postId, at, shiftIfLimited, allowRateRisk);
};

// "posts.retry".
struct PostsRetryParams {
  std::string postId;
  LW_RECORD(PostsRetryParams, postId);
};

// The coding tables of the records and enumerations above are built once, in
// post_coding.cpp.
LW_CODING_EXTERN(DraftsCreateParams, DraftsUpdateParams, DraftsGetParams, DraftsListParams,
                 DraftsListResult, PostsCreateParams, PostsEditParams, PostFilter, PostsListParams,
                 PostsListResult, PostsGetParams, PostsDeleteParams, PostsDeleteResult,
                 PostsDeleteRemoteParams, PostsRescheduleParams, PostsRetryParams);

}  // namespace larkwell
