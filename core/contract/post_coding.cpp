// The coding tables of the post records, built once for the whole program.
#include "core/contract/post.h"
#include "core/contract/post_messages.h"

namespace larkwell {

LW_CODING_DEFINE(PostStatus, TargetStatus, ScheduleMode, OutcomeError, Attempt, PostMetrics,
                 PostTarget, Post, DraftsCreateParams, DraftsUpdateParams, DraftsGetParams,
                 DraftsListParams, DraftsListResult, PostsCreateParams, PostsEditParams, PostFilter,
                 PostsListParams, PostsListResult, PostsGetParams, PostsDeleteParams,
                 PostsDeleteResult, PostsDeleteRemoteParams, PostsRescheduleParams,
                 PostsRetryParams);

}  // namespace larkwell
