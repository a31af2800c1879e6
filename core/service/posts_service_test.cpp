/*
 * Exercises the service's operations on posts against a real store supplied by a fixture, from
 * creation through edits, approval, listing, retry and deletion. Tests seed accounts and posts
 * with the fixture's helpers, call the service as the user or as the agent, and compare the
 * returned post with what the store then holds. The side effects are checked alongside: approvals,
 * audit operations, recorded events, analytics and the kick counter. Refusal tests rely on those
 * same lists staying empty. Events, kicks and operations pile up during a test, so tests with
 * several calls clear them or read the last entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/contract/contract_test_support.h"
#include "core/contract/research_hooks.h"
#include "core/contract/research_ideas.h"
#include "core/service/core_service.h"
#include "core/service/service_test_support.h"
#include "core/store/stored_research.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

using testing::refusal;

// Sets the account alone. Text override, comments and options stay unset, so a test adds just the
// field it examines.
TargetInput targetOf(const std::string& accountId) {
  TargetInput input;
  input.accountId = accountId;
  return input;
}

// Joins the gtest lifecycle with the service fixture, which brings the store, clock, recorder and
// service used below. Posts and approvals are read straight from the store, so checks that nothing
// was written do not depend on the list operations under test.
struct PostsTest : ::testing::Test, testing::ServiceFixture {
  // Asks for no order, so compare the result by position only where at most one post can exist.
  std::vector<Post> posts() {
    return db.read([](const ReadTx& tx) { return Docs::fetchAll<Post>(tx); });
  }
  // Despite its name, `where` is a post id and not a query condition: rows are read oldest request
  // first and then filtered in memory. An empty id keeps all approvals.
  std::vector<Approval> approvals(std::string_view where = "") {
    auto all = db.read(
        [](const ReadTx& tx) { return Docs::fetchAll<Approval>(tx, {.orderBy = "requestedAt"}); });
    std::erase_if(all, [&](const Approval& a) { return !where.empty() && a.postId != where; });
    return all;
  }
  // Reads through the service, so equality with a returned post shows that the call handed back
  // what it saved.
  Post stored(const std::string& id) { return service->postsGet(PostsGetParams{id}); }
  std::vector<TargetInput> inputs(const std::vector<Account>& accounts) {
    std::vector<TargetInput> out;
    for (const Account& a : accounts) out.push_back(targetOf(a.id));
    return out;
  }
};

// An agent's creation yields a post and an approval tied to the same revision, plus one audit
// record, two events and one analytics event. Targets stay pending and nothing is kicked, because
// the post still waits for a decision.
TEST_F(PostsTest, AnAgentsDraftIsAProposalWaitingForApproval) {
  const Account x = addAccount(Network::x, "maker");
  const Account threads = addAccount(Network::threads, "maker");
  DraftsCreateParams params;
  params.text = "Launch day";
  params.targets = inputs({x, threads});
  params.note = "for the launch";
  const Post post = service->draftsCreate(params, Actor::agent);

  const std::vector<Post> all = posts();
  ASSERT_EQ(all.size(), 1u);
  // Compares whole documents, so the field checks on `post` that follow hold for the stored row
  // too.
  EXPECT_EQ(all[0], post);
  EXPECT_EQ(post.status, PostStatus::needsApproval);
  EXPECT_EQ(post.revision, 1);
  EXPECT_EQ(post.createdBy, Actor::agent);
  EXPECT_EQ(post.note, "for the launch");
  ASSERT_EQ(post.targets.size(), 2u);
  for (const PostTarget& t : post.targets) {
    EXPECT_EQ(t.status, TargetStatus::pending);
    EXPECT_TRUE(t.rateCheck);  // stamped by the preflight
  }

  const std::vector<Approval> stored = approvals();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].postId, post.id);
  // The approval is bound to the revision it was requested for; edits have to move it along or
  // supersede it.
  EXPECT_EQ(stored[0].postRevision, 1);
  EXPECT_EQ(stored[0].requestedBy, Actor::agent);
  EXPECT_EQ(stored[0].decision, ApprovalDecision::pending);
  EXPECT_FALSE(stored[0].decidedAt);

  const std::vector<Operation> ops = operations();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].action, "drafts.create");
  // The number is the count of targets: two accounts give "2 account(s)".
  EXPECT_EQ(ops[0].detail, "Proposed a post for 2 account(s); waits for approval");
  EXPECT_EQ(ops[0].actor, Actor::agent);
  EXPECT_EQ(ops[0].postId, post.id);
  // The record refers to the post as a whole, so no single account is named even though two are
  // targeted.
  EXPECT_FALSE(ops[0].accountId);

  // Compares a sequence, so the order counts as well: posts are announced before approvals.
  EXPECT_EQ(recorder.kinds(), (std::vector<CoreEventKind>{CoreEventKind::postsChanged,
                                                          CoreEventKind::approvalsChanged}));
  ASSERT_EQ(analytics->captured().size(), 1u);
  EXPECT_EQ(analytics->captured()[0].event, "post_drafted");
  // The properties are the actor and the number of targets, with no text or account id among them.
  EXPECT_EQ(analytics->captured()[0].properties,
            (AnalyticsProperties{{"actor", "agent"}, {"targets", 2}}));
  EXPECT_EQ(kicks.load(), 0);
}

// Calls the same entry point as the agent's test with the other actor, which alone turns the
// result into a plain draft: no approval, no approvals event and another audit action.
TEST_F(PostsTest, TheUsersPostIsADraftWithoutApproval) {
  const Account x = addAccount(Network::x, "maker");
  TargetInput input = targetOf(x.id);
  // Two of the three comments are only whitespace and get dropped, so the post keeps one. The
  // post's own text is not trimmed in this way.
  input.comments = std::vector<std::string>{" ", "first reply", "\n"};
  // Options with no field set are stored as no options at all, which is checked below.
  input.options = TargetOptions{};
  DraftsCreateParams params;
  params.text = "  Hello";
  params.targets = {input};
  const Post post = service->draftsCreate(params, Actor::user);

  EXPECT_EQ(post.status, PostStatus::draft);
  EXPECT_EQ(post.text, "  Hello");  // stored as given
  EXPECT_EQ(post.targets[0].comments, std::vector<std::string>{"first reply"});
  EXPECT_FALSE(post.targets[0].options);
  EXPECT_TRUE(approvals().empty());
  ASSERT_EQ(operations().size(), 1u);
  EXPECT_EQ(operations()[0].action, "posts.create");  // the actor decides, not the entry
  EXPECT_EQ(operations()[0].detail, "Created a draft");
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::postsChanged});
}

// Each row starts from a valid request for two accounts and breaks it in one way, so the code and
// message can be put down to that one change.
TEST_F(PostsTest, CreationRefusalsStoreNothing) {
  const Account x = addAccount(Network::x, "maker");
  const Account y = addAccount(Network::x, "other");
  const MediaItem image = addMedia(MediaKind::image);
  // Eleven different accounts, so the refusal is about the count and not about a repeated account.
  // The first ten serve the accepted case at the end.
  std::vector<TargetInput> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back(targetOf(addAccount(Network::x, "a").id));
  TargetInput chatty = targetOf(x.id);
  chatty.comments = std::vector<std::string>(26, "reply");
  // The account is valid and only the cover's id matches no media item, which shows that ids
  // nested in the options are looked up too.
  TargetInput coverless = targetOf(x.id);
  coverless.options = TargetOptions{};
  coverless.options->coverMediaId = "med_missing";

  struct Row {
    std::string name;
    std::function<void(PostsCreateParams&)> adjust;
    RpcErrorCode code;
    std::string message;
  };
  // The length limit applies to the untrimmed text: 3 spaces and 4998 letters make 5001
  // characters, one too many, although only 4998 would remain after trimming. Eleven copies of an
  // existing image likewise fail on the count and not on the lookup.
  const std::vector<Row> rows = {
      {"blank text", [](auto& p) { p.text = " \n "; }, RpcErrorCode::invalidParams,
       "text must not be empty."},
      {"spaces count", [](auto& p) { p.text = "   " + std::string(4998, 'a'); },
       RpcErrorCode::invalidParams, "text is longer than 5000 characters."},
      {"no target", [](auto& p) { p.targets.clear(); }, RpcErrorCode::invalidParams,
       "targets must name at least one account."},
      {"eleven targets", [&](auto& p) { p.targets = eleven; }, RpcErrorCode::invalidParams,
       "At most 10 target accounts."},
      {"account twice",
       [&](auto& p) {
         // A different text does not make a second target: one account may appear once per post,
         // whatever its override says.
         TargetInput again = targetOf(x.id);
         again.textOverride = "different";
         p.targets.push_back(again);
       },
       RpcErrorCode::invalidParams, "Account " + x.id + " is listed twice."},
      {"missing account", [](auto& p) { p.targets.push_back(targetOf("acc_missing")); },
       RpcErrorCode::notFound, "Account acc_missing was not found."},
      {"26 comments", [&](auto& p) { p.targets = {chatty}; }, RpcErrorCode::invalidParams,
       "At most 25 replies or first comments per account."},
      {"missing cover", [&](auto& p) { p.targets = {coverless}; }, RpcErrorCode::notFound,
       "Media item med_missing was not found."},
      {"eleven media", [&](auto& p) { p.mediaIds = std::vector<std::string>(11, image.id); },
       RpcErrorCode::invalidParams, "At most 10 media items."},
      {"missing media", [](auto& p) { p.mediaIds = std::vector<std::string>{"med_gone"}; },
       RpcErrorCode::notFound, "Media item med_gone was not found."},
      {"missing swipe", [](auto& p) { p.sourceSwipeId = "swp_gone"; }, RpcErrorCode::notFound,
       "Swipe item swp_gone was not found."},
      {"missing hook", [](auto& p) { p.hookId = "hook_gone"; }, RpcErrorCode::notFound,
       "Hook hook_gone was not found."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Built anew for each row, so one row's change cannot leak into the next.
    PostsCreateParams params;
    params.text = "Hello";
    params.targets = {targetOf(x.id), targetOf(y.id)};
    row.adjust(params);
    const CoreError e = refusal([&] { service->postsCreate(params, Actor::user); });
    EXPECT_EQ(e.code(), row.code);
    EXPECT_EQ(e.message(), row.message);
  }
  // Checked once after all rows, so a write or event from any of them would show here. This also
  // needs the helpers that add accounts and media to leave no operations or events behind.
  EXPECT_TRUE(posts().empty());
  EXPECT_TRUE(operations().empty());
  EXPECT_TRUE(recorder.events().empty());
  EXPECT_TRUE(analytics->captured().empty());

  // The limits of a new post: ten targets and 25 real comments are accepted.
  PostsCreateParams ten;
  // Exactly at the limit: 2 spaces and 4998 letters make 5000 characters.
  ten.text = std::string(2, ' ') + std::string(4998, 'a');
  ten.targets.assign(eleven.begin(), eleven.begin() + 10);
  ten.targets[0].comments = std::vector<std::string>(25, "reply");
  // The 26th comment is blank. It has to be dropped before counting, or this request would exceed
  // the limit of 25.
  ten.targets[0].comments->push_back("   ");
  EXPECT_EQ(service->postsCreate(ten, Actor::user).targets.size(), 10u);
}

// Creation runs in one transaction, and events and analytics must wait for its success; otherwise
// listeners would hear of a post that was rolled back.
TEST_F(PostsTest, AStepFailingMidwayWritesNothingAndEmitsNothing) {
  const Account x = addAccount(Network::x, "maker");
  Hook hook;
  hook.id = "hook_1";
  hook.templateText = "Stop doing {x}";
  db.write([&](WriteTx& tx) { Docs::save(tx, hook); });

  // The hook's use is counted before the idea is read; the missing idea rolls
  // the count, the post, its approval and its audit records back together.
  DraftsCreateParams params;
  params.text = "Hello";
  params.targets = {targetOf(x.id)};
  params.hookId = hook.id;
  params.ideaId = "idea_gone";
  const CoreError e = refusal([&] { service->draftsCreate(params, Actor::agent); });
  EXPECT_EQ(e.code(), RpcErrorCode::notFound);
  EXPECT_EQ(e.message(), "Idea idea_gone was not found.");
  EXPECT_TRUE(posts().empty());
  EXPECT_TRUE(approvals().empty());
  EXPECT_TRUE(operations().empty());
  // The fetch is dereferenced directly, so the hook itself must have survived the rollback, with
  // its count back at zero.
  EXPECT_EQ(db.read([](const ReadTx& tx) { return Docs::fetch<Hook>(tx, "hook_1"); })->timesUsed,
            0);
  EXPECT_TRUE(recorder.events().empty());
  EXPECT_TRUE(analytics->captured().empty());

  // With the idea present the same call counts the hook and links the idea.
  Idea idea;
  idea.id = "idea_1";
  db.write([&](WriteTx& tx) { Docs::save(tx, idea); });
  // Everything else in the request stays as it was when it failed, so the different outcome comes
  // from the idea now existing.
  params.ideaId = idea.id;
  const Post post = service->draftsCreate(params, Actor::agent);
  const Idea linked = *db.read([](const ReadTx& tx) { return Docs::fetch<Idea>(tx, "idea_1"); });
  EXPECT_EQ(linked.status, IdeaStatus::drafted);
  EXPECT_EQ(linked.draftPostId, post.id);
  // One and not two: the refused attempt left no count behind.
  EXPECT_EQ(db.read([](const ReadTx& tx) { return Docs::fetch<Hook>(tx, "hook_1"); })->timesUsed,
            1);
  // The research event is added because the idea changed, and it comes after the two events of an
  // ordinary proposal.
  EXPECT_EQ(recorder.kinds(), (std::vector<CoreEventKind>{CoreEventKind::postsChanged,
                                                          CoreEventKind::approvalsChanged,
                                                          CoreEventKind::researchChanged}));
  // Names the idea alone; the hook, whose count also changed, is not listed.
  EXPECT_EQ(recorder.events()[2].ids, std::vector<std::string>{"idea_1"});
}

// ---- Edits ----

TEST_F(PostsTest, EditOutcomeByStateAndActor) {
  const Account x = addAccount(Network::x, "maker");
  // `targets` is the status expected after the edit; before it, the single target is failed in
  // each row.
  struct Row {
    PostStatus before;
    Actor actor;
    PostStatus after;
    TargetStatus targets;
    bool kicked;
  };
  // A user's edit keeps the post's state with two exceptions: rejected returns to draft, and
  // failed returns to scheduled. An agent's edit ends in needsApproval from each of the five
  // states, so a changed text cannot go out on an earlier approval. Targets are queued only where
  // the post ends up scheduled, and those are the rows that kick.
  const std::vector<Row> rows = {
      {PostStatus::draft, Actor::user, PostStatus::draft, TargetStatus::failed, false},
      {PostStatus::needsApproval, Actor::user, PostStatus::needsApproval, TargetStatus::failed,
       false},
      {PostStatus::rejected, Actor::user, PostStatus::draft, TargetStatus::failed, false},
      {PostStatus::scheduled, Actor::user, PostStatus::scheduled, TargetStatus::queued, true},
      {PostStatus::failed, Actor::user, PostStatus::scheduled, TargetStatus::queued, true},
      {PostStatus::draft, Actor::agent, PostStatus::needsApproval, TargetStatus::pending, false},
      {PostStatus::needsApproval, Actor::agent, PostStatus::needsApproval, TargetStatus::pending,
       false},
      {PostStatus::rejected, Actor::agent, PostStatus::needsApproval, TargetStatus::pending, false},
      {PostStatus::scheduled, Actor::agent, PostStatus::needsApproval, TargetStatus::pending,
       false},
      {PostStatus::failed, Actor::agent, PostStatus::needsApproval, TargetStatus::pending, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(wireString(row.before)) + " by " + wireString(row.actor));
    // Sets a retry time and an approval time on each post, so that clearing them or keeping them
    // becomes visible.
    const Post before = addPost(row.before, {x}, std::nullopt, TargetStatus::failed, [&](Post& p) {
      p.targets[0].retryAt = clock.now();
      p.approvedAt = clock.now();
    });
    // Each post gets a waiting approval, even in states that would not normally have one, to show
    // what the edit does with it.
    Approval waiting;
    waiting.id = Ids::make("apr");
    waiting.postId = before.id;
    waiting.requestedAt = clock.now();
    db.write([&](WriteTx& tx) { Docs::save(tx, waiting); });
    // Posts of earlier rows stay in the store, but kicks and events are reset so that the checks
    // count this edit alone.
    kicks = 0;
    recorder.clear();

    // Only the note changes. The moves in state therefore follow from the edit as such and not
    // from new text, time or targets.
    DraftsUpdateParams params;
    params.postId = before.id;
    params.revision = 1;
    params.note = "changed";
    const Post after = service->draftsUpdate(params, row.actor);

    EXPECT_EQ(after, stored(before.id));
    EXPECT_EQ(after.status, row.after);
    EXPECT_EQ(after.revision, 2);
    EXPECT_EQ(after.note, "changed");
    EXPECT_EQ(after.targets[0].status, row.targets);
    // Queueing a target clears its retry time. Targets that stay failed or fall back to pending
    // keep theirs.
    EXPECT_EQ(after.targets[0].retryAt.has_value(),
              row.targets == TargetStatus::failed || row.targets == TargetStatus::pending);
    // An agent's edit withdraws the earlier approval time, while the user's own edit leaves it in
    // place.
    EXPECT_EQ(after.approvedAt.has_value(), row.actor == Actor::user);
    EXPECT_EQ(kicks.load(), row.kicked ? 1 : 0);
    EXPECT_EQ(recorder.kinds(), (std::vector<CoreEventKind>{CoreEventKind::postsChanged,
                                                            CoreEventKind::approvalsChanged}));

    // Filtered by post, since approvals from earlier rows are still stored.
    const std::vector<Approval> list = approvals(before.id);
    // The user's edit carries the waiting approval forward: still one record, still pending, now
    // for revision 2. Without this it would ask about a revision that no longer exists.
    if (row.actor == Actor::user) {
      ASSERT_EQ(list.size(), 1u);
      EXPECT_EQ(list[0].decision, ApprovalDecision::pending);
      EXPECT_EQ(list[0].postRevision, 2);
    } else {
      // The agent's edit closes the old request as rejected, with a note naming the new revision,
      // and opens a second one. So one request at most is pending per post.
      ASSERT_EQ(list.size(), 2u);
      EXPECT_EQ(list[0].decision, ApprovalDecision::rejected);
      EXPECT_EQ(list[0].note, "Superseded by revision 2");
      EXPECT_EQ(list[1].decision, ApprovalDecision::pending);
      EXPECT_EQ(list[1].postRevision, 2);
      EXPECT_EQ(list[1].requestedBy, Actor::agent);
    }
    const auto ops = operations("drafts.update");
    // Each row adds one more such record, so the last one belongs to this row.
    EXPECT_EQ(ops.back().detail, "Revision 2");
    EXPECT_EQ(ops.back().actor, row.actor);
  }
}

// Holds one post for each reason to refuse an edit and checks which reason wins when two apply.
TEST_F(PostsTest, EditRefusalsInTheirOrder) {
  const Account x = addAccount(Network::x, "maker");
  const Post draft = addPost(PostStatus::draft, {x}, std::nullopt, TargetStatus::pending);
  const Post publishing = addPost(PostStatus::publishing, {x}, std::nullopt, TargetStatus::queued);
  const Post published = addPost(PostStatus::published, {x}, std::nullopt, TargetStatus::published);
  // A failed post can normally be edited, as the table of outcomes shows. Here one target is
  // already published, and that alone makes the edit refused.
  const Post partly =
      addPost(PostStatus::failed, {x, addAccount(Network::threads, "m")}, std::nullopt,
              TargetStatus::failed, [](Post& p) { p.targets[1].status = TargetStatus::published; });
  // The same holds for a scheduled post whose target sits in the network's own scheduler: the
  // target's status decides, not the post's.
  const Post native =
      addPost(PostStatus::scheduled, {x}, std::nullopt, TargetStatus::scheduledNative);

  // Sends a valid text change as the user and returns the refusal, so only the post and the
  // revision vary between calls.
  const auto edit = [&](const std::string& id, int64_t revision) {
    PostsEditParams params;
    params.postId = id;
    params.revision = revision;
    params.text = "New text";
    return refusal([&] { service->postsEdit(params, Actor::user); });
  };
  const CoreError stale = edit(draft.id, 3);
  EXPECT_EQ(stale.code(), RpcErrorCode::conflict);
  EXPECT_EQ(stale.message(), "Post " + draft.id + " is at revision 1, not 3. Read it again.");
  EXPECT_EQ(stale.hint(),
            "The object changed since you read it. Read it again and retry with the new "
            "revision.");
  // A stale revision is reported before a wrong state.
  EXPECT_EQ(edit(published.id, 7).code(), RpcErrorCode::conflict);

  EXPECT_EQ(edit("post_gone", 1).message(), "Post post_gone was not found.");
  EXPECT_EQ(edit(publishing.id, 1).message(),
            "Post " + publishing.id + " is publishing and cannot be changed.");
  EXPECT_EQ(edit(published.id, 1).message(),
            "Post " + published.id + " is published and cannot be changed.");
  for (const Post& p : {partly, native}) {
    const CoreError e = edit(p.id, 1);
    EXPECT_EQ(e.code(), RpcErrorCode::invalidState);
    EXPECT_EQ(e.message(), "Post " + p.id +
                               " is already in a network's scheduler or partly published. The "
                               "user must handle it in the app.");
  }
  // A proposed time must lie ahead; an empty text is refused before reading.
  const CoreError past = refusal([&] {
    // The time equals the clock's present moment, which already counts as past; the bound is
    // exclusive, as the accepted call one second later confirms.
    service->scheduleProposeTime({draft.id, 1, clock.now(), std::nullopt}, Actor::agent);
  });
  EXPECT_EQ(past.message(), "The proposed time is in the past.");
  // Compares with the post as first seeded, so neither the stale edit nor the refused time touched
  // any field or the revision.
  EXPECT_EQ(stored(draft.id), draft);
  EXPECT_TRUE(operations().empty());
  EXPECT_TRUE(recorder.events().empty());

  // A second later is accepted.
  const Post proposed =
      service->scheduleProposeTime({draft.id, 1, clock.now() + 1s, std::nullopt}, Actor::agent);
  EXPECT_EQ(proposed.scheduledAt, clock.now() + 1s);
}

// A target whose write could not be confirmed might already be public, and queueing it again could
// post it twice. A move therefore requeues only the target with an ordinary failure and leaves the
// other to an explicit retry.
TEST_F(PostsTest, TheUsersMoveKeepsAnUnconfirmedWriteWaitingForTheUser) {
  const Account x = addAccount(Network::x, "maker");
  const Account threads = addAccount(Network::threads, "maker");
  const Post post =
      addPost(PostStatus::failed, {x, threads}, clock.now(), TargetStatus::failed, [&](Post& p) {
        p.targets[0].status = TargetStatus::needsYou;
        p.targets[0].lastError =
            OutcomeError{OutcomeClass::unknownWrite, "Not confirmed.", std::nullopt, clock.now()};
        p.targets[1].lastError =
            OutcomeError{OutcomeClass::shape, "Too long.", std::nullopt, clock.now()};
      });

  const Timestamp later = clock.now() + 60min;
  const Post moved =
      service->postsReschedule({post.id, later, std::nullopt, std::nullopt}, Actor::user);
  EXPECT_EQ(moved.scheduledAt, later);
  EXPECT_EQ(moved.targets[0].status, TargetStatus::needsYou);  // may already be out
  EXPECT_EQ(moved.targets[1].status, TargetStatus::queued);
  EXPECT_EQ(moved.status, PostStatus::failed);  // derived from its targets
  // One target is now queued for an hour ahead, yet the move causes no kick.
  EXPECT_EQ(kicks.load(), 0);

  // The user's own retry is what sends it again.
  const Post retried = service->postsRetry({post.id}, Actor::user);
  // An explicit retry does requeue the unconfirmed target. With no held target left, the post's
  // status goes from failed to scheduled.
  EXPECT_EQ(retried.targets[0].status, TargetStatus::queued);
  EXPECT_EQ(retried.status, PostStatus::scheduled);
  // Counts one target and not two, because the move had already queued the other.
  EXPECT_EQ(operations("posts.retry").back().detail, "Retry 1 target(s)");
}

// Follows the longer path of an agent's move and the user's approval. Both steps change the status
// of targets, so each must pass over the unconfirmed one.
TEST_F(PostsTest, AnAgentsMoveAndTheApprovalKeepAnUnconfirmedWriteWaitingForTheUser) {
  const Account x = addAccount(Network::x, "maker");
  const Account threads = addAccount(Network::threads, "maker");
  const Post post =
      addPost(PostStatus::failed, {x, threads}, clock.now(), TargetStatus::failed, [&](Post& p) {
        p.targets[0].status = TargetStatus::needsYou;
        p.targets[0].lastError =
            OutcomeError{OutcomeClass::unknownWrite, "Not confirmed.", std::nullopt, clock.now()};
      });

  const Timestamp later = clock.now() + 60min;
  const Post moved =
      service->postsReschedule({post.id, later, std::nullopt, std::nullopt}, Actor::agent);
  EXPECT_EQ(moved.status, PostStatus::needsApproval);
  EXPECT_EQ(moved.targets[0].status, TargetStatus::needsYou);
  // The ordinary failure falls back to pending under the agent's move and is queued only by the
  // approval below.
  EXPECT_EQ(moved.targets[1].status, TargetStatus::pending);

  service->approvalsApprove({{post.id}, std::nullopt, std::nullopt}, Actor::user, {});
  const Post approved = service->postsGet({post.id});
  EXPECT_EQ(approved.targets[0].status, TargetStatus::needsYou);  // may already be out
  // The error has to survive as well as the status, since its outcome is what records that the
  // write was never confirmed.
  ASSERT_TRUE(approved.targets[0].lastError);
  EXPECT_EQ(approved.targets[0].lastError->outcome, OutcomeClass::unknownWrite);
  EXPECT_EQ(approved.targets[1].status, TargetStatus::queued);
}

// A list given in an edit replaces the stored one as a whole; it is not merged with it.
TEST_F(PostsTest, EditsReplaceTargetsAndMedia) {
  const Account x = addAccount(Network::x, "maker");
  const Account threads = addAccount(Network::threads, "maker");
  const MediaItem image = addMedia(MediaKind::image);
  const Post post = addPost(PostStatus::scheduled, {x}, std::nullopt, TargetStatus::queued);

  PostsEditParams params;
  params.postId = post.id;
  params.revision = 1;
  params.targets = inputs({x, threads});
  // The same image twice is accepted and kept twice, in order; media are not reduced to distinct
  // items, unlike accounts, which may not repeat on creation.
  params.mediaIds = std::vector<std::string>{image.id, image.id};
  const Post edited = service->postsEdit(params, Actor::user);
  ASSERT_EQ(edited.targets.size(), 2u);
  EXPECT_NE(edited.targets[0].id, post.targets[0].id);  // new targets, even for the same account
  EXPECT_EQ(edited.targets[1].status, TargetStatus::queued);
  EXPECT_EQ(edited.mediaIds, (std::vector<std::string>{image.id, image.id}));

  // Creation's target count does not bind an edit.
  params.revision = 2;
  // A list that is set but empty removes all targets. Leaving the field unset keeps them, as in
  // the edits above that change only the note.
  params.targets = std::vector<TargetInput>{};
  params.mediaIds.reset();
  EXPECT_TRUE(service->postsEdit(params, Actor::user).targets.empty());
}

// ---- Queries ----

TEST_F(PostsTest, ListFiltersAndOrder) {
  const Account x = addAccount(Network::x, "maker");
  const Timestamp t0 = clock.now();
  const auto at = [&](int hours) { return t0 + std::chrono::hours(hours); };
  // Moves the clock on before adding, so change times strictly increase and the order among posts
  // with the same scheduled time, or with none, is certain.
  const auto add = [&](PostStatus status, std::optional<Timestamp> when) {
    clock.advance(1s);  // later posts are changed later
    return addPost(status, {x}, when, TargetStatus::queued).id;
  };
  const std::string late = add(PostStatus::scheduled, at(5));
  const std::string early = add(PostStatus::publishing, at(1));
  const std::string earlySibling = add(PostStatus::published, at(1));  // changed later
  const std::string draftOld = add(PostStatus::draft, std::nullopt);
  const std::string proposal = add(PostStatus::needsApproval, std::nullopt);
  const std::string rejected = add(PostStatus::rejected, at(3));
  const std::string failed = add(PostStatus::failed, at(2));

  // Keeps the order of the returned items, so the comparisons below test sorting as well as
  // filtering.
  const auto ids = [&](PostsListParams params) {
    std::vector<std::string> out;
    for (const Post& p : service->postsList(params).items) out.push_back(p.id);
    return out;
  };
  using Ids = std::vector<std::string>;
  // Timed posts come first by time: hour 1 twice, with the later change leading, then hours 2, 3
  // and 5. The two without a time follow, most recently changed first.
  EXPECT_EQ(ids({}), (Ids{earlySibling, early, failed, rejected, late, proposal, draftOld}));
  EXPECT_EQ(ids({PostFilter::all, std::nullopt, std::nullopt, std::nullopt}), ids({}));
  // The scheduled filter also takes in posts that are being published, so `early` appears here.
  EXPECT_EQ(ids({PostFilter::scheduled, std::nullopt, std::nullopt, std::nullopt}),
            (Ids{early, late}));
  EXPECT_EQ(ids({PostFilter::needsApproval, std::nullopt, std::nullopt, std::nullopt}),
            (Ids{proposal}));
  EXPECT_EQ(ids({PostFilter::draft, std::nullopt, std::nullopt, std::nullopt}), (Ids{draftOld}));
  EXPECT_EQ(ids({PostFilter::published, std::nullopt, std::nullopt, std::nullopt}),
            (Ids{earlySibling}));
  EXPECT_EQ(ids({PostFilter::failed, std::nullopt, std::nullopt, std::nullopt}), (Ids{failed}));
  // from inclusive, to exclusive; untimed posts never match a bound.
  EXPECT_EQ(ids({std::nullopt, at(2), at(5), std::nullopt}), (Ids{failed, rejected}));
  EXPECT_EQ(ids({std::nullopt, at(2), std::nullopt, std::nullopt}), (Ids{failed, rejected, late}));
  EXPECT_EQ(ids({PostFilter::scheduled, std::nullopt, at(5), std::nullopt}), (Ids{early}));
  // Equal bounds form an empty range, even though two posts lie exactly at hour 1.
  EXPECT_TRUE(ids({std::nullopt, at(1), at(1), std::nullopt}).empty());
  // The limit is raised to one and cut to 500.
  EXPECT_EQ(ids({std::nullopt, std::nullopt, std::nullopt, 0}), (Ids{earlySibling}));
  EXPECT_EQ(ids({std::nullopt, std::nullopt, std::nullopt, -4}), (Ids{earlySibling}));
  EXPECT_EQ(ids({std::nullopt, std::nullopt, std::nullopt, 2}), (Ids{earlySibling, early}));
  EXPECT_EQ(ids({std::nullopt, std::nullopt, std::nullopt, 1000}).size(), 7u);

  // The drafts list joins drafts and proposals, again latest change first, and leaves the rejected
  // post out.
  std::vector<std::string> drafts;
  for (const Post& p : service->draftsList().items) drafts.push_back(p.id);
  EXPECT_EQ(drafts, (Ids{proposal, draftOld}));
}

// The text encoded post by post as the store reads them is the coder's text of
// the whole list: empty, one post, several with slashes and other scripts.
TEST_F(PostsTest, DraftsListTextIsTheCodersTextOfTheList) {
  const Account x = addAccount(Network::x, "maker");
  // With no posts the text is still an object holding an empty list.
  EXPECT_EQ(service->draftsListJson(), R"({"items":[]})");
  addPost(PostStatus::draft, {x}, std::nullopt, TargetStatus::pending,
          [](Post& p) { p.text = "see https://example.com/a/b \u00e9t\u00e9 \u2713"; });
  // Compares the texts character by character, so differences in escaping, key order or separators
  // would fail too.
  EXPECT_EQ(service->draftsListJson(), JSONCoding::encode(service->draftsList()));
  for (int i = 0; i < 3; ++i) {
    clock.advance(std::chrono::seconds(1));
    addPost(i == 1 ? PostStatus::needsApproval : PostStatus::draft, {x}, std::nullopt,
            TargetStatus::pending);
  }
  // A scheduled post must stay out of the list: one draft from above and three from the loop make
  // the four expected.
  addPost(PostStatus::scheduled, {x}, clock.now(), TargetStatus::queued);
  EXPECT_EQ(service->draftsList().items.size(), 4u);
  EXPECT_EQ(service->draftsListJson(), JSONCoding::encode(service->draftsList()));
}

// After random saves, re-saves, deletes and changes the document operations do
// not make, the kept keys list the rows, in the order, that the list's query
// gives: ties of time and change time included.
TEST_F(PostsTest, ListsFromKeptKeysMatchTheQueryThroughChanges) {
  const Account x = addAccount(Network::x, "maker");
  // The fixed seed and the plain remainder below give the same sequence of choices on each run, so
  // a failing step can be repeated.
  std::mt19937 random(5);
  // Gives a number from 0 to n - 1; n must be positive, hence the check for empty `ids` before
  // picking from it.
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const Timestamp base = clock.now();
  const auto at = [&](int i) { return base + std::chrono::hours(i); };
  // Mixes filters, open and closed time ranges, and limits small enough to cut the result, so that
  // a wrong order at the cut also changes which rows appear.
  const std::vector<PostsListParams> lists = {
      {},
      {PostFilter::draft, std::nullopt, std::nullopt, 500},
      {PostFilter::scheduled, std::nullopt, std::nullopt, 7},
      {PostFilter::failed, at(1), std::nullopt, std::nullopt},
      {std::nullopt, at(1), at(3), 3},
      {std::nullopt, std::nullopt, at(2), std::nullopt},
  };
  // Serves as the reference: it states filter, bounds, order and limit in one query, without using
  // the service.
  const auto query = [&](const PostsListParams& p) {
    // A null argument switches its condition off, because each one reads "? IS NULL OR ...". That
    // is why `first`, `from` and `to` are each passed twice.
    DbValue first = nullptr, second = nullptr;
    // The query has two slots for a status. A filter for one status fills both with the same
    // value, while scheduled needs two different ones.
    if (p.filter == PostFilter::draft) first = second = "draft";
    if (p.filter == PostFilter::failed) first = second = "failed";
    if (p.filter == PostFilter::scheduled) {
      first = "scheduled";
      second = "publishing";
    }
    DbValue from = nullptr, to = nullptr;
    if (p.from) from = p.from->secondsSince1970();
    if (p.to) to = p.to->secondsSince1970();
    // A row without a time fails any bound that is set, since comparing null is not true in SQL.
    // Ordering first by "scheduledAt IS NULL" puts timed rows, where it is 0, ahead of the others.
    return db.read([&](const ReadTx& tx) {
      return Docs::fetchAll<Post>(
          tx, {.where = "(? IS NULL OR status IN (?, ?)) AND (? IS NULL OR scheduledAt >= ?) AND "
                        "(? IS NULL OR scheduledAt < ?)",
               .arguments = {first, first, second, from, from, to, to},
               .orderBy = "scheduledAt IS NULL, scheduledAt, updatedAt DESC",
               .limit = std::clamp<int64_t>(p.limit.value_or(500), 1, 500)});
    });
  };
  // Ids stay here after deletion, so later steps may remove a post that is already gone or save a
  // new one under its old id.
  std::vector<std::string> ids;
  for (int step = 0; step < 80; ++step) {
    db.write([&](WriteTx& tx) {
      // Makes one to four changes in one transaction, so several changes to the same post can meet
      // before the lists are read.
      for (int n = pick(4); n >= 0; --n) {
        if (!ids.empty() && pick(6) == 0) {
          Docs::remove<Post>(tx, ids[static_cast<size_t>(pick(static_cast<int>(ids.size())))]);
          continue;
        }
        Post p;
        // Once ids exist, about half of the saves reuse one, which can move a stored post to
        // another status, time and place in the order.
        p.id = !ids.empty() && pick(2) == 0
                   ? ids[static_cast<size_t>(pick(static_cast<int>(ids.size())))]
                   : Ids::make("post");
        if (std::find(ids.begin(), ids.end(), p.id) == ids.end()) ids.push_back(p.id);
        p.status = static_cast<PostStatus>(pick(7));
        // About a third of the posts get no time. The rest share four hours, and change times come
        // from just three values, so ties are frequent.
        if (pick(3) != 0) p.scheduledAt = at(pick(4));
        p.updatedAt = at(pick(3));
        PostTarget t;
        t.id = Ids::make("tgt");
        t.accountId = x.id;
        p.targets.push_back(std::move(t));
        Docs::save(tx, p);
      }
      // Deletes a row by plain SQL, past the document operations, so keys kept only by those would
      // go stale. On an empty table MAX gives null and nothing is deleted.
      if (pick(10) == 0)
        tx.execute("DELETE FROM posts WHERE rowid = (SELECT MAX(rowid) FROM posts)");
    });
    // Compares after the transaction and at each step, so the test stops at the first step where a
    // list goes wrong.
    for (const PostsListParams& params : lists)
      ASSERT_EQ(service->postsList(params).items, query(params)) << "step " << step;
  }
}

TEST_F(PostsTest, ListIsCutAt500) {
  const Account x = addAccount(Network::x, "maker");
  // Saves one post more than the limit, all in a single transaction. They have no time and share
  // one change time, since only the count matters here.
  db.write([&](WriteTx& tx) {
    for (int i = 0; i < 501; ++i) {
      Post p;
      p.id = Ids::make("post");
      p.targets = {};
      p.updatedAt = clock.now();
      Docs::save(tx, p);
    }
  });
  // The cut applies with no limit given as well as to a request for 1000.
  EXPECT_EQ(service->postsList({}).items.size(), 500u);
  EXPECT_EQ(service->postsList({std::nullopt, std::nullopt, std::nullopt, 1000}).items.size(),
            500u);
}

// ---- Deletion and retry ----

TEST_F(PostsTest, DeleteRefusesPublishedAndNativelyScheduledPostsAsAWhole) {
  const Account x = addAccount(Network::x, "maker");
  // This draft heads each refused batch. If posts were deleted one by one without undoing, it
  // would be gone by the end.
  const Post draft = addPost(PostStatus::draft, {x}, std::nullopt, TargetStatus::pending);
  struct Row {
    PostStatus status;
    TargetStatus target;
    std::string message;  // after "Post <id> "
  };
  // In the first two rows the message follows the post's status. In the third it follows the
  // target's, because the post must first be cancelled at the network.
  const std::vector<Row> rows = {
      {PostStatus::published, TargetStatus::published,
       "is published; published posts stay in history."},
      {PostStatus::publishing, TargetStatus::publishing,
       "is publishing; published posts stay in history."},
      {PostStatus::scheduled, TargetStatus::scheduledNative,
       "is in a network's scheduler; cancel it there first (Cancel in Scheduler in the app)."},
  };
  for (const Row& row : rows) {
    const Post kept = addPost(row.status, {x}, clock.now(), row.target);
    const CoreError e = refusal([&] { service->postsDelete({{draft.id, kept.id}}, Actor::user); });
    EXPECT_EQ(e.code(), RpcErrorCode::invalidState);
    EXPECT_EQ(e.message(), "Post " + kept.id + " " + row.message);
  }
  EXPECT_EQ(refusal([&] {
              service->postsDelete({{draft.id, "post_gone"}}, Actor::user);
            }).message(),
            "Post post_gone was not found.");
  // The draft is unchanged after four refused batches, so one bad id, whether refused or missing,
  // stops the entire request.
  EXPECT_EQ(stored(draft.id), draft);
  EXPECT_TRUE(operations().empty());
  EXPECT_TRUE(recorder.events().empty());
}

TEST_F(PostsTest, DeleteRemovesThePostsWithEveryApproval) {
  const Account x = addAccount(Network::x, "maker");
  const Post failed = addPost(PostStatus::failed, {x}, clock.now(), TargetStatus::failed);
  const Post other = addPost(PostStatus::draft, {x}, std::nullopt, TargetStatus::pending);
  // Gives the post an approval of each decision, so decided ones must be removed along with the
  // pending one. The approval of the other post shows that the removal goes by post id.
  db.write([&](WriteTx& tx) {
    for (ApprovalDecision d :
         {ApprovalDecision::pending, ApprovalDecision::approved, ApprovalDecision::rejected}) {
      Approval a;
      a.id = Ids::make("apr");
      a.postId = failed.id;
      a.decision = d;
      Docs::save(tx, a);
    }
    Approval kept;
    kept.id = "apr_kept";
    kept.postId = other.id;
    Docs::save(tx, kept);
  });

  EXPECT_TRUE(service->postsDelete({{failed.id}}, Actor::user).ok);
  EXPECT_EQ(posts(), std::vector<Post>{other});
  ASSERT_EQ(approvals().size(), 1u);
  EXPECT_EQ(approvals()[0].id, "apr_kept");
  ASSERT_EQ(operations().size(), 1u);
  EXPECT_EQ(operations()[0].action, "posts.delete");
  EXPECT_EQ(operations()[0].detail, "Deleted");
  // The audit record keeps the id of the deleted post, so it may point at a post that no longer
  // exists.
  EXPECT_EQ(operations()[0].postId, failed.id);
  EXPECT_EQ(recorder.kinds(), (std::vector<CoreEventKind>{CoreEventKind::postsChanged,
                                                          CoreEventKind::approvalsChanged}));
  EXPECT_EQ(kicks.load(), 0);

  // An empty list changes nothing and still announces both lists.
  recorder.clear();
  EXPECT_TRUE(service->postsDelete({}, Actor::user).ok);
  // Still the one record from the deletion before: an empty request adds none.
  EXPECT_EQ(operations().size(), 1u);
  ASSERT_EQ(recorder.events().size(), 2u);
  EXPECT_TRUE(recorder.events()[0].ids.empty());
}

// Retry queues the held targets of a post and leaves published ones alone. It refuses the whole
// post if an account it needs is stopped or if no target is held.
TEST_F(PostsTest, RetryRequeuesHeldTargetsOrRefuses) {
  const Account x = addAccount(Network::x, "maker");
  const Account stopped =
      addAccount(Network::x, "stopped", [](Account& a) { a.status = AccountStatus::needsYou; });
  // Also stopped, but connected through a developer app, which changes where the refusal tells the
  // user to resolve it.
  const Account stoppedApp = withDeveloperApp(
      addAccount(Network::x, "viaapp", [](Account& a) { a.status = AccountStatus::needsYou; }),
      "client-1");

  // The stopped account's target is already published, so its account is not needed and must not
  // block the retry of the other one.
  const Post mixed =
      addPost(PostStatus::failed, {x, stopped}, clock.now(), TargetStatus::failed, [&](Post& p) {
        p.targets[0].retryAt = clock.now();
        p.targets[1].status = TargetStatus::published;
      });
  const Post retried = service->postsRetry({mixed.id}, Actor::user);
  EXPECT_EQ(retried.status, PostStatus::scheduled);
  EXPECT_EQ(retried.targets[0].status, TargetStatus::queued);
  // The old retry time goes away when the target is queued again.
  EXPECT_FALSE(retried.targets[0].retryAt);
  EXPECT_EQ(retried.targets[1].status, TargetStatus::published);
  EXPECT_EQ(operations("posts.retry").back().detail, "Retry 1 target(s)");
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::postsChanged});
  EXPECT_EQ(kicks.load(), 1);

  struct Row {
    Post post;
    std::string message;
  };
  // In the first row one account could go ahead, yet the stopped one blocks both targets. The
  // third also includes the stopped account, but its targets are already queued, so the answer is
  // that nothing can be retried. An empty message stands for that answer, whose text needs the id
  // of a post created in this very list.
  const std::vector<Row> rows = {
      {addPost(PostStatus::failed, {x, stopped}, clock.now(), TargetStatus::rateLimited),
       "@stopped is stopped. Resolve it in the browser window and resume the account first."},
      {addPost(PostStatus::failed, {stoppedApp}, clock.now(), TargetStatus::needsYou),
       "@viaapp is stopped. Resolve it on the network's own site or app and resume the account "
       "first."},
      {addPost(PostStatus::scheduled, {x, stopped}, clock.now(), TargetStatus::queued), ""},
      {addPost(PostStatus::draft, {x}, std::nullopt, TargetStatus::pending), ""},
  };
  // Drops the event of the successful retry above, so the final check covers the refusals alone.
  recorder.clear();
  for (const Row& row : rows) {
    const CoreError e = refusal([&] { service->postsRetry({row.post.id}, Actor::user); });
    EXPECT_EQ(e.code(), RpcErrorCode::invalidState);
    EXPECT_EQ(e.message(),
              row.message.empty() ? "Post " + row.post.id + " has nothing to retry." : row.message);
    EXPECT_EQ(stored(row.post.id), row.post);  // no target of it requeued
  }
  EXPECT_TRUE(recorder.events().empty());
}

}  // namespace
}  // namespace larkwell
