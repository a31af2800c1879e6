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

// The checks searched outside the write that this thread's change may take.
thread_local SearchedRateChecks* offeredChecks = nullptr;

// Runs of one change that may ask for a search before the preflight searches
// inside the write: a store that keeps changing under it still gets a verdict.
constexpr size_t kSearchRuns = 4;

// The same store data, read moments apart: equal but for the clock and the
// ids of targets made afresh by each run, and the kept loads equal in value.
bool sameInputs(const RateCheckInputs& searched, const RateCheckInputs& now) {
  if (searched.items.size() != now.items.size() || searched.targets.size() != now.targets.size())
    return false;
  for (size_t i = 0; i < now.items.size(); ++i) {
    PostRateCheckItem item = now.items[i];
    item.targetId = searched.items[i].targetId;
    if (!(item == searched.items[i])) return false;
  }
  const auto sameLoad = [](const auto& a, const auto& b) { return a == b || (a && b && *a == *b); };
  for (size_t i = 0; i < now.targets.size(); ++i) {
    const RateLimitRules::PostTarget& a = searched.targets[i];
    const RateLimitRules::PostTarget& b = now.targets[i];
    RateLimitRules::Input input = b.input;
    input.now = a.input.now;
    if (a.label != b.label || !(a.input == input) || !sameLoad(a.ownPlanned, b.ownPlanned) ||
        !sameLoad(a.appPlanned, b.appPlanned))
      return false;
  }
  return true;
}

// Whether a searched check judges as the write's own verdict does, post and
// targets alike; only the suggested times may differ.
bool sameVerdict(const PostRateCheck& searched, const PostRateCheck& verdict) {
  if (searched.level != verdict.level || searched.items.size() != verdict.items.size())
    return false;
  for (size_t i = 0; i < verdict.items.size(); ++i)
    if (searched.items[i].check.level != verdict.items[i].check.level) return false;
  return true;
}

// Leaves the write with the refusal, for searchingOutsideWrite to search its
// time; a caller outside it gets the error at once.
[[noreturn]] void refuse(RateRefusal refusal) {
  if (!offeredChecks) throw RateArea::refusalError(refusal);
  throw std::move(refusal);
}

}  // namespace

SearchedRateChecks::Scope::Scope(SearchedRateChecks& searched) : previous_(offeredChecks) {
  offeredChecks = &searched;
}

SearchedRateChecks::Scope::~Scope() {
  offeredChecks = previous_;
}

RateCheckInputs RateArea::rateInputs(const ReadTx& tx, const std::optional<std::string>& postId,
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

  RateCheckInputs gathered;
  const Timestamp now = clock_.now();
  gathered.at = std::max(when.value_or(now), now);
  for (const RateTargetLike& target : targets) {
    const auto it = std::find_if(ctx.accounts.begin(), ctx.accounts.end(),
                                 [&](const Account& a) { return a.id == target.accountId; });
    if (it == ctx.accounts.end()) continue;
    const Account& account = *it;
    RateLimitRules::PostTarget input = rateTarget(tx, account, target.replies, media, when, ctx);
    input.label = fmt::format("{} @{}", NetworkCatalog::displayName(account.network),
                              Unicode::clip(account.handle));
    gathered.targets.push_back(std::move(input));
    gathered.items.push_back(
        PostRateCheckItem{target.id, account.id, account.network, account.handle, {}});
  }
  return gathered;
}

RateCheckInputs RateArea::rateInputs(const ReadTx& tx, const Post& post) {
  std::vector<RateTargetLike> targets;
  targets.reserve(post.targets.size());
  for (const PostTarget& target : post.targets) {
    targets.push_back(
        RateTargetLike{target.id, target.accountId,
                       target.comments ? static_cast<int64_t>(target.comments->size()) : 0});
  }
  return rateInputs(tx, post.id, targets, post.mediaIds, post.scheduledAt, std::nullopt);
}

PostRateCheck RateArea::judge(const RateCheckInputs& gathered, RateLimitRules::Search search) {
  const RateLimitRules::PostResult result = RateLimitRules::checkPost(gathered.targets, search);

  PostRateCheck check;
  check.level = result.level;
  check.suggestedTime = result.suggestedTime;
  check.message = result.message;
  check.at = result.checks.empty() ? gathered.at : result.checks.front().at;
  for (size_t i = 0; i < gathered.items.size() && i < result.checks.size(); ++i) {
    PostRateCheckItem item = gathered.items[i];
    item.check = result.checks[i];
    check.items.push_back(std::move(item));
  }
  return check;
}

PostRateCheck RateArea::rateCheck(const ReadTx& tx, const std::optional<std::string>& postId,
                                  const std::vector<RateTargetLike>& targets,
                                  const std::vector<std::string>& mediaIds,
                                  std::optional<Timestamp> scheduledAt,
                                  std::optional<Timestamp> at) {
  return judge(rateInputs(tx, postId, targets, mediaIds, scheduledAt, at));
}

PostRateCheck RateArea::rateCheck(const ReadTx& tx, const Post& post) {
  return judge(rateInputs(tx, post));
}

CoreError RateArea::refusalError(const RateRefusal& refusal) {
  const PostRateCheck check = judge(refusal.gathered);
  return CoreError(RpcErrorCode::rateCapped,
                   RateLimitRules::refusalMessage(check.message, check.suggestedTime, refusal.user),
                   std::string(check.suggestedTime ? kShiftHint : kShortHint), check);
}

void RateArea::searchOutside(SearchedRateChecks& searched, RateSearchNeeded need) {
  PostRateCheck check = judge(need.gathered);
  searched.found.emplace_back(std::move(need.gathered), std::move(check));
}

PostRateCheck RateArea::checkInWrite(const RateCheckInputs& gathered, PostRateCheck verdict) {
  // Targets that all pass get no suggested time: the verdict is the check.
  if (std::all_of(verdict.items.begin(), verdict.items.end(),
                  [](const auto& item) { return RateLimitRules::passes(item.check.limits); }))
    return verdict;
  if (SearchedRateChecks* searched = offeredChecks) {
    for (const auto& [inputs, found] : searched->found) {
      // The clock is not among the compared inputs, so a window's edge may
      // have passed since the search: its levels must still be the write's.
      if (!sameInputs(inputs, gathered) || !sameVerdict(found, verdict)) continue;
      PostRateCheck check = found;
      for (size_t i = 0; i < check.items.size() && i < gathered.items.size(); ++i)
        check.items[i].targetId = gathered.items[i].targetId;
      return check;
    }
    if (searched->found.size() < kSearchRuns) throw RateSearchNeeded{gathered};
  }
  return judge(gathered);
}

std::optional<std::string> RateArea::enforceRate(WriteTx& tx, Post& post, bool user, bool shift,
                                                 bool allowRisk) {
  RateCheckInputs gathered = rateInputs(tx, post);
  // The verdict alone first: a refusal leaves the write without searching
  // for a time (refusalError does that after the rollback, on the same inputs).
  PostRateCheck check = judge(gathered, RateLimitRules::Search::none);
  std::optional<std::string> note;
  const std::string message = check.message.value_or("");
  const bool refused = check.level == RateCheckLevel::blocked && !(user && allowRisk);
  if (refused && !shift) refuse(RateRefusal{std::move(gathered), user});
  // The stamped checks carry the suggested times, and a move needs them.
  check = checkInWrite(gathered, std::move(check));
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
        const RateCheckInputs moved = rateInputs(tx, post);
        check = checkInWrite(moved, judge(moved, RateLimitRules::Search::none));
      } else if (user && allowRisk) {
        note = trimNote("Kept despite the rate preflight (the user accepted the risk): " + message);
      } else {
        refuse(RateRefusal{std::move(gathered), user});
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
    // The store is read in one transaction; the search runs after it.
    const RateCheckInputs gathered = db_.read([&](const ReadTx& tx) {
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
      return rate_.rateInputs(tx, post ? std::optional<std::string>(post->id) : std::nullopt,
                              targets, media, scheduledAt, params.at);
    });
    const PostRateCheck check = RateArea::judge(gathered);
    std::vector<std::string> accountIds;
    for (const auto& item : check.items) accountIds.push_back(item.accountId);
    refreshLimitsLazily(accountIds);
    return check;
  });
}

}  // namespace larkwell
