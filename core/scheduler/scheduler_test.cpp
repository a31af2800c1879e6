/*
 * Runs the scheduler against the fixture's engine, whose publish answer each test sets through
 * onPublish, and then reads the stored post to see what became of its targets. Most tests call
 * tick() themselves: it returns only after its operations have ended, so results can be checked at
 * once. The tests of kicks and of the loop have work done on pool threads and poll for it instead.
 * Publish answers also run on pool threads, so what they share with the test is guarded by locks.
 */
#include "core/scheduler/scheduler.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "core/rules/rate_limit_rules.h"
#include "core/scheduler/scheduler_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

// Holds publish calls until released and measures how many run at once, in all
// and per account.
class Gate {
 public:
  // Counts the call in, waits for the gate and counts it out. The wait gives up the mutex, so
  // further calls can enter and be counted while earlier ones are held.
  EngineOperationResult pass(const EnginePublishParams& params) {
    std::unique_lock lock(mutex_);
    ++running_;
    ++perAccount_[params.account.accountId];
    maxRunning_ = std::max(maxRunning_, running_);
    maxPerAccount_ = std::max(maxPerAccount_, perAccount_[params.account.accountId]);
    // Wakes waitRunning, which waits on the same condition variable for the new count.
    changed_.notify_all();
    // Once the gate is open this does not block, so later publishes go straight through.
    changed_.wait(lock, [&] { return open_; });
    --running_;
    --perAccount_[params.account.accountId];
    changed_.notify_all();
    EngineOperationResult result;
    result.operationId = params.operationId;
    result.outcome = OutcomeClass::ok;
    result.method = ConnectionMethod::inPage;
    result.message = "Published.";
    return result;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Looks at the calls held right now, not at the total so far. It gives up after 30 seconds and
  // returns false, so a scheduler that starts too few calls fails the test instead of hanging it.
  bool waitRunning(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return running_ >= n; });
  }
  int maxRunning() {
    std::lock_guard lock(mutex_);
    return maxRunning_;
  }
  int maxPerAccount() {
    std::lock_guard lock(mutex_);
    return maxPerAccount_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  // running_ goes up and down with the calls; the two maxima only grow.
  int running_ = 0, maxRunning_ = 0, maxPerAccount_ = 0;
  std::map<std::string, int> perAccount_;
};

struct SchedulerTest : ::testing::Test, testing::ServiceFixture {
  // The pool and the log lines are declared before the scheduler because it keeps a reference to
  // the one and its log function writes to the other.
  WorkerPool pool{2};
  std::vector<std::string> logged;
  // Without autoKick a change in the service starts no tick, so a test decides when targets are
  // picked.
  std::shared_ptr<Scheduler> scheduler = Scheduler::create(
      *service, pool, false, [this](const std::string& line) { logged.push_back(line); });
  Locked<std::vector<EnginePublishParams>> sent;

  // Runs while all members still exist, so the loop is cancelled and this reference dropped before
  // the pool goes.
  ~SchedulerTest() override {
    scheduler->stop();
    scheduler.reset();
  }
  void publishAnswers(OutcomeClass outcome) {
    engine->onPublish.withLock([&](auto& f) {
      // Replaces the answer set before and keeps the parameters of each call, in the order of the
      // calls.
      f = [this, outcome](const EnginePublishParams& params) {
        sent.withLock([&](auto& v) { v.push_back(params); });
        EngineOperationResult r;
        r.operationId = params.operationId;
        r.outcome = outcome;
        r.method = ConnectionMethod::inPage;
        r.message = "Done.";
        return r;
      };
    });
  }
  // The closure holds its own copy of the error and throws it at every call until another answer
  // is set.
  void publishThrows(CoreError error) {
    engine->onPublish.withLock([&](auto& f) {
      f = [error](const EnginePublishParams&) -> EngineOperationResult { throw error; };
    });
  }
  // Reads the post from the store each time, because the Post a test holds does not change. It
  // gives the first target only, and the post must exist.
  PostTarget target(const Post& post) {
    return db.read([&](const ReadTx& tx) { return Docs::fetch<Post>(tx, post.id); })->targets[0];
  }
};

TEST_F(SchedulerTest, NothingRunsWithoutARunningEngine) {
  const Account a = addAccount(Network::x, "a");
  const Post post = addPost(PostStatus::scheduled, {a}, std::nullopt, TargetStatus::queued);
  // Covers both early returns of tick(): an engine that is attached but not yet running, and below
  // no engine at all.
  engine->setState(EngineState::starting);
  EXPECT_EQ(scheduler->tick(), 0u);
  service->attach(std::shared_ptr<EngineControlling>());
  EXPECT_EQ(scheduler->tick(), 0u);
  EXPECT_EQ(target(post).status, TargetStatus::queued);
  EXPECT_EQ(engine->calls("publish"), 0);
}

TEST_F(SchedulerTest, OneOperationPerAccountAcrossOverlappingTicks) {
  const Account a = addAccount(Network::x, "a");
  const Account b = addAccount(Network::x, "b");
  // Both posts are past due and both name account a, so the first tick can claim a for only one of
  // them, plus b: two operations out of three targets.
  const Post first =
      addPost(PostStatus::scheduled, {a, b}, clock.now() - 20s, TargetStatus::queued);
  const Post second = addPost(PostStatus::scheduled, {a}, clock.now() - 10s, TargetStatus::queued);
  Gate gate;
  engine->onPublish.withLock(
      [&](auto& f) { f = [&](const EnginePublishParams& p) { return gate.pass(p); }; });

  // The first tick runs on a thread of its own, so that the test can wait for
  // its end: only then are its accounts free again.
  auto firstTick = std::async(std::launch::async, [&] { return scheduler->tick(); });
  // Must be declared after firstTick. Locals are destroyed in reverse order, and the future's
  // destructor waits for the tick, which cannot end before the gate opens.
  struct OpenAtExit {
    Gate& gate;
    ~OpenAtExit() { gate.open(); }  // a failed assertion must not leave the tick waiting
  } openAtExit{gate};
  ASSERT_TRUE(gate.waitRunning(2));  // a and b at once
  EXPECT_TRUE(scheduler->isRunningOperations());
  EXPECT_EQ(scheduler->tick(), 0u);  // both accounts are busy: the second post of a waits
  gate.open();
  ASSERT_EQ(firstTick.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(firstTick.get(), 2u);
  // Each operation frees its account before it counts down, so the set is empty by the time tick()
  // returns.
  EXPECT_FALSE(scheduler->isRunningOperations());
  EXPECT_EQ(scheduler->tick(), 1u);  // a is free: its second post goes
  EXPECT_EQ(target(second).status, TargetStatus::published);
  EXPECT_EQ(gate.maxPerAccount(), 1);
  EXPECT_EQ(gate.maxRunning(), 2);
  EXPECT_FALSE(scheduler->isRunningOperations());
  EXPECT_EQ(target(first).status, TargetStatus::published);
}

TEST_F(SchedulerTest, RateBlockHoldsTheTargetUntilItEnds) {
  const Account a = addAccount(Network::x, "a");
  const Post post = addPost(PostStatus::scheduled, {a}, std::nullopt, TargetStatus::queued);
  const Timestamp until = clock.now() + 30min;
  service->extendRateBlock(RateLimitScope::account, a.id, until, "The network asked to slow down");
  publishAnswers(OutcomeClass::ok);
  // The tick counts the targets it claimed, and the block is found only after the claim.
  EXPECT_EQ(scheduler->tick(), 1u);  // held at once, still counted
  const PostTarget t = target(post);
  EXPECT_EQ(t.status, TargetStatus::rateLimited);
  // The hold carries the end of the block itself, so the target waits exactly as long as the block
  // does.
  EXPECT_EQ(t.retryAt, until);
  EXPECT_EQ(t.attempts, 0);
  EXPECT_EQ(t.holdDetail, "The network asked to slow down: waits until " +
                              RateLimitRules::formatTime(until) + ".");
  EXPECT_EQ(operations("publish.rate_block").size(), 1u);
  EXPECT_EQ(engine->calls("publish"), 0);
}

TEST_F(SchedulerTest, WhatTheEngineIsSent) {
  const Account a = addAccount(Network::x, "a", [](Account& acc) { acc.rateCaps.postsPerDay = 7; });
  const Post now = addPost(PostStatus::scheduled, {a}, std::nullopt, TargetStatus::queued,
                           [](Post& p) { p.targets[0].textOverride = "Just for X"; });
  publishAnswers(OutcomeClass::ok);
  ASSERT_EQ(scheduler->tick(), 1u);
  // Two hours ahead, yet the next tick takes it: with native scheduling the post is handed over
  // early, together with its time.
  const Timestamp later = clock.now() + 2h;
  const Post native = addPost(PostStatus::scheduled, {a}, later, TargetStatus::queued,
                              [](Post& p) { p.targets[0].scheduleMode = ScheduleMode::native; });
  ASSERT_EQ(scheduler->tick(), 1u);
  // The two ticks ran one after the other, so entry 0 belongs to the first post and entry 1 to the
  // native one.
  const auto params = sent.current();
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].text, "Just for X");
  EXPECT_EQ(params[0].mode, PublishMode::now);
  EXPECT_FALSE(params[0].scheduledAt);
  EXPECT_FALSE(params[0].allowedMethods);
  EXPECT_FALSE(params[0].apiCredentials);
  EXPECT_FALSE(params[0].mediaHost);
  // Set for the first publish too: the scheduler passes on the list of recent writes even when it
  // is empty.
  EXPECT_TRUE(params[0].recentWrites);
  EXPECT_EQ(params[0].rateCaps.postsPerDay, 7);
  EXPECT_EQ(params[0].operationId.substr(0, 4), "opr_");
  // This post has no override, so the post's own text is sent.
  EXPECT_EQ(params[1].text, "Hello");
  EXPECT_EQ(params[1].mode, PublishMode::nativeSchedule);
  EXPECT_EQ(params[1].scheduledAt, later);
  EXPECT_EQ(target(now).status, TargetStatus::published);
  EXPECT_EQ(target(native).status, TargetStatus::scheduledNative);
}

// The rows differ in how much is known about the post. With engineUnavailable the attempt is taken
// back and the target queued again with 0 attempts; after another error the post may have gone
// out, so the user has to check; missing tokens end the attempt before the engine is called.
TEST_F(SchedulerTest, FailuresBeforeAndDuringThePublishCall) {
  struct Row {
    std::string name;
    std::function<void(SchedulerTest&)> arrange;
    bool developerApp;
    TargetStatus status;
    int64_t attempts;
    // Empty means that the row does not check the message.
    std::string lastError;
  };
  const std::vector<Row> rows = {
      {"engine went away",
       [](SchedulerTest& t) {
         t.publishThrows(
             CoreError(RpcErrorCode::engineUnavailable, "The browser engine is not running."));
       },
       false, TargetStatus::queued, 0, ""},
      {"call timed out",
       [](SchedulerTest& t) {
         t.publishThrows(
             CoreError(RpcErrorCode::internalError, "The engine did not answer in time."));
       },
       false, TargetStatus::needsYou, 1,
       "Not confirmed. Check the account's latest posts before retrying. The engine stopped "
       "during the operation (The engine did not answer in time.)."},
      {"developer app without tokens", [](SchedulerTest& t) { t.publishAnswers(OutcomeClass::ok); },
       true, TargetStatus::needsYou, 1, ""},
  };
  for (const Row& row : rows) {
    Account a = addAccount(Network::x, "a");
    if (row.developerApp) {
      a = withDeveloperApp(a, "client");
      // Without its tokens the service cannot give credentials for the account, and the scheduler
      // records that as an auth outcome.
      secrets->remove(a.id + ".tokens");
    }
    const Post post = addPost(PostStatus::scheduled, {a}, std::nullopt, TargetStatus::queued);
    row.arrange(*this);
    // The engine's call count runs on across the rows, so the last row compares with the count
    // before its tick.
    const int publishesBefore = engine->calls("publish");
    EXPECT_EQ(scheduler->tick(), 1u) << row.name;
    const PostTarget t = target(post);
    EXPECT_EQ(t.status, row.status) << row.name;
    EXPECT_EQ(t.attempts, row.attempts) << row.name;
    if (!row.lastError.empty()) {
      EXPECT_EQ(t.lastError->message, row.lastError) << row.name;
    }
    if (row.developerApp) {
      EXPECT_EQ(engine->calls("publish"), publishesBefore) << row.name;
      EXPECT_EQ(t.lastError->outcome, OutcomeClass::auth);
      const auto account =
          db.read([&](const ReadTx& tx) { return Docs::fetch<Account>(tx, a.id); });
      EXPECT_EQ(account->status, AccountStatus::notConnected);
      EXPECT_EQ(account->statusDetail, "Connect the developer app again");
    }
    // The first row leaves its target queued. If the post stayed, the next row's tick could pick
    // it as well and return 2 instead of 1.
    db.write([&](WriteTx& tx) { Docs::remove<Post>(tx, post.id); });
  }
}

TEST_F(SchedulerTest, AFailedFinishIsLoggedAndLeftForRecovery) {
  const Account a = addAccount(Network::x, "a");
  const Post post = addPost(PostStatus::scheduled, {a}, std::nullopt, TargetStatus::queued);
  // The store refuses to save posts once the engine has answered.
  engine->onPublish.withLock([&](auto& f) {
    // The trigger is made inside the publish call because the start of the attempt must still be
    // saved; only the result after it is refused.
    f = [&](const EnginePublishParams& params) {
      db.write([](WriteTx& tx) {
        tx.execute(
            Sql("CREATE TRIGGER refuse BEFORE INSERT ON posts BEGIN SELECT RAISE(FAIL, 'disk "
                "full'); END"));
      });
      EngineOperationResult r;
      r.operationId = params.operationId;
      r.outcome = OutcomeClass::ok;
      r.method = ConnectionMethod::inPage;
      return r;
    };
  });
  EXPECT_EQ(scheduler->tick(), 1u);
  // One line only: the failure is caught where the result is recorded and does not reach the outer
  // handler, which would report it again.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("disk full"), std::string::npos) << logged[0];
  EXPECT_EQ(target(post).status, TargetStatus::publishing);
  // Recovery has to save the post, which the trigger would refuse as well.
  db.write([](WriteTx& tx) { tx.execute(Sql("DROP TRIGGER refuse")); });
  // This scheduler's recovery ran with its first tick and is not repeated, so the target stays
  // "publishing" here.
  EXPECT_EQ(scheduler->tick(), 0u);          // never picked up again by itself
  Scheduler::create(*service, pool, false);  // the next start recovers it
  EXPECT_EQ(target(post).status, TargetStatus::needsYou);
  EXPECT_EQ(target(post).lastError->outcome, OutcomeClass::unknownWrite);
}

TEST_F(SchedulerTest, TheFirstTickRecoversAPostSavedOtherwiseBeforeItPicks) {
  // A retry of one target while the other was publishing saves the post as
  // "scheduled": the index does not name it, only its document does.
  const Account a = addAccount(Network::x, "a");
  const Account b = addAccount(Network::threads, "b");
  const Post post = addPost(PostStatus::scheduled, {a, b}, std::nullopt, TargetStatus::queued,
                            [](Post& p) { p.targets[0].status = TargetStatus::publishing; });
  // A new scheduler stands for a restart, since the recovery of waiting posts runs once per
  // scheduler.
  auto restarted = Scheduler::create(*service, pool, false);
  // Creation looks only at posts whose own status is "publishing", and this one is "scheduled".
  EXPECT_EQ(target(post).status, TargetStatus::publishing);
  publishAnswers(OutcomeClass::ok);
  EXPECT_EQ(restarted->tick(), 1u);  // the other target only
  const Post recovered = *db.read([&](const ReadTx& tx) { return Docs::fetch<Post>(tx, post.id); });
  // Recovered before the tick asked for due targets, so a's post was not sent a second time.
  EXPECT_EQ(recovered.targets[0].status, TargetStatus::needsYou);
  ASSERT_TRUE(recovered.targets[0].lastError);
  EXPECT_EQ(recovered.targets[0].lastError->outcome, OutcomeClass::unknownWrite);
  EXPECT_EQ(recovered.targets[1].status, TargetStatus::published);
  EXPECT_EQ(engine->calls("publish"), 1);
  EXPECT_EQ(operations("publish.interrupted").size(), 1u);
}

TEST_F(SchedulerTest, ChangesKickATick) {
  // This scheduler installs the kick; the fixture's own was created without one.
  auto kicking = Scheduler::create(*service, pool, true);
  const Account a = addAccount(Network::x, "a");
  publishAnswers(OutcomeClass::ok);
  const Post post = addPost(PostStatus::scheduled, {a}, std::nullopt, TargetStatus::failed);
  service->postsRetry(PostsRetryParams{post.id}, Actor::user);  // requeues and kicks
  // The kick only posts a tick to the pool, so the test polls, for about ten seconds at most (1000
  // * 10 ms).
  for (int i = 0; i < 1000 && target(post).status != TargetStatus::published; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(target(post).status, TargetStatus::published);
}

TEST_F(SchedulerTest, StopThenStartLeavesOneLoop) {
  // Each tick asks an attached engine for its health once, so the number of health checks is the
  // number of ticks.
  auto counting = std::make_shared<testing::PassThroughEngine>(engine);
  service->attach(std::shared_ptr<EngineControlling>(counting));
  // Waits for the expected number of ticks, then a little longer, so that a tick from a loop that
  // should be gone would show up in the count.
  const auto ticksAfterAWhile = [&](int atLeast) {
    for (int i = 0; i < 1000 && counting->healthChecks() < atLeast; ++i)
      std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(1200ms);  // longer than a loop's wait slice
    return counting->healthChecks();
  };
  scheduler->start(60s);
  scheduler->stop();
  scheduler->start(60s);
  // The first loop may or may not have ticked before it was cancelled, so this can be 1 or 2. The
  // later checks therefore count from here.
  const int first = ticksAfterAWhile(1);
  EXPECT_GE(first, 1);
  clock.advance(60s);  // one interval: one more tick from the one loop
  // With first = 2 the total must be 3; a second loop still alive would make it 4.
  EXPECT_EQ(ticksAfterAWhile(first + 1), first + 1);
  scheduler->stop();
  clock.advance(60s);
  // With 0 there is no tick to wait for, only the extra time in which none may come.
  EXPECT_EQ(ticksAfterAWhile(0), first + 1);
}

}  // namespace
}  // namespace larkwell
