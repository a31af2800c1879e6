/*
 * Takes targets through the attempt: listed as due, begun, then finished, held, aborted or
 * recovered after a stop. Each test acts through the service and then reads the post and account
 * back from the store, along with the log records, events and analytics that came of it. Most
 * start from begun(), which leaves a target in the state that the finishing calls expect. Engine
 * answers are built by hand with result(), so no network is involved.
 */
#include <gtest/gtest.h>

#include "core/rules/ladder_policy.h"
#include "core/service/core_service.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

struct PublishTest : ::testing::Test, testing::ServiceFixture {
  // Dereferences directly, so the id must exist. Tests read posts again through this because the
  // copies they hold do not follow later changes.
  Post stored(const std::string& id) {
    return *db.read([&](const ReadTx& tx) { return Docs::fetch<Post>(tx, id); });
  }
  Account storedAccount(const std::string& id) {
    return *db.read([&](const ReadTx& tx) { return Docs::fetch<Account>(tx, id); });
  }
  // A result as the engine gives it, with one attempt of the same outcome.
  EngineOperationResult result(OutcomeClass outcome,
                               ConnectionMethod method = ConnectionMethod::inPage) {
    EngineOperationResult r;
    r.operationId = "opr_1";
    r.outcome = outcome;
    r.method = method;
    // The attempt and the result carry different messages, so a record can be traced to the one it
    // was written from.
    r.attempts = {Attempt{method, outcome, "attempt said so", clock.now()}};
    r.message = "engine said so";
    return r;
  }
  // A queued post of one target, begun so that it is publishing.
  Post begun(const Account& account, std::function<void(Post&)> adjust = {}) {
    // The start goes through beginPublish rather than being stored as "publishing", so the attempt
    // count is 1 and the post's status is derived as in a real run. adjust is applied before that
    // start.
    Post post = addPost(PostStatus::scheduled, {account}, std::nullopt, TargetStatus::queued,
                        std::move(adjust));
    EXPECT_TRUE(service->beginPublish(post.id, post.targets[0].id));
    // Returns the post as stored after the start; the local copy still says queued.
    return stored(post.id);
  }
};

TEST_F(PublishTest, DueTargetsFollowStatusTimeModeAndAccount) {
  const Account a = addAccount(Network::x, "a");
  const Account stoppedAccount =
      addAccount(Network::x, "b", [](Account& acc) { acc.status = AccountStatus::needsYou; });
  const Timestamp past = clock.now() - 1min;
  const Timestamp future = clock.now() + 1h;
  // The last field is the expected mode, and no value means that the target must not be listed.
  struct Row {
    std::string name;
    PostStatus postStatus;
    std::optional<Timestamp> at;
    TargetStatus status;
    ScheduleMode scheduleMode;
    std::optional<Timestamp> retryAt;
    bool stopped;
    std::optional<PublishMode> due;
  };
  // The rows vary time, schedule mode, retry time, account and post status. For the post awaiting
  // approval, dueTargets has no check of its own, so that row relies on the candidate list leaving
  // the post out.
  const std::vector<Row> rows = {
      {"queued without a time", PostStatus::scheduled, std::nullopt, TargetStatus::queued,
       ScheduleMode::appHeld, std::nullopt, false, PublishMode::now},
      {"queued in the past", PostStatus::failed, past, TargetStatus::queued, ScheduleMode::appHeld,
       std::nullopt, false, PublishMode::now},
      {"queued in the future, app held", PostStatus::scheduled, future, TargetStatus::queued,
       ScheduleMode::appHeld, std::nullopt, false, std::nullopt},
      {"queued in the future, native", PostStatus::scheduled, future, TargetStatus::queued,
       ScheduleMode::native, std::nullopt, false, PublishMode::nativeSchedule},
      {"rate limited, retry to come", PostStatus::scheduled, past, TargetStatus::rateLimited,
       ScheduleMode::appHeld, future, false, std::nullopt},
      {"rate limited, no retry", PostStatus::scheduled, past, TargetStatus::rateLimited,
       ScheduleMode::appHeld, std::nullopt, false, std::nullopt},
      {"rate limited, retry passed", PostStatus::scheduled, past, TargetStatus::rateLimited,
       ScheduleMode::appHeld, past, false, PublishMode::now},
      {"account needs the user", PostStatus::scheduled, past, TargetStatus::queued,
       ScheduleMode::appHeld, std::nullopt, true, std::nullopt},
      {"post awaits approval", PostStatus::needsApproval, past, TargetStatus::queued,
       ScheduleMode::appHeld, std::nullopt, false, std::nullopt},
      {"already publishing", PostStatus::publishing, past, TargetStatus::publishing,
       ScheduleMode::appHeld, std::nullopt, false, std::nullopt},
  };
  for (const Row& row : rows) {
    const Post post = addPost(row.postStatus, {row.stopped ? stoppedAccount : a}, row.at,
                              row.status, [&](Post& p) {
                                p.targets[0].scheduleMode = row.scheduleMode;
                                p.targets[0].retryAt = row.retryAt;
                              });
    // Stays empty when the post is not listed, which is what the rows without a mode expect.
    std::optional<PublishMode> found;
    for (const auto& due : service->dueTargets())
      if (due.postId == post.id) found = due.mode;
    EXPECT_EQ(found, row.due) << row.name;
    // Removed so that the next row starts without this post.
    db.write([&](WriteTx& tx) { Docs::remove<Post>(tx, post.id); });
  }
}

TEST_F(PublishTest, DueTargetsComeInTimeOrder) {
  const Account a = addAccount(Network::x, "a");
  const Account b = addAccount(Network::x, "b");
  // Stored out of order on purpose: the post due 10 seconds ago comes first and the one due 100
  // seconds ago last, so the order of creation cannot pass for the order of time.
  const Post later =
      addPost(PostStatus::scheduled, {a, b}, clock.now() - 10s, TargetStatus::queued);
  const Post untimed = addPost(PostStatus::scheduled, {b}, std::nullopt, TargetStatus::queued);
  const Post earlier =
      addPost(PostStatus::scheduled, {a}, clock.now() - 100s, TargetStatus::queued);
  std::vector<std::string> order;
  for (const auto& due : service->dueTargets()) order.push_back(due.targetId);
  // The post without a time leads, then the one 100 seconds old, then the one 10 seconds old with
  // its two targets in their own order.
  EXPECT_EQ(order, (std::vector<std::string>{untimed.targets[0].id, earlier.targets[0].id,
                                             later.targets[0].id, later.targets[1].id}));
}

TEST_F(PublishTest, BeginStartsAWaitingTargetOnce) {
  const Account a = addAccount(Network::x, "maker");
  // Starts with a hold text so that the test can see beginPublish remove it.
  const Post post = addPost(PostStatus::scheduled, {a}, std::nullopt, TargetStatus::queued,
                            [](Post& p) { p.targets[0].holdDetail = "held before"; });
  const auto start = service->beginPublish(post.id, post.targets[0].id);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->target.status, TargetStatus::publishing);
  EXPECT_EQ(start->target.attempts, 1);
  EXPECT_FALSE(start->target.holdDetail);
  EXPECT_EQ(start->account.id, a.id);
  EXPECT_EQ(stored(post.id).status, PostStatus::publishing);
  const auto ops = operations("publish.start");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].detail, "Publishing to @maker on X");
  EXPECT_EQ(ops[0].actor, Actor::scheduler);

  recorder.clear();
  // The first start left the target "publishing", which is no longer a status that can be begun.
  EXPECT_FALSE(service->beginPublish(post.id, post.targets[0].id));
  EXPECT_FALSE(service->beginPublish(post.id, "tgt_missing"));
  EXPECT_EQ(stored(post.id).targets[0].attempts, 1);
  // A refused start returns before it registers an event, unlike holdTarget and abortPublish,
  // which announce the post first.
  EXPECT_TRUE(recorder.kinds().empty());
}

TEST_F(PublishTest, BeginFailsTheTargetOfARemovedAccount) {
  const Account a = addAccount(Network::x, "gone");
  const Post post = addPost(PostStatus::scheduled, {a}, std::nullopt, TargetStatus::queued);
  // Removed straight from the store, so the post keeps a target that points to an account that no
  // longer exists.
  db.write([&](WriteTx& tx) { Docs::remove<Account>(tx, a.id); });
  EXPECT_FALSE(service->beginPublish(post.id, post.targets[0].id));
  const PostTarget target = stored(post.id).targets[0];
  EXPECT_EQ(target.status, TargetStatus::failed);
  EXPECT_EQ(target.lastError->message, "The account was removed.");
  EXPECT_EQ(target.lastError->outcome, OutcomeClass::notImplemented);
  // The failure is visible only in the stored post: this path writes neither a log record nor an
  // event.
  EXPECT_TRUE(operations().empty());
  EXPECT_TRUE(recorder.kinds().empty());
}

TEST_F(PublishTest, HoldAndAbortUndoTheAttempt) {
  const Account a = addAccount(Network::x, "a");
  const Post post = begun(a);
  const std::string tid = post.targets[0].id;
  const Timestamp retry = clock.now() + 10min;
  // The attempt counted by begun() is given back here, so the count goes from 1 to 0.
  service->holdTarget(post.id, tid, TargetStatus::rateLimited, "Slow down", retry,
                      "publish.rate_block");
  PostTarget target = stored(post.id).targets[0];
  EXPECT_EQ(target.status, TargetStatus::rateLimited);
  EXPECT_EQ(target.attempts, 0);
  EXPECT_EQ(target.retryAt, retry);
  EXPECT_EQ(target.holdDetail, "Slow down");
  // A second hold never counts below zero; without an action the default one is written.
  service->holdTarget(post.id, tid, TargetStatus::needsYou, "Price", std::nullopt, std::nullopt);
  EXPECT_EQ(stored(post.id).targets[0].attempts, 0);
  // Only the second hold used the default name; the first was logged as "publish.rate_block".
  EXPECT_EQ(operations("publish.held_online").size(), 1u);

  recorder.clear();
  service->abortPublish(post.id, tid);  // not publishing: nothing changes
  EXPECT_EQ(stored(post.id).targets[0].status, TargetStatus::needsYou);
  // The event comes even though nothing changed, because it is registered before the target's
  // status is looked at.
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::postsChanged});

  // A fresh post is needed, since the first one is no longer "publishing" and could not be
  // aborted.
  const Post other = begun(a);
  service->abortPublish(other.id, other.targets[0].id);
  target = stored(other.id).targets[0];
  EXPECT_EQ(target.status, TargetStatus::queued);
  EXPECT_EQ(target.attempts, 0);
}

TEST_F(PublishTest, FinishAppliesTheLadder) {
  // Pairs an engine outcome with the status expected for the target and for its account.
  struct Row {
    OutcomeClass outcome;
    TargetStatus target;
    AccountStatus account;
  };
  const std::vector<Row> rows = {
      {OutcomeClass::ok, TargetStatus::published, AccountStatus::connected},
      {OutcomeClass::shape, TargetStatus::failed, AccountStatus::connected},
      {OutcomeClass::unknownWrite, TargetStatus::needsYou, AccountStatus::connected},
      {OutcomeClass::suspicion, TargetStatus::needsYou, AccountStatus::needsYou},
      {OutcomeClass::auth, TargetStatus::needsYou, AccountStatus::notConnected},
  };
  for (const Row& row : rows) {
    // Each row gets its own account, so one that is stopped or disconnected by a row does not
    // affect the next.
    const Account a = addAccount(Network::x, "maker");
    const Post post = begun(a);
    // Drops the events of the start, leaving those of the finish to be counted.
    recorder.clear();
    service->finishPublish(post.id, post.targets[0].id, result(row.outcome), PublishMode::now);
    const PostTarget target = stored(post.id).targets[0];
    const std::string name(wireString(row.outcome));
    EXPECT_EQ(target.status, row.target) << name;
    EXPECT_EQ(target.usedMethod, ConnectionMethod::inPage) << name;
    EXPECT_EQ(storedAccount(a.id).status, row.account) << name;
    // Only a success that was published now sets the time; the other outcomes leave it empty.
    EXPECT_EQ(target.publishedAt.has_value(), row.outcome == OutcomeClass::ok) << name;
    // Log records pile up over the rows, so the one for this post is picked out by its id.
    std::string finish;
    for (const Operation& op : operations("publish.finish"))
      if (op.postId == post.id) finish = op.detail;
    EXPECT_EQ(finish, LadderPolicy::label(row.target) + ": engine said so") << name;
    const bool accountMoved = row.account != AccountStatus::connected;
    const auto kinds = recorder.kinds();
    // The success row expects 0 as well: its method is inPage, so no developer app count is raised
    // and the account stays untouched.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), CoreEventKind::accountsChanged),
              accountMoved ? 1 : 0)
        << name;
    if (row.outcome == OutcomeClass::unknownWrite) {
      EXPECT_EQ(target.lastError->message,
                "Not confirmed. Check the account's latest posts before retrying. engine said so");
    }
  }
  EXPECT_EQ(operations("account.stopped").size(), 1u);  // suspicion only
  // Each result carries exactly one attempt, which makes five records for five rows.
  EXPECT_EQ(operations("publish.attempt").size(), rows.size());
}

TEST_F(PublishTest, StoppingAStoppedAccountAgainWritesNothing) {
  const Account a = addAccount(Network::x, "a");
  for (int i = 0; i < 2; ++i) {
    const Post post = begun(a);
    // The second post is begun although the account is stopped, as an attempt
    // already under way would be.
    service->finishPublish(post.id, post.targets[0].id, result(OutcomeClass::accountBlocked),
                           PublishMode::now);
  }
  // The second finish finds the account with the same status and detail, so applyAccountStatus
  // returns before it saves or logs.
  EXPECT_EQ(operations("account.stopped").size(), 1u);
  EXPECT_EQ(storedAccount(a.id).statusDetail, "Paused: engine said so");
}

TEST_F(PublishTest, NetworkSchedulerRefusalKeepsThePostHere) {
  const Account a = addAccount(Network::x, "a");
  // Set an hour ahead and native, the case in which dueTargets would hand the post to the
  // network's scheduler early.
  const Post post = begun(a, [&](Post& p) {
    p.scheduledAt = clock.now() + 1h;
    p.targets[0].scheduleMode = ScheduleMode::native;
  });
  service->finishPublish(post.id, post.targets[0].id, result(OutcomeClass::notImplemented),
                         PublishMode::nativeSchedule);
  const PostTarget target = stored(post.id).targets[0];
  EXPECT_EQ(target.status, TargetStatus::queued);
  // The mode has to change along with the status. A target that was queued but still native would
  // be listed as due right away, and the last check of this test would fail.
  EXPECT_EQ(target.scheduleMode, ScheduleMode::appHeld);
  const auto kept = operations("schedule.kept");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].detail,
            "X's scheduler cannot take this post (engine said so); this computer publishes it "
            "at its time.");
  // finishPublish returns before the analytics step when the network's scheduler refuses.
  EXPECT_TRUE(analytics->captured().empty());
  EXPECT_TRUE(service->dueTargets().empty());  // due again only at the post's own time
}

TEST_F(PublishTest, DeveloperAppPostsAreCountedAndTracked) {
  const Account a = withDeveloperApp(addAccount(Network::x, "a"), "client");
  const Post post = begun(a);
  // The method must be officialApi, since successes by other methods do not raise the app's post
  // count.
  EngineOperationResult r = result(OutcomeClass::ok, ConnectionMethod::officialApi);
  r.remoteId = "123";
  r.remoteUrl = "https://x.example/123";
  r.verifiedByRead = true;
  // A single write event, which should turn up in the counters of the account behind the target.
  r.rateEvents = std::vector<RateEvent>{{RateEventKind::write, clock.now()}};
  service->finishPublish(post.id, post.targets[0].id, r, PublishMode::now);
  EXPECT_EQ(storedAccount(a.id).api->postsMade, 1);
  EXPECT_EQ(stored(post.id).targets[0].remoteId, "123");
  // The words in brackets come from verifiedByRead; without that flag the text would end after the
  // engine's message.
  EXPECT_EQ(operations("publish.finish")[0].detail,
            "Published: engine said so (confirmed by reading the latest posts)");
  EXPECT_EQ(service->recentRateEvents(a.id).writes.size(), 1u);
  const auto kinds = recorder.kinds();
  // The account's status did not move here. The event is due to the raised post count alone.
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), CoreEventKind::accountsChanged), kinds.end());
  const auto captured = analytics->captured();
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0].event, "post_published");
  EXPECT_EQ(captured[0].properties.at("method"), AnalyticsValue(std::string("official_api")));
}

TEST_F(PublishTest, OnlyResultsThatReachedTheNetworkAreTracked) {
  const Account x = addAccount(Network::x, "x");
  const Account fixture = addAccount(Network::fixture, "f");
  // Tracked tells whether finishing the result should add one captured event.
  struct Row {
    std::string name;
    Account account;
    EngineOperationResult result;
    bool tracked;
  };
  // Not a success and no attempt listed, so nothing shows that a method was tried.
  EngineOperationResult rateNoAttempts = result(OutcomeClass::rate);
  rateNoAttempts.attempts.clear();
  // The result as a whole is a rate limit, but the shape attempt in its list shows that a method
  // was tried, which is enough to track it.
  EngineOperationResult rateAfterShape = result(OutcomeClass::rate);
  rateAfterShape.attempts = {
      Attempt{ConnectionMethod::inPage, OutcomeClass::shape, "", clock.now()}};
  // A success passes the first check, yet it is left out later because the event would have no
  // method to report.
  EngineOperationResult noMethod = result(OutcomeClass::ok);
  noMethod.method.reset();
  const std::vector<Row> rows = {{"rate without attempts", x, rateNoAttempts, false},
                                 {"rate after a shape attempt", x, rateAfterShape, true},
                                 {"fixture network", fixture, result(OutcomeClass::ok), false},
                                 {"no method", x, noMethod, false}};
  for (const Row& row : rows) {
    // Captured events add up over the rows, so each row is compared with the count just before it.
    const size_t before = analytics->captured().size();
    const Post post = begun(row.account);
    service->finishPublish(post.id, post.targets[0].id, row.result, PublishMode::now);
    EXPECT_EQ(analytics->captured().size(), before + (row.tracked ? 1 : 0)) << row.name;
  }
  // Only the second row is tracked, so the last event is its own. It reports the outcome of the
  // result, "rate", and not the "shape" of the attempt.
  EXPECT_EQ(analytics->captured().back().properties.at("outcome"),
            AnalyticsValue(std::string("rate")));
}

TEST_F(PublishTest, RecoveryHandsInterruptedAttemptsToTheUser) {
  const Account a = addAccount(Network::x, "a");
  // The planned method is set so that the recovery has one to copy into the error and the log
  // record.
  const Post post = begun(a, [](Post& p) { p.targets[0].plannedMethod = ConnectionMethod::webUi; });
  // A queued target that was never begun, to show that recovery leaves such targets as they are.
  const Post waiting = addPost(PostStatus::scheduled, {a}, std::nullopt, TargetStatus::queued);
  recorder.clear();
  EXPECT_EQ(service->recoverInterruptedPublishing(), 1u);
  const Post recovered = stored(post.id);
  EXPECT_EQ(recovered.targets[0].status, TargetStatus::needsYou);
  EXPECT_EQ(recovered.targets[0].lastError->outcome, OutcomeClass::unknownWrite);
  EXPECT_EQ(recovered.targets[0].lastError->message,
            "Not confirmed. Check the account's latest posts before retrying. The app stopped "
            "while this target was being published.");
  // The post's only target now needs the user, and the derived status for that is failed.
  EXPECT_EQ(recovered.status, PostStatus::failed);
  EXPECT_EQ(stored(waiting.id).targets[0].status, TargetStatus::queued);
  const auto ops = operations("publish.interrupted");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].actor, Actor::system);
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::postsChanged});
  // Never requeued by itself.
  for (const auto& due : service->dueTargets()) EXPECT_NE(due.postId, post.id);
  // The first run moved the target out of "publishing", so running it again finds nothing and
  // counts 0.
  EXPECT_EQ(service->recoverInterruptedPublishing(), 0u);
}

}  // namespace
}  // namespace larkwell
