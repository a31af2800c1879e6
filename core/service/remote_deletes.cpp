// Taking a post back from its networks: a published target is deleted there, a
// target waiting in the network's own scheduler is cancelled there. Each target
// is one engine request (repeated once after a short rate wait) and one
// transaction recording its outcome.

#include <fmt/format.h>

#include "core/foundation/ids.h"
#include "core/foundation/unicode.h"
#include "core/rules/ladder_policy.h"
#include "core/rules/network_catalog.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_posts.h"

namespace larkwell {

namespace {

// The longest rate wait a delete sits out before asking once more.
constexpr int64_t kLongestRateWait = 75;

// The remote id is part of the test because deleteOnce dereferences it unchecked. A target that
// was removed or cancelled fails on its status, so repeating the call does not delete it twice.
bool eligible(const PostTarget& target) {
  return (target.status == TargetStatus::published ||
          target.status == TargetStatus::scheduledNative) &&
         target.remoteId.has_value();
}

}  // namespace

// An installed sleeper replaces the built-in wait entirely; an empty one brings the built-in wait
// back.
void PublishingArea::setRateSleeper(RateSleeper sleeper) {
  rateSleeper_.withLock([&](RateSleeper& s) { s = std::move(sleeper); });
}

// With a sleeper installed, the shutdown check below is not reached. Without one, a shutdown
// during the wait throws, which ends postsDeleteRemote; targets handled earlier keep their
// committed outcomes.
void PublishingArea::waitForRate(std::chrono::seconds wait) {
  if (const RateSleeper sleeper = rateSleeper_.current()) {
    sleeper(wait);
    return;
  }
  // The service's clock keeps counting through a suspend, so a wait that
  // spans one ends on time.
  if (!shared_.sleepUnlessStopping(wait)) {
    throw CoreError(RpcErrorCode::engineUnavailable,
                    "The delete was cancelled: the app is shutting down.");
  }
}

// Makes one request and turns most exceptions into a result, so the caller can record them like
// any other outcome. Each call draws a new operation id, so the repeat after a rate wait is a
// separate operation. The target must have a remote id.
EngineOperationResult PublishingArea::deleteOnce(EngineControlling& engine, const Account& account,
                                                 const PostTarget& target,
                                                 const std::optional<ApiCredentials>& credentials) {
  EngineDeleteParams request;
  request.operationId = Ids::make("opr");
  request.account = AccountRef::of(account);
  request.remoteId = *target.remoteId;
  request.remoteUrl = target.remoteUrl;
  if (target.status == TargetStatus::scheduledNative) request.scheduled = true;
  request.rateCaps = account.rateCaps;
  // Read afresh for each request, so when a post has two targets on one account, the second
  // request already counts the events recorded for the first.
  request.recentWrites = service_.recentRateEvents(account.id).writes;
  request.apiCredentials = credentials;
  try {
    return engine.deletePost(request);
  } catch (const CoreError& e) {
    // Passed on instead of being recorded: the whole call ends and this target stays as it was.
    if (e.code() == RpcErrorCode::engineUnavailable) throw;
    EngineOperationResult r;
    r.operationId = Ids::make("opr");
    // The request may have reached the network before the failure, so the outcome is unknown
    // rather than failed. finishDelete words it as not confirmed and asks the user to check the
    // account first.
    r.outcome = OutcomeClass::unknownWrite;
    r.message = fmt::format("The engine stopped during the delete ({}).", e.message());
    return r;
  } catch (const std::exception& e) {
    EngineOperationResult r;
    r.operationId = Ids::make("opr");
    r.outcome = OutcomeClass::unknownWrite;
    r.message = fmt::format("The engine stopped during the delete ({}).", e.what());
    return r;
  }
}

// Works through the targets one by one, each with its own transaction, so there is no rollback
// across them. If the first of two is deleted and the second refused, the first stays removed, the
// second keeps its error, and the caller gets an exception naming the second. A normal return
// means that every selected target succeeded.
Post CoreService::postsDeleteRemote(const PostsDeleteRemoteParams& params, Actor actor) {
  return boundary([&] {
    if (actor != Actor::user) {
      throw CoreError(RpcErrorCode::forbidden, "Only the user can delete a post from a network.");
    }
    const std::shared_ptr<EngineControlling> engine = runningEngine();
    const Post post = postsGet({params.postId});

    // Without targetIds every eligible target is taken. Requested ids that are unknown or not
    // eligible are passed over silently, and it is an error only if nothing is left.
    std::vector<PostTarget> selected;
    for (const PostTarget& target : post.targets) {
      if (!eligible(target)) continue;
      if (params.targetIds &&
          std::ranges::find(*params.targetIds, target.id) == params.targetIds->end()) {
        continue;
      }
      selected.push_back(target);
    }
    if (selected.empty()) {
      throw CoreError(RpcErrorCode::invalidState,
                      "Nothing to delete: no published or natively scheduled target with a "
                      "network id on this post.");
    }

    std::vector<std::string> failures;
    for (const PostTarget& target : selected) {
      // Loaded inside the loop, so a stop that came while earlier targets ran is noticed before
      // the next request.
      const Account account = accountsGet(target.accountId);
      if (account.status == AccountStatus::needsYou) {
        throw CoreError(
            RpcErrorCode::invalidState,
            fmt::format("@{} is stopped; resolve it {} and resume it first.", account.handle,
                        developerAppEnabled(account) ? "on the network's own site or app"
                                                     : "in the browser window"));
      }
      // Follows the method this target was published with, not the account's present setting; for
      // other methods the engine gets no credentials.
      std::optional<ApiCredentials> credentials;
      if (target.usedMethod == ConnectionMethod::officialApi) credentials = apiCredentials(account);

      EngineOperationResult result = publishing_.deleteOnce(*engine, account, target, credentials);
      // A wait of 75 seconds is sat out, while 76 is recorded as a failure at once. Zero or a
      // negative value becomes one second. The second answer is final, even if it is another rate
      // limit.
      if (result.outcome == OutcomeClass::rate && result.retryAfterSeconds &&
          *result.retryAfterSeconds <= kLongestRateWait) {
        publishing_.waitForRate(
            std::chrono::seconds(std::max<int64_t>(1, *result.retryAfterSeconds)));
        result = publishing_.deleteOnce(*engine, account, target, credentials);
      }

      storeRefreshedTokens(account.id, result.refreshedTokens);
      recordRateEvents(account.id, result.rateEvents.value_or(std::vector<RateEvent>{}));
      // The new state and its log entries are saved in one transaction, and the event is handed to
      // AfterCommit so that listeners don't reload the post too early.
      change([&](WriteTx& tx, AfterCommit& after) {
        finishDelete(tx, post.id, target.id, result, actor);
        after.emit(CoreEventKind::postsChanged, {post.id});
      });
      applyAccountOutcome(account, result);

      if (result.outcome != OutcomeClass::ok) {
        std::string message = result.message;
        // Reads back the wording finishDelete stored, such as "Delete failed: ...", so the caller
        // sees the same text as the post. The engine's own message remains if the post or the
        // target is gone.
        const auto now = db_.read([&](const ReadTx& tx) { return Docs::fetch<Post>(tx, post.id); });
        if (now) {
          for (const PostTarget& t : now->targets) {
            if (t.id == target.id && t.lastError) message = t.lastError->message;
          }
        }
        // Handles and the engine's reasons come from outside: each line is
        // clipped, so the whole list reads for every target.
        failures.push_back(
            fmt::format("@{}: {}", Unicode::clip(account.handle), Unicode::clip(message)));
      }
    }
    if (!failures.empty()) {
      std::string text;
      for (const std::string& line : failures) text += (text.empty() ? "" : "\n") + line;
      throw CoreError(RpcErrorCode::invalidState, text);
    }
    // Loaded again, because the copy from the start of the call still shows the old target states.
    return postsGet({post.id});
  });
}

// Fetches the post again inside the transaction, because it may have changed during the engine
// request. If the post or the target has gone meanwhile, nothing is saved or logged.
void PublishingArea::finishDelete(WriteTx& tx, const std::string& postId,
                                  const std::string& targetId, const EngineOperationResult& result,
                                  Actor actor) {
  std::optional<Post> post = Docs::fetch<Post>(tx, postId);
  if (!post) return;
  const auto target = std::ranges::find(post->targets, targetId, &PostTarget::id);
  if (target == post->targets.end()) return;

  // Must be taken before the status is overwritten below, since the error text and the log entries
  // still depend on it.
  const bool cancel = target->status == TargetStatus::scheduledNative;
  const Timestamp now = clock_.now();
  if (result.outcome == OutcomeClass::ok && cancel) {
    // A cancelled target never went out, so it returns to pending and loses every trace of the
    // network's copy. A deleted one becomes removed and keeps its remote id and URL.
    target->status = TargetStatus::pending;
    target->remoteId.reset();
    target->remoteUrl.reset();
    target->usedMethod.reset();
    target->retryAt.reset();
    target->lastError.reset();
  } else if (result.outcome == OutcomeClass::ok) {
    target->status = TargetStatus::removed;
    target->removedAt = now;
    target->lastError.reset();
  } else {
    // Status and remote id are left alone on failure, so the target stays eligible and the user
    // can try again.
    const char* verb = cancel ? "Cancel" : "Delete";
    target->lastError = OutcomeError{
        result.outcome,
        result.outcome == OutcomeClass::unknownWrite
            ? fmt::format("{} not confirmed. Check the account before trying again. {}", verb,
                          result.message)
            : fmt::format("{} failed: {}", verb, result.message),
        result.method, now};
  }
  const std::string accountId = target->accountId;
  const Network network = target->network;

  // With two natively scheduled targets, cancelling the first leaves a mix, and LadderPolicy
  // derives the status. Cancelling the second makes all of them pending, and the post is a draft
  // again.
  const bool allPending = std::ranges::all_of(
      post->targets, [](const PostTarget& t) { return t.status == TargetStatus::pending; });
  post->status = allPending ? PostStatus::draft : LadderPolicy::derivePostStatus(post->targets);
  post->updatedAt = now;
  Docs::save(tx, *post);

  // Each attempt is logged as the engine's doing, while the closing entry below carries the actor
  // who asked for the delete.
  for (const Attempt& attempt : result.attempts) {
    logOperation(tx, Actor::engine, "delete.attempt", attempt.message,
                 {.accountId = accountId,
                  .postId = postId,
                  .method = attempt.method,
                  .outcome = attempt.outcome});
  }
  // On failure the log keeps the engine's plain message, without the prefix that lastError gets;
  // on success it is replaced by a fixed sentence naming the network.
  std::string detail = result.message;
  if (result.outcome == OutcomeClass::ok) {
    detail = cancel
                 ? fmt::format("Cancelled in {}'s scheduler", NetworkCatalog::displayName(network))
                 : fmt::format("Deleted from {}", NetworkCatalog::displayName(network));
  }
  if (result.verifiedByRead.value_or(false)) detail += " (confirmed by reading the latest posts)";
  logOperation(tx, actor, cancel ? "cancel.finish" : "delete.finish", detail,
               {.accountId = accountId,
                .postId = postId,
                .method = result.method,
                .outcome = result.outcome});
}

}  // namespace larkwell
