/*
 * Exercises approval, rejection, the pending list and the engine check through the service, with
 * an engine whose state and answers each test sets. A test seeds accounts and posts through the
 * fixture, makes its call and compares the returned posts with what was stored. Side effects are
 * checked as well: logged operations, emitted events, captured analytics and scheduler kicks.
 * Refusals must leave all of these untouched, which is how the tests show that a call is all or
 * nothing.
 */
#include <gtest/gtest.h>

#include "core/contract/contract_test_support.h"
#include "core/service/core_service.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

using testing::refusal;

// The helpers go straight to the store, so a test can set up or inspect approvals without relying
// on the service calls it is testing.
struct ApprovalsTest : ::testing::Test, testing::ServiceFixture {
  // Returns decided approvals too, unlike the service's pending list.
  std::vector<Approval> approvalsOf(const std::string& postId) {
    return db.read([&](const ReadTx& tx) {
      return Docs::fetchAll<Approval>(
          tx, {.where = "postId = ?", .arguments = {postId}, .orderBy = "requestedAt"});
    });
  }
  // The decision is left at its default, which has to be pending: the tests count on the service
  // finding these records as open requests.
  Approval pending(const std::string& postId, Timestamp at) {
    Approval a;
    a.id = Ids::make("apr");
    a.postId = postId;
    a.requestedAt = at;
    db.write([&](WriteTx& tx) { Docs::save(tx, a); });
    return a;
  }
  // approvalProblems returns early for any other state, so tests that expect checkPost to be
  // reached call this first.
  void runningEngine() {
    engine->healthValue.withLock([](EngineHealth& h) {
      h.state = EngineState::running;
      h.browser = "Chromium";
    });
  }
};

TEST_F(ApprovalsTest, ApprovalQueuesTargetsOrHoldsThoseNamed) {
  const Account x = addAccount(Network::x, "maker");
  const Account threads = addAccount(Network::threads, "maker");
  // Both targets start as failed, and the first also carries an error, a retry time and an old
  // hold detail, so the checks below can tell that approval clears them.
  const Post draft =
      addPost(PostStatus::draft, {x, threads}, std::nullopt, TargetStatus::failed, [&](Post& p) {
        p.targets[0].lastError = OutcomeError{OutcomeClass::shape, "x", std::nullopt, clock.now()};
        p.targets[0].retryAt = clock.now();
        p.targets[0].holdDetail = "old";
      });
  const Post proposal =
      addPost(PostStatus::needsApproval, {x}, std::nullopt, TargetStatus::pending);
  // Gives the proposal an open request, which approval should decide in place. The draft has none
  // and should get a new record.
  const Approval waiting = pending(proposal.id, clock.now());

  // Targets follow the order of the accounts given to addPost, so index 1 is the Threads target
  // and the X target stays free to queue.
  const HeldTargets held = {{draft.targets[1].id, "Threads would refuse this: no."}};
  const auto result = service->approvalsApprove(
      {{draft.id, proposal.id}, std::nullopt, std::nullopt}, Actor::user, held);
  ASSERT_EQ(result.items.size(), 2u);
  // What the call returns equals what was stored, so a caller need not fetch the post again.
  EXPECT_EQ(result.items[0], service->postsGet(PostsGetParams{draft.id}));

  // The draft: one target queued and cleared, one held; the post failed.
  const Post& approved = result.items[0];
  EXPECT_EQ(approved.targets[0].status, TargetStatus::queued);
  EXPECT_FALSE(approved.targets[0].lastError);
  EXPECT_FALSE(approved.targets[0].retryAt);
  EXPECT_FALSE(approved.targets[0].holdDetail);
  EXPECT_EQ(approved.targets[1].status, TargetStatus::needsYou);
  EXPECT_EQ(approved.targets[1].holdDetail, "Threads would refuse this: no.");
  // One target is queued and the other needs the user; the held one decides the post's status.
  EXPECT_EQ(approved.status, PostStatus::failed);
  EXPECT_EQ(approved.approvedAt, clock.now());
  const auto draftApprovals = approvalsOf(draft.id);
  ASSERT_EQ(draftApprovals.size(), 1u);  // made at approval, already decided
  EXPECT_EQ(draftApprovals[0].decision, ApprovalDecision::approved);
  EXPECT_EQ(draftApprovals[0].requestedBy, Actor::user);
  EXPECT_EQ(draftApprovals[0].decidedAt, clock.now());

  // The proposal: its pending approval is the one decided; the post scheduled.
  EXPECT_EQ(result.items[1].status, PostStatus::scheduled);
  const auto proposalApprovals = approvalsOf(proposal.id);
  // Still one record with the id of the waiting request: it was updated, not joined by a second.
  ASSERT_EQ(proposalApprovals.size(), 1u);
  EXPECT_EQ(proposalApprovals[0].id, waiting.id);
  EXPECT_EQ(proposalApprovals[0].decision, ApprovalDecision::approved);

  const auto heldOps = operations("approvals.held");
  ASSERT_EQ(heldOps.size(), 1u);
  EXPECT_EQ(heldOps[0].actor, Actor::system);
  EXPECT_EQ(heldOps[0].accountId, threads.id);
  EXPECT_EQ(heldOps[0].postId, draft.id);
  EXPECT_EQ(heldOps[0].detail, "Threads would refuse this: no.");
  const auto approveOps = operations("approvals.approve");
  // One entry per post, in the order the ids were passed. Neither post has a scheduled time, hence
  // the wording "publish now".
  ASSERT_EQ(approveOps.size(), 2u);
  EXPECT_EQ(approveOps[0].detail, "Approved to publish now");

  // One pair of events covers both posts, with both ids in each, rather than a pair for each post.
  EXPECT_EQ(recorder.kinds(), (std::vector<CoreEventKind>{CoreEventKind::postsChanged,
                                                          CoreEventKind::approvalsChanged}));
  EXPECT_EQ(recorder.events()[1].ids, (std::vector<std::string>{draft.id, proposal.id}));
  ASSERT_EQ(analytics->captured().size(), 1u);
  EXPECT_EQ(analytics->captured()[0].event, "post_approved");
  // Counts posts, not targets: two posts with three targets between them give 2.
  EXPECT_EQ(analytics->captured()[0].properties, (AnalyticsProperties{{"count", 2}}));
  EXPECT_EQ(kicks.load(), 1);
}

// The time is one day ahead. Only the prefix and the year are compared, because the rest of the
// date depends on the locale and time zone of the machine.
TEST_F(ApprovalsTest, ATimedApprovalNamesItsTime) {
  const Account x = addAccount(Network::x, "maker");
  const Post post = addPost(PostStatus::draft, {x}, clock.now() + 1440min, TargetStatus::pending);
  service->approvalsApprove({{post.id}, std::nullopt, std::nullopt}, Actor::user, {});
  const std::string detail = operations("approvals.approve").at(0).detail;
  // A result of 0 from rfind with start 0 means the text begins with the prefix.
  EXPECT_EQ(detail.rfind("Approved for ", 0), 0u) << detail;
  EXPECT_NE(detail.find("2026"), std::string::npos) << detail;
}

// The first two rows put a valid draft ahead of the bad id, so the draft has already been approved
// within the transaction when the refusal comes, and must be rolled back.
TEST_F(ApprovalsTest, ApprovalRefusalsStoreNothing) {
  const Account x = addAccount(Network::x, "maker");
  const Post draft = addPost(PostStatus::draft, {x}, std::nullopt, TargetStatus::pending);
  const Post published = addPost(PostStatus::published, {x}, std::nullopt, TargetStatus::published);
  const Post failed = addPost(PostStatus::failed, {x}, std::nullopt, TargetStatus::failed);

  struct Row {
    std::vector<std::string> ids;
    Actor actor;
    RpcErrorCode code;
    std::string message;
  };
  const std::vector<Row> rows = {
      {{draft.id, "post_gone"},
       Actor::user,
       RpcErrorCode::notFound,
       "Post post_gone was not found."},
      {{draft.id, published.id},
       Actor::user,
       RpcErrorCode::invalidState,
       "Post " + published.id + " is published; only drafts and proposals can be approved."},
      {{failed.id},
       Actor::user,
       RpcErrorCode::invalidState,
       "Post " + failed.id + " is failed; only drafts and proposals can be approved."},
      {{draft.id},
       Actor::agent,
       RpcErrorCode::forbidden,
       "Only the user can approve or reject a post."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    const CoreError e = refusal([&] {
      service->approvalsApprove({row.ids, std::nullopt, std::nullopt}, row.actor, {});
    });
    EXPECT_EQ(e.code(), row.code);
    EXPECT_EQ(e.message(), row.message);
  }
  // Compares the whole stored post, so a changed timestamp or target would show up as well as a
  // changed status.
  EXPECT_EQ(service->postsGet(PostsGetParams{draft.id}), draft);
  EXPECT_TRUE(approvalsOf(draft.id).empty());
  EXPECT_TRUE(operations().empty());
  EXPECT_TRUE(recorder.events().empty());
  EXPECT_EQ(kicks.load(), 0);

  // An empty list writes nothing but announces and kicks.
  EXPECT_TRUE(
      service->approvalsApprove({{}, std::nullopt, std::nullopt}, Actor::user, {}).items.empty());
  // No events had been recorded up to here, so these two come from the empty call alone.
  EXPECT_EQ(recorder.kinds(), (std::vector<CoreEventKind>{CoreEventKind::postsChanged,
                                                          CoreEventKind::approvalsChanged}));
  EXPECT_TRUE(analytics->captured().empty());
  EXPECT_EQ(kicks.load(), 1);
}

// The price is checked before the write begins, for accounts that use their own developer app.
TEST_F(ApprovalsTest, AnUnconfirmedPriceStopsTheApproval) {
  AdapterInfo adapter;
  adapter.network = Network::x;
  adapter.api = AdapterApiInfo{};
  // The two amounts reappear in the refusal: 0.015 as $0.015 a post and 0.2 as $0.20 with a link.
  adapter.api->price = AdapterApiPrice{0.015, 0.2, "site", "2026-11-01"};
  engine->adapterList.withLock([&](auto& list) { list = {adapter}; });
  const Account billed = withDeveloperApp(addAccount(Network::x, "maker"), "client-1");
  const Post post = addPost(PostStatus::draft, {billed}, std::nullopt, TargetStatus::pending);

  // The second id does not exist, yet the expected refusal is about the price: the price check
  // stops at the first post, before the write that would report the missing one.
  const CoreError e = refusal([&] {
    service->approvalsApprove({{post.id, "post_gone"}, std::nullopt, std::nullopt}, Actor::user,
                              {});
  });
  EXPECT_EQ(e.code(), RpcErrorCode::invalidState);
  EXPECT_EQ(e.message(),
            "X bills your developer account $0.015 a post ($0.20 with a link). Confirm the price "
            "in Settings > Accounts > @maker before the first post.");
  EXPECT_TRUE(operations().empty());

  // Once confirmed, the same account passes.
  Account confirmed = billed;
  // Saved directly to the store. The adapter still lists its price, so the acknowledgement alone
  // lets the approval through.
  confirmed.api->priceAcknowledgedAt = clock.now();
  db.write([&](WriteTx& tx) { Docs::save(tx, confirmed); });
  EXPECT_EQ(service->approvalsApprove({{post.id}, std::nullopt, std::nullopt}, Actor::user, {})
                .items[0]
                .status,
            PostStatus::scheduled);
}

// Covers the three forms a note can take, then which states and actors a rejection accepts.
TEST_F(ApprovalsTest, RejectionNotesAndStates) {
  const Account x = addAccount(Network::x, "maker");
  struct Row {
    std::optional<std::string> note;
    std::string detail;
  };
  // No note and an empty note are different inputs: the first logs plain "Rejected", the second
  // keeps the colon and the space.
  const std::vector<Row> rows = {
      {std::nullopt, "Rejected"}, {"", "Rejected: "}, {"Too salesy", "Rejected: Too salesy"}};
  for (const Row& row : rows) {
    // Each row needs its own post, since one already rejected would be refused.
    const Post post = addPost(PostStatus::needsApproval, {x}, std::nullopt, TargetStatus::pending);
    pending(post.id, clock.now());
    const auto result = service->approvalsReject({{post.id}, row.note}, Actor::user);
    EXPECT_EQ(result.items.at(0).status, PostStatus::rejected);
    EXPECT_EQ(result.items.at(0).targets, post.targets);  // untouched
    const Approval decided = approvalsOf(post.id).at(0);
    EXPECT_EQ(decided.decision, ApprovalDecision::rejected);
    EXPECT_EQ(decided.note, row.note);
    // Operations pile up over the rows, so the last one belongs to this row.
    EXPECT_EQ(operations("approvals.reject").back().detail, row.detail);
  }
  // A rejection queues nothing, so the scheduler is not woken.
  EXPECT_EQ(kicks.load(), 0);
  EXPECT_EQ(analytics->captured().back().event, "post_rejected");

  // A rejected post cannot be rejected again, but can be approved.
  const Post rejected = addPost(PostStatus::rejected, {x}, std::nullopt, TargetStatus::pending);
  const CoreError again = refusal([&] {
    service->approvalsReject({{rejected.id}, std::nullopt}, Actor::user);
  });
  EXPECT_EQ(again.code(), RpcErrorCode::invalidState);
  EXPECT_EQ(again.message(), "Post " + rejected.id + " is rejected and cannot be rejected.");
  // The same post was refused for its state just above; for an agent the actor check comes first
  // and the code is forbidden.
  EXPECT_EQ(refusal([&] {
              service->approvalsReject({{rejected.id}, std::nullopt}, Actor::agent);
            }).code(),
            RpcErrorCode::forbidden);
  // This post was added without a request, so the approval read back next is the one made by the
  // call itself.
  service->approvalsApprove({{rejected.id}, std::nullopt, std::nullopt}, Actor::user, {});
  EXPECT_EQ(approvalsOf(rejected.id).at(0).decision, ApprovalDecision::approved);
}

TEST_F(ApprovalsTest, PendingListIsOldestRequestFirst) {
  const Account x = addAccount(Network::x, "maker");
  const Post a = addPost(PostStatus::needsApproval, {x}, std::nullopt, TargetStatus::pending);
  const Post b = addPost(PostStatus::needsApproval, {x}, std::nullopt, TargetStatus::pending);
  // Stored before the older one, so a list in order of insertion would fail this test.
  const Approval newer = pending(a.id, clock.now() + 5s);
  const Approval older = pending(b.id, clock.now());
  // Decides the request made at +5s. The one added next, at +9s, is pending again although its
  // post is now rejected, and it is listed all the same because only the approval's decision
  // counts. That leaves the request for b first and the +9s one second.
  service->approvalsReject({{a.id}, std::nullopt}, Actor::user);
  pending(a.id, clock.now() + 9s);
  const auto items = service->approvalsListPending().items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], older);
  EXPECT_NE(items[1].id, newer.id);  // the decided one is gone from the list
}

// Takes one post through an engine that is starting, one that answers and one that throws, then
// approves with the problems found while it answered.
TEST_F(ApprovalsTest, ProblemsComeFromARunningEngineOnly) {
  const Account x = addAccount(Network::x, "maker");
  const Account threads = addAccount(Network::threads, "maker");
  const MediaItem video = addMedia(MediaKind::video);
  const Post post = addPost(PostStatus::draft, {x, threads}, std::nullopt, TargetStatus::pending,
                            [&](Post& p) { p.mediaIds = {video.id}; });
  // The handler below fills this by reference, so it has to outlive every check made through that
  // handler.
  std::vector<EnginePostCheckParams> asked;
  engine->onCheckPost.withLock([&](auto& f) {
    f = [&](const EnginePostCheckParams& params) {
      asked.push_back(params);
      TargetCheck check;
      check.network = params.network;
      // Only X gets problems from the engine, so a hold on the Threads target can come only from
      // the service's own check.
      if (params.network == Network::x)
        check.problems = {{"text", "Too long.", "Shorten it."},
                          {"media", "Too big.", std::nullopt}};
      return check;
    };
  });

  engine->setState(EngineState::starting);
  EXPECT_TRUE(service->approvalProblems({post.id}).empty());
  EXPECT_EQ(engine->calls("checkPost"), 0);

  runningEngine();
  // The unknown id is passed over without an error and adds nothing to the map.
  const auto held = service->approvalProblems({post.id, "post_gone"});
  EXPECT_EQ(held.size(), 2u);
  // Each problem adds its message and then its remedy, if it has one: "Too long." with "Shorten
  // it.", then "Too big." alone.
  EXPECT_EQ(held.at(post.targets[0].id), "X would refuse this: Too long. Shorten it. Too big.");
  // Threads cannot take a video from this computer, whatever the engine says.
  EXPECT_EQ(held.at(post.targets[1].id)
                .rfind("Threads would refuse this: Threads videos are not "
                       "available in the desktop app yet",
                       0),
            0u);
  // One request per target. The Threads target is still sent to the engine even though the local
  // check holds it.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].viaDeveloperApp, false);
  EXPECT_EQ(asked[0].media.at(0).kind, FitSourceKind::video);

  // A failing check holds nothing; approving with what was found holds both.
  engine->onCheckPost.withLock([](auto& f) {
    f = [](const EnginePostCheckParams&) -> TargetCheck {
      throw CoreError(RpcErrorCode::engineUnavailable, "gone");
    };
  });
  // The Threads target is not held either, though its video is still unsuitable: a check that
  // throws skips the local problems too.
  EXPECT_TRUE(service->approvalProblems({post.id}).empty());
  // Uses the map from the earlier successful check, so both targets are held and none is queued.
  const auto approved =
      service->approvalsApprove({{post.id}, std::nullopt, std::nullopt}, Actor::user, held);
  EXPECT_EQ(approved.items[0].status, PostStatus::failed);
}

}  // namespace
}  // namespace larkwell
