/*
 * Runs postsDeleteRemote against a scripted engine and checks the post's targets, the operation
 * log, the error text and the waits that follow. A test stores a post with network ids, scripts
 * the engine's answers, then calls the delete; both the script and the rate sleeper write what
 * they see into the fixture's requests and waits. When the delete is expected to throw, the post
 * is read back from the database, because no result is returned. The script must be set before the
 * delete starts, since the number of requests so far decides which answer is given.
 */
#include <future>

#include <gtest/gtest.h>

#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using testing::ServiceFixture;

struct RemoteDeletesTest : ::testing::Test, ServiceFixture {
  RemoteDeletesTest() {
    // Waits are noted in seconds instead of slept, so a 75-second rate wait takes no time and can
    // be compared exactly. The bases are constructed before this body runs, so service already
    // exists here.
    service->setRateSleeper([this](std::chrono::seconds s) { waits.push_back(s.count()); });
  }
  // Answers the delete requests in order; the last answer repeats.
  void answers(std::vector<EngineOperationResult> results) {
    engine->onDeletePost.withLock([&](auto& f) {
      f = [results, this](const EngineDeleteParams& p) {
        // The request is recorded before its answer is chosen, so the size is this request's
        // number counted from 1. With two answers, request 1 takes index 0, request 2 takes index
        // 1 and request 5 takes min(5, 2) - 1 = 1. The list needs at least one answer: with none
        // the index would wrap below zero.
        requests.push_back(p);
        return results[std::min(requests.size(), results.size()) - 1];
      };
    });
  }
  static EngineOperationResult result(OutcomeClass outcome, std::string message = "",
                                      std::optional<int64_t> retryAfter = std::nullopt) {
    EngineOperationResult r;
    r.outcome = outcome;
    r.method = ConnectionMethod::inPage;
    r.message = std::move(message);
    r.retryAfterSeconds = retryAfter;
    return r;
  }
  // Stores a post whose targets look as if they had reached the network: each gets a remote id
  // built from its own id, so requests for different targets can be told apart. Any status but
  // published puts the post itself on scheduled.
  Post published(const std::vector<Account>& accounts,
                 TargetStatus status = TargetStatus::published) {
    return addPost(
        status == TargetStatus::published ? PostStatus::published : PostStatus::scheduled, accounts,
        clock.now(), status, [](Post& p) {
          for (PostTarget& t : p.targets) {
            t.remoteId = "remote-" + t.id;
            t.remoteUrl = "https://example.com/" + t.id;
            t.usedMethod = ConnectionMethod::inPage;
          }
        });
  }
  // Reads what was committed, for tests in which the delete throws and hands back no post. The
  // post must exist, as the result is dereferenced unchecked.
  Post stored(const std::string& id) {
    return *db.read([&](const ReadTx& tx) { return Docs::fetch<Post>(tx, id); });
  }
  // ADD_FAILURE marks the test as failed but does not leave the function, so a placeholder error
  // with an empty message is returned and the caller's own comparisons still run.
  CoreError failure(const PostsDeleteRemoteParams& params, Actor actor = Actor::user) {
    try {
      service->postsDeleteRemote(params, actor);
    } catch (const CoreError& e) {
      return e;
    }
    ADD_FAILURE() << "the delete did not fail";
    return CoreError(RpcErrorCode::internalError, "");
  }

  std::vector<EngineDeleteParams> requests;
  std::vector<int64_t> waits;
};

TEST_F(RemoteDeletesTest, DeletedTargetIsRemovedAndAudited) {
  const Account a = addAccount(Network::x, "maker");
  const Post p = published({a});
  auto ok = result(OutcomeClass::ok);
  // The attempt is expected to become the delete.attempt record under the engine's name, and
  // verifiedByRead to show as the bracketed confirmation in the delete.finish text.
  ok.attempts = {{ConnectionMethod::inPage, OutcomeClass::ok, "clicked delete", clock.now()}};
  ok.verifiedByRead = true;
  answers({ok});

  const Post after = service->postsDeleteRemote({p.id, std::nullopt}, Actor::user);
  // Only the target turns to removed; the post keeps its published status even though its one
  // target is gone.
  EXPECT_EQ(after.status, PostStatus::published);
  EXPECT_EQ(after.targets[0].status, TargetStatus::removed);
  EXPECT_EQ(after.targets[0].removedAt, clock.now());
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].scheduled);
  EXPECT_EQ(requests[0].remoteId, *p.targets[0].remoteId);

  const auto ops = operations();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].action, "delete.attempt");
  EXPECT_EQ(ops[0].actor, Actor::engine);
  EXPECT_EQ(ops[1].action, "delete.finish");
  EXPECT_EQ(ops[1].detail, "Deleted from X (confirmed by reading the latest posts)");
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::postsChanged});
}

TEST_F(RemoteDeletesTest, CancelledNativeScheduleGoesBackToDraft) {
  const Account a = addAccount(Network::x, "maker");
  const Post p = published({a}, TargetStatus::scheduledNative);
  answers({result(OutcomeClass::ok)});

  const Post after = service->postsDeleteRemote({p.id, std::nullopt}, Actor::user);
  // The scheduledNative target is what sets this flag, and it also makes the audit action
  // cancel.finish instead of delete.finish.
  EXPECT_EQ(requests[0].scheduled, true);
  EXPECT_EQ(after.status, PostStatus::draft);
  const PostTarget& t = after.targets[0];
  EXPECT_EQ(t.status, TargetStatus::pending);
  // One check for four fields: the target must keep no trace of the cancelled schedule.
  EXPECT_FALSE(t.remoteId || t.remoteUrl || t.usedMethod || t.retryAt);
  EXPECT_EQ(operations("cancel.finish").at(0).detail, "Cancelled in X's scheduler");
}

TEST_F(RemoteDeletesTest, ShortRateWaitsAreSatOutOnce) {
  struct Case {
    std::optional<int64_t> retryAfter;
    std::vector<int64_t> waits;
    size_t requests;
  };
  // A wait of up to 75 seconds is sat out and 76 fails at once, as does an answer without a time.
  // 0 and -5 are raised to 1 second. The scripted rate answer repeats, so the second request is
  // refused too, and the single entry in waits shows that no second wait follows.
  const std::vector<Case> cases = {{30, {30}, 2}, {75, {75}, 2}, {0, {1}, 2},
                                   {-5, {1}, 2},  {76, {}, 1},   {{}, {}, 1}};
  for (const Case& c : cases) {
    // The cases share one fixture, so counts left from the case before would spoil the comparisons
    // below.
    requests.clear();
    waits.clear();
    const Post p = published({addAccount(Network::x, "maker")});
    answers({result(OutcomeClass::rate, "Slow down.", c.retryAfter)});
    EXPECT_EQ(failure({p.id, std::nullopt}).message(), "@maker: Delete failed: Slow down.");
    EXPECT_EQ(waits, c.waits);
    ASSERT_EQ(requests.size(), c.requests);
    if (c.requests == 2) {
      // The retry goes out under an operation id of its own.
      EXPECT_NE(requests[0].operationId, requests[1].operationId);
    }
    EXPECT_EQ(stored(p.id).targets[0].lastError->outcome, OutcomeClass::rate);
  }
}

TEST_F(RemoteDeletesTest, CancelledRateWaitLeavesTheTargetUntouched) {
  const Post p = published({addAccount(Network::x, "maker")});
  answers({result(OutcomeClass::rate, "Slow down.", 30)});
  // A sleeper that throws ends the wait early. Its error must come through without the account
  // prefix, and the rate answer already received must leave neither a lastError nor an audit
  // record.
  service->setRateSleeper(
      [](std::chrono::seconds) { throw CoreError(RpcErrorCode::engineUnavailable, "cancelled"); });
  EXPECT_EQ(failure({p.id, std::nullopt}).message(), "cancelled");
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_FALSE(stored(p.id).targets[0].lastError);
  EXPECT_TRUE(operations().empty());
}

TEST_F(RemoteDeletesTest, RateWaitEndsWhenTheServiceClockPassesTheRateTime) {
  service->setRateSleeper({});  // the service's own wait, on its manual clock
  const Post p = published({addAccount(Network::x, "maker")});
  answers({result(OutcomeClass::rate, "Slow down.", 30), result(OutcomeClass::ok)});
  // The delete blocks in its wait, so it runs on another thread while this one moves the clock.
  auto deleting = std::async(std::launch::async, [&] {
    return service->postsDeleteRemote({p.id, std::nullopt}, Actor::user);
  });
  // Nothing but the manual clock moves the wait along: it ends only once the
  // clock has passed the rate time after the first answer.
  std::chrono::seconds moved{0};
  // The deadline is on the real clock, so a delete that never ends cannot keep the loop going
  // forever.
  const auto giveUp = std::chrono::steady_clock::now() + testing::kPatience;
  while (deleting.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < giveUp) {
    clock.advance(std::chrono::seconds(5));
    moved += std::chrono::seconds(5);
  }
  // Checked before get(), which would block on a delete that is still waiting.
  ASSERT_EQ(deleting.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(deleting.get().targets[0].status, TargetStatus::removed);
  EXPECT_EQ(requests.size(), 2u);
  // A lower bound, because the loop may move the clock before the first answer has arrived. In
  // steps of 5 seconds at least six are needed.
  EXPECT_GE(moved, std::chrono::seconds(30));
}

TEST_F(RemoteDeletesTest, FailedTargetDoesNotStopTheNext) {
  const Account a = addAccount(Network::x, "first");
  const Account b = addAccount(Network::x, "second");
  const Post p = published({a, b});
  answers({result(OutcomeClass::shape, "No delete button."), result(OutcomeClass::ok)});

  // The error is thrown only after the second account's delete has run, and it names just the
  // account that failed.
  EXPECT_EQ(failure({p.id, std::nullopt}).message(), "@first: Delete failed: No delete button.");
  const Post after = stored(p.id);
  EXPECT_EQ(after.targets[0].status, TargetStatus::published);
  EXPECT_EQ(after.targets[1].status, TargetStatus::removed);
}

TEST_F(RemoteDeletesTest, EngineFailureIsRecordedAsUnconfirmed) {
  const Post p = published({addAccount(Network::x, "maker")});
  engine->onDeletePost.withLock([](auto& f) {
    // An exception that is no CoreError says nothing about whether the post was deleted, so the
    // target stays published with the outcome unknownWrite.
    f = [](const EngineDeleteParams&) -> EngineOperationResult {
      throw std::runtime_error("process exited");
    };
  });
  const std::string expected =
      "Delete not confirmed. Check the account before trying again. The engine stopped during "
      "the delete (process exited).";
  EXPECT_EQ(failure({p.id, std::nullopt}).message(), "@maker: " + expected);
  const PostTarget t = stored(p.id).targets[0];
  EXPECT_EQ(t.status, TargetStatus::published);
  EXPECT_EQ(t.lastError->outcome, OutcomeClass::unknownWrite);
  EXPECT_EQ(t.lastError->message, expected);
}

TEST_F(RemoteDeletesTest, RefusalsBeforeAnyDelete) {
  const Account a = addAccount(Network::x, "maker");
  const Post p = published({a});
  answers({result(OutcomeClass::ok)});

  // The actor is checked first: this same post and script would otherwise lead to a delete.
  EXPECT_EQ(failure({p.id, std::nullopt}, Actor::agent).code(), RpcErrorCode::forbidden);
  EXPECT_EQ(failure({p.id, std::nullopt}, Actor::scheduler).code(), RpcErrorCode::forbidden);
  const std::string nothing =
      "Nothing to delete: no published or natively scheduled target with a network id on this "
      "post.";
  // An empty list picks no target, whereas nullopt, used in the other tests, takes the post's
  // targets without a selection.
  EXPECT_EQ(failure({p.id, std::vector<std::string>{}}).message(), nothing);
  // Both posts come straight from addPost, so their targets have no remote id; the second is
  // refused although its target is published.
  const Post queued = addPost(PostStatus::scheduled, {a}, clock.now(), TargetStatus::queued);
  EXPECT_EQ(failure({queued.id, std::nullopt}).message(), nothing);
  const Post noRemote = addPost(PostStatus::published, {a}, clock.now(), TargetStatus::published);
  EXPECT_EQ(failure({noRemote.id, std::nullopt}).message(), nothing);
  EXPECT_TRUE(requests.empty());
}

TEST_F(RemoteDeletesTest, StoppedSecondAccountEndsTheRunAfterTheFirst) {
  const Account a = addAccount(Network::x, "first");
  const Account b =
      addAccount(Network::x, "held", [](Account& x) { x.status = AccountStatus::needsYou; });
  const Post p = published({a, b});
  answers({result(OutcomeClass::ok)});
  // Unlike a delete the engine answers with a failure, a stopped account ends the run with an
  // error of its own. The first account's removal was saved before that and stays.
  EXPECT_EQ(failure({p.id, std::nullopt}).message(),
            "@held is stopped; resolve it in the browser window and resume it first.");
  const Post after = stored(p.id);
  EXPECT_EQ(after.targets[0].status, TargetStatus::removed);
  EXPECT_EQ(after.targets[1].status, TargetStatus::published);
  EXPECT_EQ(requests.size(), 1u);
}

}  // namespace
}  // namespace larkwell
