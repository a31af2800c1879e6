// Approvals: the user's approval of drafts and proposals, which queues their
// targets for the scheduler and holds those a pre-publish check refuses; the
// rejection; the pending list; and the engine check run just before approving.

#include <memory>

#include <fmt/format.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/contract/analytics_catalog.h"
#include "core/foundation/calendar.h"
#include "core/foundation/ids.h"
#include "core/foundation/system_time_zone.h"
#include "core/rules/ladder_policy.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {

namespace {

// Oldest request first. A post may have several pending requests, and both callers decide each one
// returned here. They pass their write transaction, so the list belongs to the same transaction as
// the decisions.
std::vector<Approval> pendingOf(const ReadTx& tx, const std::string& postId) {
  return Docs::fetchAll<Approval>(tx, {.where = "postId = ? AND decision = 'pending'",
                                       .arguments = {postId},
                                       .orderBy = "requestedAt"});
}

// The time in the user's locale and time zone: abbreviated date, short time.
std::string localDateTime(Timestamp t) {
  // ICU hands over a raw pointer that the caller owns, or null when it cannot build the format, in
  // which case the rate-limit formatter below steps in.
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale(userDateLocale().c_str())));
  if (!format) return RateLimitRules::formatTime(t);
  // adoptTimeZone takes ownership of the zone, hence the release; keeping the owner as well would
  // free it twice.
  format->adoptTimeZone(SystemTimeZone::local().release());
  icu::UnicodeString text;
  // UDate counts milliseconds since the epoch as a double, so t.ms needs no scaling.
  format->format(static_cast<UDate>(t.ms), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

// Maps a target's id to the text shown for its hold. The work is best effort: a post that cannot
// be read or a check that throws is skipped, so an empty map means nothing was found, not that
// each target was checked.
HeldTargets PostsArea::approvalProblems(const std::vector<std::string>& postIds) {
  HeldTargets held;
  try {
    const auto engine = this->engine();
    // Without a running engine the local problems further down are not looked for either, as they
    // are reached only after an engine check.
    if (!engine || engine->health().state != EngineState::running) return held;
    for (const std::string& postId : postIds) {
      std::optional<Post> post;
      try {
        post = db_.read([&](const ReadTx& tx) { return Docs::fetch<Post>(tx, postId); });
      } catch (const std::exception&) {
      }
      // A missing post is no error here; approvalsApprove reports it when it requires the post.
      if (!post) continue;
      // Gathered once per post and shared by its targets, since the media do not vary by target.
      const std::vector<MediaItem> media = service_.mediaFacts(post->mediaIds);
      for (const PostTarget& target : post->targets) {
        const EnginePostCheckParams request =
            service_.checkParams(target.network, target.textOverride.value_or(post->text),
                                 target.comments, target.options, media, target.accountId);
        std::vector<TargetProblem> problems;
        try {
          problems = engine->checkPost(request).problems;
        } catch (const std::exception&) {
          // Unlike the check before publishing, no local fall-back: an
          // unchecked target is simply not held.
          continue;
        }
        // Added after the engine's answer, so a target can be held even when the engine finds
        // nothing wrong with it.
        for (TargetProblem& problem : service_.macOnlyProblems(request))
          problems.push_back(problem);
        if (!problems.empty()) held[target.id] = service_.describe(problems, target.network);
      }
    }
  } catch (const std::exception&) {
    // Whatever was found so far still holds its targets.
  }
  return held;
}

// All or nothing: a refusal on any post undoes the posts handled before it in the same call. The
// held map comes from the caller, and an id in it that matches no target of these posts has no
// effect.
ApprovalsApproveResult CoreService::approvalsApprove(const ApprovalsApproveParams& params,
                                                     Actor actor, const HeldTargets& held) {
  return boundary([&] {
    requireUserDecision(actor);

    // A developer app that bills per post stops the approval before anything
    // is written; missing posts and accounts are reported by the write below.
    for (const std::string& postId : params.postIds) {
      try {
        const auto post = db_.read([&](const ReadTx& tx) { return Docs::fetch<Post>(tx, postId); });
        if (!post) continue;
        for (const PostTarget& target : post->targets) {
          std::optional<Account> account;
          // A failed account read counts as a missing account and only skips the price check for
          // this target.
          try {
            account = db_.read(
                [&](const ReadTx& tx) { return Docs::fetch<Account>(tx, target.accountId); });
          } catch (const std::exception&) {
          }
          if (!account) continue;
          if (auto block = apiPriceBlock(*account))
            throw CoreError(RpcErrorCode::invalidState, std::move(*block));
        }
      } catch (const CoreError&) {
        // This handler has to come first: CoreError is also a std::exception, so the one below
        // would swallow the price refusal and let the approval go on.
        throw;
      } catch (const std::exception&) {
      }
    }

    const bool user = actor == Actor::user;
    // Both options count as false when unset.
    const bool shift = params.shiftIfLimited.value_or(false);
    const bool allowRisk = params.allowRateRisk.value_or(false);
    return searchingOutsideWrite([&] {
      return change([&](WriteTx& tx, AfterCommit& after) {
        ApprovalsApproveResult result;
        // An id listed twice is refused on its second turn, because the first has already moved
        // the post to scheduled or failed, and that refusal undoes the whole call.
        for (const std::string& postId : params.postIds) {
          Post post = Docs::require<Post>(tx, postId);
          // Rejected posts pass too, so a rejection can be reversed by approving directly.
          if (post.status != PostStatus::draft && post.status != PostStatus::needsApproval &&
              post.status != PostStatus::rejected)
            throw CoreError(RpcErrorCode::invalidState,
                            fmt::format("Post {} is {}; only drafts and proposals can be approved.",
                                        postId, wireString(post.status)));

          std::vector<Approval> pending = pendingOf(tx, postId);
          // With no request waiting, a record is made already decided, with the approver as
          // requester, so an approved post still has an approval to show for it. The loop over
          // pending then has nothing to do.
          if (pending.empty()) {
            Approval approval;
            approval.id = Ids::make("apr");
            approval.postId = postId;
            approval.postRevision = post.revision;
            approval.requestedBy = actor;
            approval.requestedAt = clock_.now();
            approval.decision = ApprovalDecision::approved;
            approval.decidedAt = clock_.now();
            Docs::save(tx, approval);
          }

          // Runs before any target is queued. If it throws, the approval record saved just above
          // is undone with the rest.
          if (auto note = enforceRate(tx, post, user, shift, allowRisk))
            logOperation(tx, actor, "rate.preflight", *note, {.postId = postId});

          for (Approval& approval : pending) {
            approval.decision = ApprovalDecision::approved;
            approval.decidedAt = clock_.now();
            Docs::save(tx, approval);
          }
          post.approvedAt = clock_.now();
          post.updatedAt = clock_.now();
          for (PostTarget& target : post.targets) {
            // Such a target keeps its status, error, retry time and hold detail, and an entry for
            // it in held is ignored. It still counts when the post's status is derived.
            if (LadderPolicy::unconfirmedWrite(target)) continue;
            target.status = TargetStatus::queued;
            // Leftovers of an earlier attempt go, so a target that had failed starts again with no
            // old error or retry time.
            target.lastError.reset();
            target.retryAt.reset();
            target.holdDetail.reset();
            // Replaces the queued status set just above. The entry is logged under the system
            // actor, as the check and not the user caused the hold.
            if (const auto it = held.find(target.id); it != held.end()) {
              target.status = TargetStatus::needsYou;
              target.holdDetail = it->second;
              logOperation(tx, Actor::system, "approvals.held", it->second,
                           {.accountId = target.accountId, .postId = postId});
            }
          }
          // Derived only once every target has its final status. One held target is enough to
          // change the result: queued plus needsYou gives failed, while queued alone gives
          // scheduled.
          post.status = LadderPolicy::derivePostStatus(post.targets);
          Docs::save(tx, post);
          logOperation(tx, actor, "approvals.approve",
                       post.scheduledAt ? "Approved for " + localDateTime(*post.scheduledAt)
                                        : std::string("Approved to publish now"),
                       {.postId = postId});
          result.items.push_back(std::move(post));
        }
        // Held back until the commit, so a refused approval announces nothing. The ids are those
        // asked for, and an empty list still emits both events and kicks the scheduler; only the
        // analytics event needs an approved post.
        after.emit(CoreEventKind::postsChanged, params.postIds);
        after.emit(CoreEventKind::approvalsChanged, params.postIds);
        if (!result.items.empty())
          after.capture(AnalyticsEvent::postApproved,
                        {{"count", static_cast<int64_t>(result.items.size())}});
        after.kickScheduler();
        return result;
      });
    });
  });
}

// The actor is checked before the engine is asked anything. The problems are gathered as an
// argument, so the engine calls are over before approvalsApprove opens its write transaction.
ApprovalsApproveResult PostsArea::approvalsApproveChecked(const ApprovalsApproveParams& params,
                                                          Actor actor) {
  return boundary([&] {
    requireUserDecision(actor);
    return service_.approvalsApprove(params, actor, approvalProblems(params.postIds));
  });
}

// All or nothing like the approval, but narrower in what it accepts: a post already rejected is
// refused.
ApprovalsRejectResult CoreService::approvalsReject(const ApprovalsRejectParams& params,
                                                   Actor actor) {
  return boundary([&] {
    requireUserDecision(actor);
    return change([&](WriteTx& tx, AfterCommit& after) {
      ApprovalsRejectResult result;
      for (const std::string& postId : params.postIds) {
        Post post = Docs::require<Post>(tx, postId);
        if (post.status != PostStatus::draft && post.status != PostStatus::needsApproval)
          throw CoreError(RpcErrorCode::invalidState,
                          fmt::format("Post {} is {} and cannot be rejected.", postId,
                                      wireString(post.status)));
        // Each pending request gets the same note. If none is pending no record is made, unlike on
        // approval, and only the post and the log show the rejection.
        for (Approval& approval : pendingOf(tx, postId)) {
          approval.decision = ApprovalDecision::rejected;
          approval.decidedAt = clock_.now();
          approval.note = params.note;
          Docs::save(tx, approval);
        }
        // The targets stay as they are; a later approval queues them.
        post.status = PostStatus::rejected;
        post.updatedAt = clock_.now();
        Docs::save(tx, post);
        // A note that is present but empty still counts as one and logs "Rejected: " with nothing
        // after it.
        logOperation(tx, actor, "approvals.reject",
                     params.note ? "Rejected: " + *params.note : std::string("Rejected"),
                     {.postId = postId});
        result.items.push_back(std::move(post));
      }
      after.emit(CoreEventKind::postsChanged, params.postIds);
      after.emit(CoreEventKind::approvalsChanged, params.postIds);
      if (!result.items.empty())
        after.capture(AnalyticsEvent::postRejected,
                      {{"count", static_cast<int64_t>(result.items.size())}});
      return result;
    });
  });
}

// Goes by the approval's decision alone, across all posts and whatever their status. A draft for
// which nobody requested approval does not appear.
ApprovalsListPendingResult CoreService::approvalsListPending() {
  return boundary([&] {
    ApprovalsListPendingResult result;
    result.items = db_.read([](const ReadTx& tx) {
      return Docs::fetchAll<Approval>(tx,
                                      {.where = "decision = 'pending'", .orderBy = "requestedAt"});
    });
    return result;
  });
}

// Called ahead of any read, so another actor gets forbidden even where the post's state would have
// been refused as well.
void PostsArea::requireUserDecision(Actor actor) {
  if (actor != Actor::user)
    throw CoreError(RpcErrorCode::forbidden, "Only the user can approve or reject a post.");
}

}  // namespace larkwell
