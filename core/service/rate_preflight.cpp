// The rate check of a post or a draft, the preflight every change that sets or
// keeps a post's time runs, and "posts.checkLimits".

#include <fmt/format.h>

#include "core/foundation/unicode.h"
#include "core/rules/network_catalog.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_posts.h"

namespace larkwell {

namespace {

constexpr const char* kShortHint =
    "An estimate: the post may hit a rate limit at its time. Pick a later time; "
    "posts.checkLimits shows every limit.";
constexpr const char* kShiftHint =
    "An estimate: the post may hit a rate limit at its time. Call again with shiftIfLimited: "
    "true to move it to the suggested time, or pick a later time; posts.checkLimits shows every "
    "limit.";

// Trims spaces and tabs (not line breaks) from both ends.
std::string trimNote(std::string note) {
  const auto first = note.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = note.find_last_not_of(" \t");
  return note.substr(first, last - first + 1);
}

}  // namespace

PostRateCheck RateArea::rateCheck(const ReadTx& tx, const std::optional<std::string>& postId,
                                  const std::vector<RateTargetLike>& targets,
                                  const std::vector<std::string>& mediaIds,
                                  std::optional<Timestamp> scheduledAt,
                                  std::optional<Timestamp> at) {
  const RateContext ctx = rateContext(tx, postId);

  MediaFacts media;
  for (const std::string& id : mediaIds) {
    const auto item = Docs::fetch<MediaItem>(tx, id);
    if (!item) continue;
    ++media.count;
    if (item->kind == MediaKind::video) media.video = true;
  }

  const std::optional<Timestamp> when = at ? at : scheduledAt;

  struct Pair {
    const RateTargetLike* target;
    const Account* account;
  };
  std::vector<Pair> pairs;
  for (const RateTargetLike& target : targets) {
    const auto it = std::find_if(ctx.accounts.begin(), ctx.accounts.end(),
                                 [&](const Account& a) { return a.id == target.accountId; });
    if (it != ctx.accounts.end()) pairs.push_back({&target, &*it});
  }

  std::vector<RateLimitRules::PostTarget> inputs;
  inputs.reserve(pairs.size());
  for (const Pair& pair : pairs) {
    RateLimitRules::PostTarget input =
        rateTarget(tx, *pair.account, pair.target->replies, media, when, ctx);
    input.label = fmt::format("{} @{}", NetworkCatalog::displayName(pair.account->network),
                              Unicode::clip(pair.account->handle));
    inputs.push_back(std::move(input));
  }
  const RateLimitRules::PostResult result = RateLimitRules::checkPost(inputs);

  PostRateCheck check;
  check.level = result.level;
  check.suggestedTime = result.suggestedTime;
  check.message = result.message;
  if (!result.checks.empty()) {
    check.at = result.checks.front().at;
  } else {
    const Timestamp now = clock_.now();
    check.at = std::max(when.value_or(now), now);
  }
  for (size_t i = 0; i < pairs.size() && i < result.checks.size(); ++i) {
    check.items.push_back(PostRateCheckItem{pairs[i].target->id, pairs[i].account->id,
                                            pairs[i].account->network, pairs[i].account->handle,
                                            result.checks[i]});
  }
  return check;
}

PostRateCheck RateArea::rateCheck(const ReadTx& tx, const Post& post) {
  std::vector<RateTargetLike> targets;
  targets.reserve(post.targets.size());
  for (const PostTarget& target : post.targets) {
    targets.push_back(
        RateTargetLike{target.id, target.accountId,
                       target.comments ? static_cast<int64_t>(target.comments->size()) : 0});
  }
  return rateCheck(tx, post.id, targets, post.mediaIds, post.scheduledAt, std::nullopt);
}

std::optional<std::string> RateArea::enforceRate(WriteTx& tx, Post& post, bool user, bool shift,
                                                 bool allowRisk) {
  PostRateCheck check = rateCheck(tx, post);
  std::optional<std::string> note;
  const std::string message = check.message.value_or("");
  switch (check.level) {
    case RateCheckLevel::ok:
      break;
    case RateCheckLevel::warn:
      note = trimNote("Rate preflight warning: " + message);
      break;
    case RateCheckLevel::blocked:
      if (shift && check.suggestedTime) {
        const std::string was =
            post.scheduledAt ? RateLimitRules::formatTime(*post.scheduledAt) : "now";
        post.scheduledAt = check.suggestedTime;
        note =
            trimNote(fmt::format("Moved to {} by the rate preflight (was {}): {}",
                                 RateLimitRules::formatTime(*check.suggestedTime), was, message));
        // The moved post is checked again and stamped with that verdict; it is
        // not judged a second time.
        check = rateCheck(tx, post);
      } else if (user && allowRisk) {
        note = trimNote("Kept despite the rate preflight (the user accepted the risk): " + message);
      } else {
        throw CoreError(RpcErrorCode::rateCapped,
                        RateLimitRules::refusalMessage(check.message, check.suggestedTime, user),
                        std::string(check.suggestedTime ? kShiftHint : kShortHint), check);
      }
      break;
  }
  for (PostTarget& target : post.targets) {
    const auto it = std::find_if(check.items.begin(), check.items.end(), [&](const auto& item) {
      return item.accountId == target.accountId;
    });
    if (it != check.items.end()) {
      target.rateCheck = it->check;
    } else {
      target.rateCheck.reset();
    }
  }
  return note;
}

PostRateCheck CoreService::postsCheckLimits(const PostsCheckLimitsParams& params, Actor) {
  return boundary([&] {
    std::optional<Post> post;
    if (params.postId) {
      post = postsGet(PostsGetParams{*params.postId});
    } else if (!params.targets) {
      throw CoreError(RpcErrorCode::invalidParams, "Name a post (postId) or the draft's targets.");
    }
    const PostRateCheck check = db_.read([&](const ReadTx& tx) {
      std::vector<RateTargetLike> targets;
      if (params.targets) {
        for (const PostTarget& built : buildTargets(tx, *params.targets)) {
          targets.push_back(
              RateTargetLike{std::nullopt, built.accountId,
                             built.comments ? static_cast<int64_t>(built.comments->size()) : 0});
        }
      } else {
        for (const PostTarget& target : post->targets) {
          targets.push_back(
              RateTargetLike{target.id, target.accountId,
                             target.comments ? static_cast<int64_t>(target.comments->size()) : 0});
        }
      }
      if (params.mediaIds) validateMedia(tx, *params.mediaIds);
      const std::vector<std::string> media =
          params.mediaIds ? *params.mediaIds : (post ? post->mediaIds : std::vector<std::string>{});
      const std::optional<Timestamp> scheduledAt =
          params.scheduledAt ? params.scheduledAt : (post ? post->scheduledAt : std::nullopt);
      return rateCheck(tx, post ? std::optional<std::string>(post->id) : std::nullopt, targets,
                       media, scheduledAt, params.at);
    });
    std::vector<std::string> accountIds;
    for (const auto& item : check.items) accountIds.push_back(item.accountId);
    refreshLimitsLazily(accountIds);
    return check;
  });
}

}  // namespace larkwell
