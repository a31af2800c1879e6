// What every post change shares: reading one post, turning requested targets
// into PostTargets with their planned route, and checking media identifiers.

#include <set>

#include <fmt/format.h>

#include "core/foundation/ids.h"
#include "core/foundation/unicode.h"
#include "core/rules/planner.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {

namespace {
// The refusal messages below spell out these two numbers, so a new limit means a new text as well.
constexpr size_t kMaxComments = 25;
constexpr size_t kMaxMedia = 10;
}  // namespace

Post CoreService::postsGet(const PostsGetParams& params) {
  return boundary([&] {
    return db_.read([&](const ReadTx& tx) { return Docs::require<Post>(tx, params.postId); });
  });
}

// Goes by the id alone: a post in any status is returned, not just a draft.
Post CoreService::draftsGet(const DraftsGetParams& params) {
  return postsGet({params.postId});
}

std::vector<PostTarget> PostsArea::buildTargets(const ReadTx& tx,
                                                const std::vector<TargetInput>& inputs) {
  std::set<std::string> seen;
  std::vector<PostTarget> out;
  for (const TargetInput& input : inputs) {
    // With accounts A, B, A the third insert fails and the whole request is refused, so no partial
    // list comes back.
    if (!seen.insert(input.accountId).second)
      throw CoreError(RpcErrorCode::invalidParams,
                      fmt::format("Account {} is listed twice.", Unicode::clip(input.accountId)));
    const auto account = Docs::require<Account>(tx, input.accountId);

    std::vector<std::string> comments;
    // Blank comments go before the count, so 27 entries with 3 blank ones pass as 24.
    for (const std::string& comment : input.comments.value_or(std::vector<std::string>{}))
      if (!Unicode::isBlank(comment)) comments.push_back(comment);
    if (comments.size() > kMaxComments)
      throw CoreError(RpcErrorCode::invalidParams,
                      "At most 25 replies or first comments per account.");

    if (input.options && input.options->coverMediaId &&
        !Docs::fetch<MediaItem>(tx, *input.options->coverMediaId))
      throw CoreError::notFound("Media item", *input.options->coverMediaId);

    // The local variable hides the method's name from its own initializer on, hence this->.
    // Without an engine the planner gets an empty adapter list, so a target is still planned.
    const auto engine = this->engine();
    const TargetPlan plan =
        Planner::plan(account.network, engine ? engine->adapters() : std::vector<AdapterInfo>{},
                      developerAppEnabled(account));

    PostTarget target;
    target.id = Ids::make("tgt");
    target.accountId = account.id;
    target.network = account.network;
    target.textOverride = input.textOverride;
    if (!comments.empty()) target.comments = std::move(comments);
    // Options equal to the defaults are stored as none, the same as when the input has none.
    if (input.options && !(*input.options == TargetOptions{})) target.options = input.options;
    // Targets start as pending; queueing them is left to the callers.
    target.status = TargetStatus::pending;
    target.scheduleMode = plan.scheduleMode;
    target.plannedMethod = plan.method;
    out.push_back(std::move(target));
  }
  return out;
}

// Only the throw matters, the loaded items are dropped. A repeated id is not refused, but counts
// each time towards the limit.
void PostsArea::validateMedia(const ReadTx& tx, const std::vector<std::string>& ids) {
  if (ids.size() > kMaxMedia)
    throw CoreError(RpcErrorCode::invalidParams, "At most 10 media items.");
  for (const std::string& id : ids) Docs::require<MediaItem>(tx, id);
}

}  // namespace larkwell
