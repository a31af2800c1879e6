// Posts: creation by the user and proposals by agents, edits under revision
// checks, rescheduling, the list reads, deletion and retry.

#include <algorithm>

#include <fmt/format.h>

#include "core/contract/analytics_catalog.h"
#include "core/contract/research_hooks.h"
#include "core/contract/research_ideas.h"
#include "core/contract/research_swipes.h"
#include "core/foundation/ids.h"
#include "core/rules/ladder_policy.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"
#include "core/store/stored_research.h"

namespace larkwell {

PostsArea::PostsArea(ServiceShared& shared, CoreService& service)
    : ServiceArea(shared, service), listIndex_(std::make_unique<PostListIndex>()) {}

PostsArea::~PostsArea() = default;

namespace {

// Both creations and both edits that take text pass this limit to requireText, so they accept the
// same length.
constexpr size_t kMaxText = 5000;
// The message in requireTargetCount names this number too; change them together.
constexpr size_t kMaxTargets = 10;
// Both the default and the ceiling of postsList.
constexpr int64_t kMaxListed = 500;

// Both creations call this before createPost, so a bad count is refused before any change begins.
void requireTargetCount(const std::vector<TargetInput>& targets) {
  if (targets.empty())
    throw CoreError(RpcErrorCode::invalidParams, "targets must name at least one account.");
  if (targets.size() > kMaxTargets)
    throw CoreError(RpcErrorCode::invalidParams, "At most 10 target accounts.");
}

// Only builds the record; the caller has to save it in the transaction that saves the post. The
// revision must be the one the post is stored with, since it says which content the approval is
// about.
Approval pendingApproval(const std::string& postId, int64_t revision, Actor actor, Timestamp at) {
  Approval approval;
  approval.id = Ids::make("apr");
  approval.postId = postId;
  approval.postRevision = revision;
  approval.requestedBy = actor;
  approval.requestedAt = at;
  approval.decision = ApprovalDecision::pending;
  return approval;
}

// Oldest request first. Decided approvals stay out, so an edit never rewrites an earlier decision.
std::vector<Approval> pendingApprovals(const ReadTx& tx, const std::string& postId) {
  return Docs::fetchAll<Approval>(tx, {.where = "postId = ? AND decision = 'pending'",
                                       .arguments = {postId},
                                       .orderBy = "requestedAt"});
}

}  // namespace

// ---- Creation ----

Post CoreService::draftsCreate(const DraftsCreateParams& params, Actor actor) {
  return boundary([&] {
    requireText(params.text, "text", kMaxText);
    requireTargetCount(params.targets);
    // The closing false is allowRateRisk: this call has no such parameter, so the rate check is
    // always told that the risk is not accepted.
    return createPost(
        NewPost{params.text, params.targets, params.mediaIds.value_or(std::vector<std::string>{}),
                params.scheduledAt, params.sourceSwipeId, params.hookId, params.ideaId, params.note,
                params.shiftIfLimited.value_or(false), false},
        actor);
  });
}

Post CoreService::postsCreate(const PostsCreateParams& params, Actor actor) {
  return boundary([&] {
    requireText(params.text, "text", kMaxText);
    requireTargetCount(params.targets);
    // Unlike draftsCreate, this passes the caller's allowRateRisk on and has no note to store.
    return createPost(
        NewPost{params.text, params.targets, params.mediaIds.value_or(std::vector<std::string>{}),
                params.scheduledAt, params.sourceSwipeId, params.hookId, params.ideaId,
                std::nullopt, params.shiftIfLimited.value_or(false),
                params.allowRateRisk.value_or(false)},
        actor);
  });
}

// Stores the post and all that hangs on it in one change: the hook's use count, the idea's link,
// the approval and the log entries. The actor decides the outcome: an agent's post waits for
// approval with a pending record beside it, while any other actor's becomes a draft without one.
// The body may run more than once, so it must copy from the request and never move out of it.
Post PostsArea::createPost(NewPost request, Actor actor) {
  return boundary([&] {
    const bool agent = actor == Actor::agent;
    return searchingOutsideWrite([&] {
      return change([&](WriteTx& tx, AfterCommit& after) {
        std::vector<PostTarget> targets = buildTargets(tx, request.targets);
        validateMedia(tx, request.mediaIds);
        if (request.sourceSwipeId) Docs::require<SwipeItem>(tx, *request.sourceSwipeId);
        if (request.hookId) {
          auto hook = Docs::require<Hook>(tx, *request.hookId);
          // Counted in the same transaction as the post's save, so the count and the post that
          // uses the hook are stored together.
          ++hook.timesUsed;
          Docs::save(tx, hook);
        }

        Post post;
        // Made inside the change, so a second run gets a new id. Whatever refers to the post must
        // therefore take the id from here.
        post.id = Ids::make("post");
        post.text = request.text;          // copied: the change may run again
        post.mediaIds = request.mediaIds;  // copied: the change may run again
        post.status = agent ? PostStatus::needsApproval : PostStatus::draft;
        post.scheduledAt = request.scheduledAt;
        post.createdBy = actor;
        // Moving is fine here, as each run builds its own targets.
        post.targets = std::move(targets);
        post.sourceSwipeId = request.sourceSwipeId;
        post.hookId = request.hookId;
        post.ideaId = request.ideaId;
        post.note = request.note;  // copied: the change may run again
        post.revision = 1;
        post.createdAt = clock_.now();
        post.updatedAt = clock_.now();

        // Needs the time and targets filled in above, and comes before the save so that a change
        // it makes to the post is stored too. Its note is logged further down, next to the
        // creation's own entry.
        const std::optional<std::string> rateNote = service_.enforceRate(
            tx, post, actor == Actor::user, request.shiftIfLimited, request.allowRateRisk);

        // An idea holds one draft: a second post made from it replaces the link to the first.
        if (request.ideaId) {
          auto idea = Docs::require<Idea>(tx, *request.ideaId);
          idea.status = IdeaStatus::drafted;
          idea.draftPostId = post.id;
          Docs::save(tx, idea);
        }
        Docs::save(tx, post);
        // The 1 is the revision set above; the two must agree, or the approval would be about a
        // revision the post does not have.
        if (agent) Docs::save(tx, pendingApproval(post.id, 1, actor, clock_.now()));
        if (agent) {
          logOperation(tx, actor, "drafts.create",
                       fmt::format("Proposed a post for {} account(s); waits for approval",
                                   post.targets.size()),
                       {.postId = post.id});
        } else {
          logOperation(tx, actor, "posts.create", "Created a draft", {.postId = post.id});
        }
        if (rateNote) logOperation(tx, actor, "rate.preflight", *rateNote, {.postId = post.id});

        // Handed to AfterCommit instead of being sent from the body, which may run again.
        after.emit(CoreEventKind::postsChanged, {post.id});
        if (agent) after.emit(CoreEventKind::approvalsChanged, {post.id});
        if (request.ideaId) after.emit(CoreEventKind::researchChanged, {*request.ideaId});
        after.capture(AnalyticsEvent::postDrafted,
                      {{"actor", agent ? "agent" : "user"},
                       {"targets", static_cast<int64_t>(post.targets.size())}});
        return post;
      });
    });
  });
}

// ---- Editing and rescheduling ----

Post CoreService::draftsUpdate(const DraftsUpdateParams& params, Actor actor) {
  return boundary([&] {
    if (params.text) requireText(*params.text, "text", kMaxText);
    return editPost(params.postId, params.revision, actor, "drafts.update",
                    params.shiftIfLimited.value_or(false), false, [&](Post& post, WriteTx& tx) {
                      // An absent field leaves the post as it is, whereas a present but empty
                      // mediaIds clears its media. The lambda only changes the post in memory;
                      // editPost saves it.
                      if (params.text) post.text = *params.text;
                      if (params.mediaIds) {
                        validateMedia(tx, *params.mediaIds);
                        post.mediaIds = *params.mediaIds;
                      }
                      // Replaces the whole list: an account that stays in it still gets a new
                      // target with a new id and the status pending. editPost then sets the status
                      // that fits the actor and the post.
                      if (params.targets) post.targets = buildTargets(tx, *params.targets);
                      if (params.note) post.note = *params.note;
                    });
  });
}

Post CoreService::postsEdit(const PostsEditParams& params, Actor actor) {
  return boundary([&] {
    if (params.text) requireText(*params.text, "text", kMaxText);
    return editPost(
        params.postId, params.revision, actor, "posts.edit", params.shiftIfLimited.value_or(false),
        params.allowRateRisk.value_or(false), [&](Post& post, WriteTx& tx) {
          // Fields are applied as in draftsUpdate, though a note cannot be set here.
          if (params.text) post.text = *params.text;
          if (params.mediaIds) {
            validateMedia(tx, *params.mediaIds);
            post.mediaIds = *params.mediaIds;
          }
          if (params.targets) {
            post.targets = buildTargets(tx, *params.targets);
            // New targets come back as pending. On a post already scheduled or failed they are
            // queued at once, so that the rate check, which runs right after this lambda, sees
            // them as queued. For an agent's edit editPost sets them back to pending afterwards.
            if (post.status == PostStatus::scheduled || post.status == PostStatus::failed)
              for (PostTarget& target : post.targets) target.status = TargetStatus::queued;
          }
        });
  });
}

Post CoreService::postsReschedule(const PostsRescheduleParams& params, Actor actor) {
  return boundary([&] {
    // Passing no revision skips the conflict check, so a reschedule goes through even when the
    // post was edited since the caller read it.
    return editPost(params.postId, std::nullopt, actor, "posts.reschedule",
                    params.shiftIfLimited.value_or(false), params.allowRateRisk.value_or(false),
                    [&](Post& post, WriteTx&) { post.scheduledAt = params.at; });
  });
}

Post CoreService::scheduleProposeTime(const ScheduleProposeTimeParams& params, Actor actor) {
  return boundary([&] {
    // The present moment is refused as well: with the clock at 1000, a time of 1000 fails and 1001
    // passes.
    if (params.at <= clock_.now())
      throw CoreError(RpcErrorCode::invalidParams, "The proposed time is in the past.");
    return editPost(params.postId, params.revision, actor, "schedule.proposeTime",
                    params.shiftIfLimited.value_or(false), false,
                    [&](Post& post, WriteTx&) { post.scheduledAt = params.at; });
  });
}

// The order of the steps matters. The state checks look at the stored post, then the caller's
// change is applied, the rate check judges the result, the revision goes up, and the approvals are
// settled against the new number. The post is saved last, so whatever these steps set on it is
// stored at once. Like createPost, the body may run again and starts each time from a fresh read.
Post PostsArea::editPost(const std::string& postId, std::optional<int64_t> revision, Actor actor,
                         std::string_view action, bool shiftIfLimited, bool allowRateRisk,
                         const PostChange& apply) {
  return boundary([&] {
    return searchingOutsideWrite([&] {
      return change([&](WriteTx& tx, AfterCommit& after) {
        Post post = Docs::require<Post>(tx, postId);
        // Catches edits based on an old read: a caller that read revision 3 is refused once
        // another edit has made it 4.
        if (revision && *revision != post.revision)
          throw CoreError(RpcErrorCode::conflict,
                          fmt::format("Post {} is at revision {}, not {}. Read it again.", postId,
                                      post.revision, *revision));
        if (post.status == PostStatus::publishing || post.status == PostStatus::published)
          throw CoreError(
              RpcErrorCode::invalidState,
              fmt::format("Post {} is {} and cannot be changed.", postId, wireString(post.status)));
        // Must come before the change is applied, because an edit may replace the target list, and
        // with it the only sign that a network already has the post.
        if (std::any_of(post.targets.begin(), post.targets.end(), [](const PostTarget& t) {
              return t.status == TargetStatus::scheduledNative ||
                     t.status == TargetStatus::published;
            }))
          throw CoreError(RpcErrorCode::invalidState,
                          fmt::format("Post {} is already in a network's scheduler or partly "
                                      "published. The user must handle it in the app.",
                                      postId));

        apply(post, tx);

        // Judges the edited post, so a new time or new targets count at once.
        const std::optional<std::string> rateNote =
            service_.enforceRate(tx, post, actor == Actor::user, shiftIfLimited, allowRateRisk);
        if (rateNote) logOperation(tx, actor, "rate.preflight", *rateNote, {.postId = post.id});

        // Raised before the approvals are handled, since they take this number: an edit of
        // revision 4 leaves both the post and its open approval at 5.
        ++post.revision;
        post.updatedAt = clock_.now();

        std::vector<Approval> pending = pendingApprovals(tx, post.id);
        if (actor != Actor::agent) {
          if (post.status == PostStatus::rejected) post.status = PostStatus::draft;
          for (Approval& approval : pending) {
            // The user's own edit does not cancel an open proposal. The approval moves to the new
            // revision and stays pending, so it can still be decided.
            approval.postRevision = post.revision;
            Docs::save(tx, approval);
          }
          if (post.status == PostStatus::scheduled || post.status == PostStatus::failed) {
            bool kept = false;
            for (PostTarget& target : post.targets) {
              if (target.status == TargetStatus::published) continue;
              // The network may already have taken this write, so queueing the target again could
              // post it twice. It keeps its status and its retry time.
              if (LadderPolicy::unconfirmedWrite(target)) {
                kept = true;
                continue;
              }
              target.status = TargetStatus::queued;
              // Drops a wait left from an earlier attempt, which belonged to the content before
              // the edit.
              target.retryAt.reset();
            }
            // With every target queued the post is simply scheduled. If one of two targets was
            // kept, the status has to come from both, as a plain scheduled would hide the one that
            // waits.
            post.status =
                kept ? LadderPolicy::derivePostStatus(post.targets) : PostStatus::scheduled;
          }
        } else {
          // Whatever the post's status was, an agent's edit takes back the earlier approval: the
          // user approved other content.
          post.status = PostStatus::needsApproval;
          post.approvedAt.reset();
          // Targets with an unconfirmed write keep their status here too, so the doubt about them
          // survives the new proposal.
          for (PostTarget& target : post.targets)
            if (!LadderPolicy::unconfirmedWrite(target)) target.status = TargetStatus::pending;
          // This list was read before the new approval is saved below, so only older requests are
          // closed. After an edit from revision 3 to 4 they carry the note "Superseded by revision
          // 4", and one pending approval remains, for revision 4.
          for (Approval& approval : pending) {
            approval.decision = ApprovalDecision::rejected;
            approval.decidedAt = clock_.now();
            approval.note = fmt::format("Superseded by revision {}", post.revision);
            Docs::save(tx, approval);
          }
          Docs::save(tx, pendingApproval(post.id, post.revision, actor, clock_.now()));
        }

        Docs::save(tx, post);
        logOperation(tx, actor, std::string(action), fmt::format("Revision {}", post.revision),
                     {.postId = post.id});

        after.emit(CoreEventKind::postsChanged, {post.id});
        after.emit(CoreEventKind::approvalsChanged, {post.id});
        // An agent's edit has just set needsApproval, so it never wakes the scheduler.
        if (post.status == PostStatus::scheduled) after.kickScheduler();
        return post;
      });
    });
  });
}

// ---- Queries ----

PostsListResult CoreService::postsList(const PostsListParams& params) {
  return boundary([&] {
    // Each filter selects at most two statuses; none selects every post.
    PostListIndex::Filter filter;
    // Sets both statuses because the index accepts a post that matches either one. A filter for a
    // single status names it twice.
    const auto pick = [&](PostStatus a, PostStatus b) {
      filter.status = std::string(wireString(a));
      filter.otherStatus = std::string(wireString(b));
    };
    switch (params.filter.value_or(PostFilter::all)) {
      // Leaves both statuses unset, which the index takes as no condition on the status.
      case PostFilter::all:
        break;
      case PostFilter::needsApproval:
        pick(PostStatus::needsApproval, PostStatus::needsApproval);
        break;
      // A post being published still counts as scheduled in this list, so it does not drop out of
      // view between the two states.
      case PostFilter::scheduled:
        pick(PostStatus::scheduled, PostStatus::publishing);
        break;
      case PostFilter::draft:
        pick(PostStatus::draft, PostStatus::draft);
        break;
      case PostFilter::published:
        pick(PostStatus::published, PostStatus::published);
        break;
      case PostFilter::failed:
        pick(PostStatus::failed, PostStatus::failed);
        break;
    }
    if (params.from) filter.from = params.from->secondsSince1970();
    if (params.to) filter.to = params.to->secondsSince1970();
    // A missing limit gives 500, 0 or a negative one gives 1, and 2000 gives 500. The index thus
    // always gets a positive limit; with 0 it would return nothing.
    filter.limit = std::clamp<int64_t>(params.limit.value_or(kMaxListed), 1, kMaxListed);

    PostsListResult result;
    // The row ids and the posts are read in one transaction. A save gives a post a new row id, so
    // ids carried over to a later transaction could miss a post.
    result.items = db_.read([&](const ReadTx& tx) {
      // The rows of "(? IS NULL OR status IN (?, ?)) AND (? IS NULL OR
      // scheduledAt >= ?) AND (? IS NULL OR scheduledAt < ?)" ordered by
      // "scheduledAt IS NULL, scheduledAt, updatedAt DESC", from the kept keys.
      return Docs::fetchRows<Post>(tx, posts_.listIndex().rows(tx, filter));
    });
    return result;
  });
}

// Has no limit, unlike postsList, and shows the most recently changed first.
DraftsListResult CoreService::draftsList() {
  return boundary([&] {
    DraftsListResult result;
    result.items = db_.read([](const ReadTx& tx) {
      return Docs::fetchSorted<Post>(
          tx, {.where = "status IN ('draft', 'needs_approval')", .orderBy = "updatedAt DESC"});
    });
    return result;
  });
}

// Gives the items of draftsList as finished JSON text. Each post is encoded as it is handed over
// and added to the pieces, so no list of decoded posts is built. The condition and order are the
// same as in draftsList and have to stay so.
std::string CoreService::draftsListJson() {
  return boundary([&] {
    // Pieces of 32 MiB, joined once at the end: a text grown by doubling
    // leaves its earlier buffers behind in the allocator, as large as the
    // text itself, while a piece this large is mapped on its own (only the
    // pages written count) and given back whole when freed.
    constexpr size_t kPiece = size_t{32} << 20;
    std::vector<std::string> pieces(1);
    pieces.back().reserve(kPiece);
    size_t total = 0;
    const auto append = [&](std::string_view text) {
      // A text is never split. With 31 MiB used in a piece, a text of 2 MiB starts the next one,
      // and a text over 32 MiB gets a piece of its own size. No piece ever outgrows its reserved
      // buffer, which would copy it.
      if (pieces.back().size() + text.size() > pieces.back().capacity()) {
        pieces.emplace_back().reserve(std::max(kPiece, text.size()));
      }
      pieces.back() += text;
      total += text.size();
    };
    append(R"({"items":[)");
    db_.read([&](const ReadTx& tx) {
      bool first = true;
      Docs::forEachSorted<Post>(
          tx, {.where = "status IN ('draft', 'needs_approval')", .orderBy = "updatedAt DESC"},
          [&](Post&& post) {
            // The comma goes before every post but the first, so an empty result still gives a
            // valid empty array.
            if (!first) append(",");
            first = false;
            append(JSONCoding::encode(post));
          });
    });
    append("]}");
    // The usual case: the text fits one piece and is moved out uncopied. The move is spelled out
    // because an element of a vector is not moved on return by itself.
    if (pieces.size() == 1) return std::move(pieces.front());
    std::string out;
    out.reserve(total);
    for (std::string& piece : pieces) {
      out += piece;
      // Swapping with an empty string frees the piece's buffer right after it is copied; clear()
      // would keep it. Otherwise all pieces would stay in memory until the joined text is
      // complete.
      std::string().swap(piece);
    }
    return out;
  });
}

// ---- Deletion and retry ----

PostsDeleteResult CoreService::postsDelete(const PostsDeleteParams& params, Actor actor) {
  return boundary([&] {
    return change([&](WriteTx& tx, AfterCommit& after) {
      // Checks every post before the first one is deleted, so one post that cannot go refuses the
      // whole request.
      for (const std::string& id : params.postIds) {
        const auto post = Docs::require<Post>(tx, id);
        if (post.status == PostStatus::publishing || post.status == PostStatus::published)
          throw CoreError(RpcErrorCode::invalidState,
                          fmt::format("Post {} is {}; published posts stay in history.", id,
                                      wireString(post.status)));
        if (std::any_of(post.targets.begin(), post.targets.end(), [](const PostTarget& t) {
              return t.status == TargetStatus::scheduledNative;
            }))
          throw CoreError(RpcErrorCode::invalidState,
                          fmt::format("Post {} is in a network's scheduler; cancel it there first "
                                      "(Cancel in Scheduler in the app).",
                                      id));
      }
      for (const std::string& id : params.postIds) {
        Docs::remove<Post>(tx, id);
        // Approvals are stored apart from the post and found by its id, so they are deleted along
        // with it.
        tx.execute("DELETE FROM approvals WHERE postId = ?", {id});
        logOperation(tx, actor, "posts.delete", "Deleted", {.postId = id});
      }
      after.emit(CoreEventKind::postsChanged, params.postIds);
      after.emit(CoreEventKind::approvalsChanged, params.postIds);
      return PostsDeleteResult{true};
    });
  });
}

// Queues again the targets that are rate limited, failed or waiting for the user, and leaves the
// others alone. All changes are made to the copy in memory and saved once at the end, so a refusal
// halfway through the loop stores nothing.
Post CoreService::postsRetry(const PostsRetryParams& params, Actor actor) {
  return boundary([&] {
    return change([&](WriteTx& tx, AfterCommit& after) {
      Post post = Docs::require<Post>(tx, params.postId);
      int64_t requeued = 0;
      for (PostTarget& target : post.targets) {
        if (target.status != TargetStatus::rateLimited && target.status != TargetStatus::needsYou &&
            target.status != TargetStatus::failed)
          continue;
        // One stopped account refuses the retry for all targets, even those already passed in this
        // loop. An account that no longer exists does not refuse it here.
        if (const auto account = Docs::fetch<Account>(tx, target.accountId);
            account && account->status == AccountStatus::needsYou)
          throw CoreError(
              RpcErrorCode::invalidState,
              fmt::format("@{} is stopped. Resolve it {} and resume the account first.",
                          account->handle,
                          developerAppEnabled(*account) ? "on the network's own site or app"
                                                        : "in the browser window"));
        target.status = TargetStatus::queued;
        target.retryAt.reset();
        ++requeued;
      }
      // Without this check a post whose targets are all published would be set back to scheduled.
      if (requeued == 0)
        throw CoreError(RpcErrorCode::invalidState,
                        fmt::format("Post {} has nothing to retry.", params.postId));
      post.status = PostStatus::scheduled;
      post.updatedAt = clock_.now();
      Docs::save(tx, post);
      logOperation(tx, actor, "posts.retry", fmt::format("Retry {} target(s)", requeued),
                   {.postId = post.id});
      after.emit(CoreEventKind::postsChanged, {post.id});
      // Wakes the scheduler for the newly queued targets, whose retry times were cleared above.
      after.kickScheduler();
      return post;
    });
  });
}

}  // namespace larkwell
