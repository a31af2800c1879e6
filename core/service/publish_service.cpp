// Publishing attempts: the targets that are due, and every change an attempt
// makes to posts, targets, accounts and the audit log as the scheduler starts
// it, holds it, gives it up or records the engine's answer; and the recovery
// of attempts that a stop of the app cut short.

#include <set>

#include <fmt/format.h>

#include "core/contract/analytics_catalog.h"
#include "core/rules/ladder_policy.h"
#include "core/rules/network_catalog.h"
#include "core/rules/tiktok_post_rules.h"
#include "core/service/core_service.h"
#include "core/service/due_posts.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {

PublishingArea::PublishingArea(ServiceShared& shared, CoreService& service)
    : ServiceArea(shared, service), duePosts_(std::make_unique<DuePostsCache>()) {}

// Defined where due_posts.h is included, because the unique_ptr needs the complete DuePostsCache
// type to delete it.
PublishingArea::~PublishingArea() = default;

namespace {

// The pointer leads into the post's own list, so a change made through it is saved along with the
// post. It is null when no target has the id.
PostTarget* findTarget(Post& post, const std::string& targetId) {
  for (PostTarget& target : post.targets)
    if (target.id == targetId) return &target;
  return nullptr;
}

// Takes back the attempt that beginPublish counted. The guard stops at zero, so two holds after
// one start give 1, 0, 0.
void undoAttempt(PostTarget& target) {
  if (target.attempts > 0) --target.attempts;
}

// A failed post is included, so a target of it that is queued can still be started.
bool waitingPost(PostStatus status) {
  return status == PostStatus::scheduled || status == PostStatus::publishing ||
         status == PostStatus::failed;
}

}  // namespace

// Only reads and claims nothing: a target stays in the list until beginPublish or another change
// moves its status. Results follow the order of the candidates and, within a post, the order of
// its targets.
std::vector<DueTarget> PublishingArea::dueTargets() {
  const Timestamp now = clock_.now();
  // Reading every waiting post (the first tick) happens with the store free
  // for others while the posts are decoded.
  duePosts_->refresh(db_.queue());
  return db_.read([&](const ReadTx& tx) {
    std::vector<DueTarget> due;
    // Only the waiting posts that may have a due target are read, so a tick's
    // cost follows the due work, not the posts planned for later; the others
    // would give nothing below.
    const std::vector<std::string> candidates = duePosts_->candidates(tx, now);
    // Leaves before the accounts are read, so a tick with no candidates costs little.
    if (candidates.empty()) return due;

    // Only accounts that need the user are left out. A target whose account was removed is not in
    // this set, so it still comes up as due and beginPublish then fails it.
    std::set<std::string> stopped;
    for (const Account& account : Docs::fetchAll<Account>(tx))
      if (account.status == AccountStatus::needsYou) stopped.insert(account.id);

    for (const std::string& postId : candidates) {
      const std::optional<Post> post = Docs::fetch<Post>(tx, postId);
      if (!post) continue;
      // A post without a time is due at once, and a time equal to now counts as come.
      const bool timeHasCome = !post->scheduledAt || !(now < *post->scheduledAt);
      for (const PostTarget& target : post->targets) {
        if (stopped.count(target.accountId)) continue;
        if (target.status != TargetStatus::queued && target.status != TargetStatus::rateLimited)
          continue;
        // With now at 12:00 and the post set for 13:00, an app-held target gets no mode and is
        // skipped, while a native one is handed to the network's scheduler already. From 13:00
        // both get "now".
        std::optional<PublishMode> mode;
        if (timeHasCome)
          mode = PublishMode::now;
        else if (target.scheduleMode == ScheduleMode::native)
          mode = PublishMode::nativeSchedule;
        if (!mode) continue;
        // A rate-limited target without a retry time is not due; with one, it is due from that
        // very moment on.
        if (target.status == TargetStatus::rateLimited &&
            (!target.retryAt || now < *target.retryAt))
          continue;
        due.push_back({post->id, target.id, target.accountId, *mode});
      }
    }
    return due;
  });
}

// Claims one target for an attempt and returns copies of what the attempt needs. An empty result
// means that there is nothing to publish: the post, target or account is gone, or the target is
// not waiting.
std::optional<PublishStart> PublishingArea::beginPublish(const std::string& postId,
                                                         const std::string& targetId) {
  return change([&](WriteTx& tx, AfterCommit& after) -> std::optional<PublishStart> {
    auto post = Docs::fetch<Post>(tx, postId);
    if (!post) return std::nullopt;
    PostTarget* target = findTarget(*post, targetId);
    if (!target) return std::nullopt;
    // Checked again inside the write because the state may have moved since dueTargets read it. It
    // also makes a second start of the same target return nothing, since the first one left it
    // "publishing".
    if ((target->status != TargetStatus::queued && target->status != TargetStatus::rateLimited) ||
        !waitingPost(post->status))
      return std::nullopt;

    auto account = Docs::fetch<Account>(tx, target->accountId);
    if (!account) {
      // The failure is saved although no attempt starts. Left queued, the target would be reported
      // as due again and again.
      target->status = TargetStatus::failed;
      target->lastError = OutcomeError{OutcomeClass::notImplemented, "The account was removed.",
                                       std::nullopt, clock_.now()};
      post->status = LadderPolicy::derivePostStatus(post->targets);
      Docs::save(tx, *post);
      return std::nullopt;
    }

    target->status = TargetStatus::publishing;
    // The reason for an earlier hold no longer applies once the attempt runs.
    target->holdDetail.reset();
    // Counted at the start, not at the end; holdTarget and abortPublish give it back when the
    // attempt does not go through.
    ++target->attempts;
    const PostTarget started = *target;
    // Must follow the change of the target, because the post's status is worked out from its
    // targets. The other changes in this class keep the same order.
    post->status = LadderPolicy::derivePostStatus(post->targets);
    post->updatedAt = clock_.now();
    Docs::save(tx, *post);
    logOperation(tx, Actor::scheduler, "publish.start",
                 fmt::format("Publishing to @{} on {}", account->handle,
                             NetworkCatalog::displayName(account->network)),
                 {.accountId = account->id, .postId = post->id, .method = started.plannedMethod});
    after.emit(CoreEventKind::postsChanged, {post->id});
    // The post and account are moved out here, so the log record and the event that use them have
    // to come first.
    return PublishStart{std::move(*post), started, std::move(*account)};
  });
}

// Does not ask for the target's present status, so it can also replace one hold with another. The
// retry time is overwritten as well, and passing none clears it.
void PublishingArea::holdTarget(const std::string& postId, const std::string& targetId,
                                TargetStatus status, const std::string& detail,
                                std::optional<Timestamp> retryAt,
                                std::optional<std::string> action) {
  change([&](WriteTx& tx, AfterCommit& after) {
    // Registered before the lookups, so the event goes out even when the post or target turns out
    // to be missing.
    after.emit(CoreEventKind::postsChanged, {postId});
    auto post = Docs::fetch<Post>(tx, postId);
    if (!post) return;
    PostTarget* target = findTarget(*post, targetId);
    if (!target) return;
    target->status = status;
    target->holdDetail = detail;
    target->retryAt = retryAt;
    undoAttempt(*target);
    const std::string accountId = target->accountId;
    post->status = LadderPolicy::derivePostStatus(post->targets);
    post->updatedAt = clock_.now();
    Docs::save(tx, *post);
    // Callers that name no action get the default record name.
    logOperation(tx, Actor::system, action.value_or("publish.held_online"), detail,
                 {.accountId = accountId, .postId = postId});
  });
}

// Returns a started target to the queue, where it can come due again. It acts only on a target
// that is still "publishing", so a result or hold recorded in the meantime is kept. The event is
// sent either way, and no log record is written.
void PublishingArea::abortPublish(const std::string& postId, const std::string& targetId) {
  change([&](WriteTx& tx, AfterCommit& after) {
    after.emit(CoreEventKind::postsChanged, {postId});
    auto post = Docs::fetch<Post>(tx, postId);
    if (!post) return;
    PostTarget* target = findTarget(*post, targetId);
    if (!target || target->status != TargetStatus::publishing) return;
    target->status = TargetStatus::queued;
    undoAttempt(*target);
    post->status = LadderPolicy::derivePostStatus(post->targets);
    Docs::save(tx, *post);
  });
}

namespace {

// Writes an attempt's result on its target: status, retry time, error and the
// method used; on success the remote ids, the time published and, through a
// developer app, one more post counted against the app's price. True when the
// account was saved.
bool applyResult(WriteTx& tx, PostTarget& target, const TargetResolution& resolution,
                 const EngineOperationResult& result, PublishMode mode, Timestamp now) {
  // Status, retry time and error are all replaced, so a retry time or error from an earlier
  // attempt disappears when the new resolution has none.
  target.status = resolution.targetStatus;
  target.retryAt = resolution.retryAt;
  target.lastError = resolution.error;
  // A result that names no method leaves the one recorded earlier.
  if (result.method) target.usedMethod = result.method;
  if (result.outcome != OutcomeClass::ok) return false;
  target.remoteId = result.remoteId;
  target.remoteUrl = result.remoteUrl;
  // A post accepted by the network's own scheduler gets its remote ids but no publishing time, as
  // it is not out yet.
  if (mode == PublishMode::now) target.publishedAt = now;
  if (result.method != ConnectionMethod::officialApi) return false;
  auto account = Docs::fetch<Account>(tx, target.accountId);
  if (!account) return false;
  if (account->api) ++account->api->postsMade;
  Docs::save(tx, *account);
  return true;
}

// The text of a finished attempt's audit record.
std::string finishDetail(const PostTarget& finished, const TargetResolution& resolution,
                         const EngineOperationResult& result) {
  // Judged on the target after applyResult has written to it. Both TikTok cases return early, so
  // they never get the note about reading the latest posts.
  if (LadderPolicy::sentToInbox(finished))
    return "Sent to the TikTok inbox: finish the post in the TikTok app. " + result.message;
  if (resolution.targetStatus == TargetStatus::published && LadderPolicy::tiktokDirect(finished))
    return "Posted to TikTok. " + TikTokPostRules::publishedNote(finished.options) + " " +
           result.message;
  std::string detail = LadderPolicy::label(resolution.targetStatus) + ": " + result.message;
  // An unset flag counts as not confirmed. A confirmed success reads "Published: <message>
  // (confirmed by reading the latest posts)".
  if (result.verifiedByRead.value_or(false)) detail += " (confirmed by reading the latest posts)";
  return detail;
}

// Whether a finished attempt is worth an analytics event: it succeeded, or
// some method was actually tried.
bool worthTracking(const EngineOperationResult& result) {
  // Success is enough even with no attempts listed. Otherwise one attempt that ended in something
  // other than notImplemented is needed, so a rate limit reported with an empty list gives false.
  if (result.outcome == OutcomeClass::ok) return true;
  for (const Attempt& attempt : result.attempts)
    if (attempt.outcome != OutcomeClass::notImplemented) return true;
  return false;
}

}  // namespace

// Closes an attempt. The result is recorded first; the rate counters and analytics come after it
// and swallow their own errors, so trouble there cannot undo or fail what was stored.
void PublishingArea::finishPublish(const std::string& postId, const std::string& targetId,
                                   const EngineOperationResult& result, PublishMode mode) {
  // The network's own scheduler cannot take the post: this computer keeps it
  // and publishes it at its time.
  if (mode == PublishMode::nativeSchedule && result.outcome == OutcomeClass::notImplemented) {
    // Returning here means that a refusal by the network's scheduler adds no attempt records, rate
    // events or analytics; only the "schedule.kept" record is written.
    keepOnThisComputer(postId, targetId, result);
    return;
  }
  recordFinish(postId, targetId, result, mode);
  if (result.rateEvents) recordAttemptRateEvents(postId, targetId, *result.rateEvents);
  if (worthTracking(result)) trackPublish(postId, targetId, result, mode);
}

// Puts the target back in the queue for this computer. Unlike a hold, the attempt stays counted.
void PublishingArea::keepOnThisComputer(const std::string& postId, const std::string& targetId,
                                        const EngineOperationResult& result) {
  change([&](WriteTx& tx, AfterCommit& after) {
    after.emit(CoreEventKind::postsChanged, {postId});
    auto post = Docs::fetch<Post>(tx, postId);
    if (!post) return;
    PostTarget* target = findTarget(*post, targetId);
    if (!target) return;
    target->status = TargetStatus::queued;
    // Without this switch the target would still be native and so due at once, and it would be
    // offered to the same scheduler again before its time.
    target->scheduleMode = ScheduleMode::appHeld;
    target->lastError.reset();
    target->retryAt.reset();
    const PostTarget kept = *target;
    post->status = LadderPolicy::derivePostStatus(post->targets);
    post->updatedAt = clock_.now();
    Docs::save(tx, *post);
    logOperation(tx, Actor::scheduler, "schedule.kept",
                 fmt::format("{}'s scheduler cannot take this post ({}); this computer "
                             "publishes it at its time.",
                             NetworkCatalog::displayName(kept.network), result.message),
                 {.accountId = kept.accountId,
                  .postId = postId,
                  .method = result.method,
                  .outcome = result.outcome});
  });
}

void PublishingArea::recordFinish(const std::string& postId, const std::string& targetId,
                                  const EngineOperationResult& result, PublishMode mode) {
  // One timestamp serves the resolution, the target, the post and the account, so they agree about
  // when the attempt ended.
  const Timestamp now = clock_.now();
  const TargetResolution resolution = LadderPolicy::resolve(result, mode, now);
  // Target, post, log records and account status are written in one transaction, so no reader
  // finds the result without its records.
  change([&](WriteTx& tx, AfterCommit& after) {
    after.emit(CoreEventKind::postsChanged, {postId});
    auto post = Docs::fetch<Post>(tx, postId);
    if (!post) return;
    PostTarget* target = findTarget(*post, targetId);
    if (!target) return;

    // Has to come before the copy and the post's status below, since both are taken from the
    // updated target.
    bool accountChanged = applyResult(tx, *target, resolution, result, mode, now);
    const PostTarget finished = *target;
    post->status = LadderPolicy::derivePostStatus(post->targets);
    post->updatedAt = now;
    Docs::save(tx, *post);

    // Each method tried gets its own record, in the order given, ahead of the one that closes the
    // attempt.
    for (const Attempt& attempt : result.attempts)
      logOperation(tx, Actor::engine, "publish.attempt", attempt.message,
                   {.accountId = finished.accountId,
                    .postId = postId,
                    .method = attempt.method,
                    .outcome = attempt.outcome});
    logOperation(tx, Actor::scheduler,
                 mode == PublishMode::now ? "publish.finish" : "schedule.push",
                 finishDetail(finished, resolution, result),
                 {.accountId = finished.accountId,
                  .postId = postId,
                  .method = result.method,
                  .outcome = result.outcome});

    // applyAccountStatus reads the account again in the same transaction, so a post count that
    // applyResult has just saved is carried along and not overwritten.
    if (resolution.accountStatus &&
        applyAccountStatus(tx, finished.accountId, resolution, result, now))
      accountChanged = true;
    // Sent once even when both the post count and the status of the account changed.
    if (accountChanged) after.emit(CoreEventKind::accountsChanged, {finished.accountId});
  });
}

// Returns true when the account was saved. The caller must have checked that the resolution holds
// an account status, because it is dereferenced without a test.
bool PublishingArea::applyAccountStatus(WriteTx& tx, const std::string& accountId,
                                        const TargetResolution& resolution,
                                        const EngineOperationResult& result, Timestamp now) {
  auto account = Docs::fetch<Account>(tx, accountId);
  if (!account) return false;
  // The same status with the same detail writes nothing, so a second attempt blocked for the same
  // reason adds no further "account.stopped" record. A new detail does count as a change.
  if (account->status == *resolution.accountStatus &&
      account->statusDetail == resolution.accountDetail)
    return false;
  account->status = *resolution.accountStatus;
  account->statusDetail = resolution.accountDetail;
  account->lastCheckedAt = now;
  Docs::save(tx, *account);
  // Other moves, such as to notConnected, are saved without this record.
  if (account->status == AccountStatus::needsYou)
    logOperation(tx, Actor::system, "account.stopped", "Stopped: " + result.message,
                 {.accountId = account->id, .outcome = result.outcome});
  return true;
}

// The counters belong to accounts while the caller knows only post and target ids, so the account
// is looked up through the post.
void PublishingArea::recordAttemptRateEvents(const std::string& postId, const std::string& targetId,
                                             const std::vector<RateEvent>& events) {
  try {
    const Post post = service_.postsGet(PostsGetParams{postId});
    for (const PostTarget& target : post.targets)
      if (target.id == targetId) service_.recordRateEvents(target.accountId, events);
  } catch (const std::exception&) {
    // The counters are best effort.
  }
}

void PublishingArea::trackPublish(const std::string& postId, const std::string& targetId,
                                  const EngineOperationResult& result, PublishMode mode) {
  try {
    const Post post = service_.postsGet(PostsGetParams{postId});
    const PostTarget* target = nullptr;
    for (const PostTarget& t : post.targets)
      if (t.id == targetId) target = &t;
    // The check for a method is needed because it is dereferenced below. Posts to the fixture
    // network are not counted.
    if (!target || target->network == Network::fixture || !result.method) return;
    const auto sender = shared_.growth().analytics;
    if (!sender) return;
    const std::string network(wireString(target->network));
    // Only a successful hand-over counts as scheduled. A native attempt that ended in a rate
    // limit, for example, goes to the other branch and is captured as postPublished with its
    // outcome.
    if (mode == PublishMode::nativeSchedule && result.outcome == OutcomeClass::ok) {
      sender->capture(AnalyticsEvent::postScheduled,
                      {{"network", network}, {"mode", std::string("native")}});
    } else {
      sender->capture(AnalyticsEvent::postPublished,
                      {{"network", network},
                       {"method", std::string(wireString(*result.method))},
                       {"outcome", std::string(wireString(result.outcome))}});
    }
  } catch (const std::exception&) {
    // Analytics never fail an attempt.
  }
}

// Gives interrupted targets to the user instead of queueing them again, because the post may
// already be out and a second try could publish it twice. Every target found "publishing" is taken
// as interrupted, so this must not run while an attempt is under way. Returns the number of
// targets, not posts.
size_t PublishingArea::recoverInterruptedPublishing(RecoveryScope scope) {
  static constexpr std::string_view kUnconfirmed =
      "Not confirmed. Check the account's latest posts before retrying. The app stopped while "
      "this target was being published.";
  // A post saved otherwise than "publishing" while holding such a target is
  // found among the waiting posts the due-posts cache reads anyway (and reads
  // with the store free for others meanwhile); the change below reads each
  // again and changes only targets still "publishing".
  const std::vector<std::string> named = scope == RecoveryScope::waitingPosts
                                             ? duePosts_->postsPublishing(db_.queue())
                                             : std::vector<std::string>{};
  return change([&](WriteTx& tx, AfterCommit& after) {
    size_t found = 0;
    const Timestamp now = clock_.now();
    std::vector<Post> posts;
    if (scope == RecoveryScope::publishingPosts) {
      // This scope finds posts by their own status; the other one starts from the ids collected
      // above.
      posts = Docs::fetchAll<Post>(tx, {.where = "status = 'publishing'"});
    } else {
      // A post deleted since its id was collected is simply skipped.
      for (const std::string& id : named)
        if (auto post = Docs::fetch<Post>(tx, id)) posts.push_back(std::move(*post));
    }
    for (Post& post : posts) {
      bool changed = false;
      for (PostTarget& target : post.targets) {
        // The other targets of the post keep their status, so one that was already published stays
        // published.
        if (target.status != TargetStatus::publishing) continue;
        target.status = TargetStatus::needsYou;
        target.retryAt.reset();
        target.lastError = OutcomeError{OutcomeClass::unknownWrite, std::string(kUnconfirmed),
                                        target.plannedMethod, now};
        logOperation(tx, Actor::system, "publish.interrupted", std::string(kUnconfirmed),
                     {.accountId = target.accountId,
                      .postId = post.id,
                      .method = target.plannedMethod,
                      .outcome = OutcomeClass::unknownWrite});
        changed = true;
        ++found;
      }
      // A post without an interrupted target is neither saved nor announced.
      if (!changed) continue;
      post.status = LadderPolicy::derivePostStatus(post.targets);
      post.updatedAt = now;
      Docs::save(tx, post);
      after.emit(CoreEventKind::postsChanged, {post.id});
    }
    return found;
  });
}

}  // namespace larkwell
