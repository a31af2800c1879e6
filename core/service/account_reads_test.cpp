/*
 * Drives account reads, the status changes they cause and the price confirmation against a
 * scripted engine, and checks the two statistics as plain functions. A read test sets the engine's
 * answer with script(), calls the service, then compares the returned posts or the CoreError with
 * what is left in the database, the operation log and the recorded events. script() has to come
 * before the read, and it also keeps the request, so a test can see what reached the engine. The
 * statistics tests build their posts with posted() and need neither service nor database.
 */
#include <gtest/gtest.h>

#include "core/rules/network_catalog.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using testing::ServiceFixture;

struct AccountReadsTest : ::testing::Test, ServiceFixture {
  // The method is inPage, so a stopping outcome gets the browser wording unless the account uses a
  // developer app. retryAfter matters only for a rate outcome.
  EngineReadAccountResult answer(OutcomeClass outcome, std::string message = "engine says no",
                                 std::optional<int64_t> retryAfter = std::nullopt) {
    EngineReadAccountResult r;
    r.result.outcome = outcome;
    r.result.method = ConnectionMethod::inPage;
    r.result.message = std::move(message);
    r.result.retryAfterSeconds = retryAfter;
    return r;
  }
  // The answer is captured by value, so it outlives the caller's variable and can serve several
  // reads. The function also holds `this` to fill lastRead and must not be called once the fixture
  // is gone.
  void script(EngineReadAccountResult r) {
    engine->onReadAccount.withLock([&](auto& f) {
      f = [r, this](const EngineReadAccountParams& p) {
        lastRead = p;
        return r;
      };
    });
  }
  // Returns the error so that a test can check code and text. If the read succeeds, ADD_FAILURE
  // marks the test failed and lets it go on; FAIL cannot be used in a function that returns a
  // value. The action is fixed, so tests find the log entries under "accounts.latestPosts".
  CoreError readError(const Account& a, const std::string& handle) {
    try {
      service->readThroughAccount(a, handle, 10, Actor::agent, "accounts.latestPosts");
    } catch (const CoreError& e) {
      return e;
    }
    ADD_FAILURE() << "the read did not fail";
    return CoreError(RpcErrorCode::internalError, "");
  }
  // Reads the account afresh, since the copy a test got from addAccount does not show later
  // changes. The account must exist, as the result is dereferenced unchecked.
  Account stored(const std::string& id) {
    return *db.read([&](const ReadTx& tx) { return Docs::fetch<Account>(tx, id); });
  }
  // Gives the network an adapter that bills $0.01 a post and $0.20 with a link. Without this
  // apiInfo finds no price, and the confirmation is refused.
  void priced(Network network) {
    AdapterInfo info;
    info.network = network;
    info.api = AdapterApiInfo{};
    info.api->price = AdapterApiPrice{0.01, 0.2, "price list", "2026-11-01"};
    engine->adapterList.withLock([&](auto& v) { v.push_back(info); });
  }

  // Empty until the scripted engine is asked, so a value proves that the request got there. gtest
  // builds a new fixture for each test, so nothing carries over.
  std::optional<EngineReadAccountParams> lastRead;
};

TEST_F(AccountReadsTest, ReadReturnsPostsAndRecordsAttemptsBeforeTheSummary) {
  const Account a = addAccount(Network::x, "maker");
  auto r = answer(OutcomeClass::ok);
  r.posts.resize(2);
  // Two attempts by different methods, the first a failure, to show that both are logged in order
  // although the read as a whole is ok.
  r.result.attempts = {{ConnectionMethod::officialApi, OutcomeClass::shape, "first", clock.now()},
                       {ConnectionMethod::inPage, OutcomeClass::ok, "second", clock.now()}};
  r.result.rateEvents = std::vector<RateEvent>{{RateEventKind::read, clock.now()}};
  script(r);

  // The limit of 0 and the capital in "Someone" must reach the engine unchanged: the default of 10
  // belongs to accountsLatestPosts, not to this method.
  const auto read = service->readThroughAccount(a, "Someone", 0, Actor::agent, "research.x");
  EXPECT_EQ(read.posts.size(), 2u);
  ASSERT_TRUE(lastRead);
  EXPECT_EQ(lastRead->limit, 0);
  EXPECT_EQ(lastRead->targetHandle, "Someone");
  EXPECT_TRUE(lastRead->operationId.starts_with("opr_"));
  // The list is present but empty, because the request is built before this call's own rate event
  // is recorded. Afterwards that event is the one read on record.
  ASSERT_TRUE(lastRead->recentReads);
  EXPECT_TRUE(lastRead->recentReads->empty());
  EXPECT_EQ(service->recentRateEvents(a.id).reads.size(), 1u);

  const auto ops = operations();
  // Two attempts plus one summary.
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].action, "research.x.attempt");
  EXPECT_EQ(ops[0].actor, Actor::engine);
  EXPECT_EQ(ops[0].detail, "first");
  EXPECT_EQ(ops[1].detail, "second");
  EXPECT_EQ(ops[2].action, "research.x");
  EXPECT_EQ(ops[2].actor, Actor::agent);
  EXPECT_EQ(ops[2].detail, "Read 2 posts of @Someone");
  EXPECT_EQ(stored(a.id).status, AccountStatus::connected);
}

TEST_F(AccountReadsTest, FailedOutcomesBecomeErrorsWithTheNextStep) {
  struct Case {
    OutcomeClass outcome;
    std::optional<int64_t> retryAfter;
    RpcErrorCode code;
    std::string message;
  };
  // The rate rows cover a wait under a minute, a whole number of minutes, a remainder that is cut
  // off and no wait at all. The others pin the prefix each outcome puts before the engine's text.
  const std::vector<Case> cases = {
      {OutcomeClass::rate, 30, RpcErrorCode::rateCapped, "Slow. Try again in 1 minutes."},
      {OutcomeClass::rate, 600, RpcErrorCode::rateCapped, "Slow. Try again in 10 minutes."},
      {OutcomeClass::rate, 119, RpcErrorCode::rateCapped, "Slow. Try again in 1 minutes."},
      {OutcomeClass::rate, {}, RpcErrorCode::rateCapped, "Slow. Try again in 15 minutes."},
      {OutcomeClass::shape, {}, RpcErrorCode::invalidState, "Slow."},
      {OutcomeClass::unknownWrite, {}, RpcErrorCode::invalidState, "Slow."},
      {OutcomeClass::suspicion, {}, RpcErrorCode::invalidState, "Stopped: Slow."},
      {OutcomeClass::accountBlocked, {}, RpcErrorCode::invalidState, "Stopped: Slow."},
      {OutcomeClass::auth, {}, RpcErrorCode::invalidState, "The session for @maker expired: Slow."},
      {OutcomeClass::notImplemented,
       {},
       RpcErrorCode::invalidState,
       "Reading X is not built in this version yet. Slow."},
  };
  for (const Case& c : cases) {
    // A new account for each case, so that a status left by the case before, such as needsYou,
    // cannot get in the way.
    const Account a = addAccount(Network::x, "maker");
    script(answer(c.outcome, "Slow.", c.retryAfter));
    // Asking for another handle is allowed here because the account has no developer app.
    const CoreError e = readError(a, "other");
    EXPECT_EQ(e.code(), c.code) << c.message;
    EXPECT_EQ(e.message(), c.message);
    // The log keeps the engine's bare message; the added advice is only in the error.
    EXPECT_EQ(operations("accounts.latestPosts").back().detail, "Read @other: Slow.");
  }
}

TEST_F(AccountReadsTest, PublishedWithWarningStillReturnsThePosts) {
  const Account a = addAccount(Network::x, "maker");
  auto r = answer(OutcomeClass::publishedWithWarning);
  r.posts.resize(1);
  script(r);
  // This outcome takes the same return as ok, so a warning does not cost the caller the posts.
  EXPECT_EQ(service->readThroughAccount(a, "maker", 10, Actor::user, "a").posts.size(), 1u);
}

TEST_F(AccountReadsTest, ExpiredSessionSignsTheAccountOut) {
  const Account a = addAccount(Network::x, "maker");
  script(answer(OutcomeClass::auth, "Logged out."));
  // The returned error is ignored on purpose: this test is about what the failed read leaves
  // behind.
  readError(a, "maker");

  const Account after = stored(a.id);
  EXPECT_EQ(after.status, AccountStatus::notConnected);
  EXPECT_EQ(after.statusDetail, "Sign in again");
  // An exact comparison works because the fixture's clock does not advance by itself.
  EXPECT_EQ(after.lastCheckedAt, clock.now());
  const auto stopped = operations("account.stopped");
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0].actor, Actor::system);
  EXPECT_EQ(stopped[0].detail, "Signed out: Logged out.");
  // Exactly one event: logging the read emits nothing, only the status change does.
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::accountsChanged});
}

TEST_F(AccountReadsTest, StoppingOutcomesNameTheDeveloperAppWhenItCarriedTheCall) {
  const Account viaApp = withDeveloperApp(addAccount(Network::x, "app"), "client");
  // The method is left unset, so the account's developer app alone has to select the wording.
  EngineOperationResult r;
  r.outcome = OutcomeClass::suspicion;
  r.message = "Restricted.";
  service->applyAccountOutcome(viaApp, r);
  EXPECT_EQ(stored(viaApp.id).status, AccountStatus::needsYou);
  EXPECT_EQ(stored(viaApp.id).statusDetail,
            "The network restricted the account or its developer app. Check it on the network's "
            "own site or app, then resume.");

  const Account browser = addAccount(Network::x, "browser");
  // The message set above is reused. A blocked account gets "Paused: " in its status detail but
  // "Stopped: " in the log.
  r.outcome = OutcomeClass::accountBlocked;
  service->applyAccountOutcome(browser, r);
  EXPECT_EQ(stored(browser.id).statusDetail, "Paused: Restricted.");
  EXPECT_EQ(operations("account.stopped").back().detail, "Stopped: Restricted.");

  // A rate outcome says nothing about the sign-in, so the account must stay connected.
  r.outcome = OutcomeClass::rate;
  const Account untouched = addAccount(Network::x, "calm");
  service->applyAccountOutcome(untouched, r);
  EXPECT_EQ(stored(untouched.id).status, AccountStatus::connected);
}

TEST_F(AccountReadsTest, RefusalsComeBeforeTheEngineAndRecordNothing) {
  // The engine would answer ok, so a refusal that let the read through would show up as a missing
  // error.
  script(answer(OutcomeClass::ok));
  const Account stopped =
      addAccount(Network::x, "held", [](Account& a) { a.status = AccountStatus::needsYou; });
  EXPECT_EQ(readError(stopped, "held").message(),
            "@held is stopped after a security check on X. The user resolves it in the browser "
            "window, then resumes the account.");

  // The error shows the handle as stored, with its capital, although the comparison ignores case.
  const Account viaApp = withDeveloperApp(addAccount(Network::x, "App"), "client");
  EXPECT_EQ(readError(viaApp, "someone").message(),
            "@App uses a developer app; reading other accounts for research needs an account "
            "signed in through its browser profile.");

  // Stopped last, because the engine check comes before the other two refusals and would hide
  // them.
  engine->setState(EngineState::stopped);
  EXPECT_EQ(readError(addAccount(Network::x, "fine"), "x").code(), RpcErrorCode::engineUnavailable);
  // Covers all three refusals at once: the engine was not asked, and the log stayed empty.
  EXPECT_EQ(engine->calls("readAccount"), 0);
  EXPECT_TRUE(operations().empty());
}

TEST_F(AccountReadsTest, AcknowledgingThePriceReleasesOnlyWhatThePriceHeld) {
  priced(Network::x);
  Account a = withDeveloperApp(addAccount(Network::x, "maker"), "client");
  // Needs priced() and the developer app set up first, since the notice exists only while a price
  // is unconfirmed.
  const std::string hold = *service->apiPriceBlock(a);
  const Account other = addAccount(Network::x, "other");

  // One post with two held targets, of which only the first is held for the price, to show that
  // release works per target and not per post. Its amounts differ from the current ones and must
  // not matter.
  const Post held =
      addPost(PostStatus::scheduled, {a, other}, clock.now(), TargetStatus::needsYou, [&](Post& p) {
        // Written when the price was still another figure.
        p.targets[0].holdDetail =
            "X bills your developer account $0.005 a post ($0.10 with a "
            "link). Confirm the price in Settings > Accounts > @maker before "
            "the first post.";
        p.targets[1].holdDetail = "something else";
      });
  // The hold text matches, but the last try may have posted, so queueing it again could publish
  // the post twice.
  const Post unconfirmed =
      addPost(PostStatus::failed, {a}, clock.now(), TargetStatus::needsYou, [&](Post& p) {
        p.targets[0].holdDetail = hold;
        p.targets[0].lastError =
            OutcomeError{OutcomeClass::unknownWrite, "may have posted", {}, {}};
      });
  const Post otherReason = addPost(PostStatus::scheduled, {a}, clock.now(), TargetStatus::needsYou,
                                   [](Post& p) { p.targets[0].holdDetail = "Security check"; });

  const Account saved = service->accountsApiAcknowledgePrice({a.id}, Actor::user);
  ASSERT_TRUE(saved.api);
  EXPECT_EQ(saved.api->priceAcknowledgedAt, clock.now());
  EXPECT_EQ(operations("accounts.apiAcknowledgePrice").back().detail,
            "Confirmed the API price: $0.010 a post, $0.20 with a link");
  // With the confirmation stored, the account has no price notice any more.
  EXPECT_FALSE(service->apiPriceBlock(saved));

  const auto fetch = [&](const std::string& id) {
    return *db.read([&](const ReadTx& tx) { return Docs::fetch<Post>(tx, id); });
  };
  const Post released = fetch(held.id);
  EXPECT_EQ(released.targets[0].status, TargetStatus::queued);
  EXPECT_FALSE(released.targets[0].holdDetail);
  EXPECT_EQ(released.targets[1].status, TargetStatus::needsYou);
  // The other two posts stay with the user: one for its uncertain last try, the other for its
  // different reason.
  EXPECT_EQ(fetch(unconfirmed.id).targets[0].status, TargetStatus::needsYou);
  EXPECT_EQ(fetch(otherReason.id).targets[0].status, TargetStatus::needsYou);

  const auto events = recorder.events();
  // The confirmation's accounts event comes first, then one posts event that lists only the post
  // that was changed.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].kind, CoreEventKind::postsChanged);
  EXPECT_EQ(events[1].ids, std::vector<std::string>{held.id});
  EXPECT_EQ(kicks.load(), 1);
}

TEST_F(AccountReadsTest, AcknowledgingWithoutAPriceIsRefused) {
  // priced() is not called here, so the network has no price to confirm.
  const Account a = addAccount(Network::bluesky, "maker");
  try {
    service->accountsApiAcknowledgePrice({a.id}, Actor::user);
    FAIL();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.code(), RpcErrorCode::invalidParams);
    EXPECT_EQ(e.message(), "Bluesky does not bill per post.");
  }
}

// Builds a post dated a number of hours after the fixture's start. With neither views nor likes
// the metrics stay absent, which is not the same as metrics of zero.
RemotePost posted(int64_t hoursAfterStart, std::optional<int64_t> views,
                  std::optional<int64_t> likes, bool pinned = false) {
  RemotePost p;
  p.postedAt = Timestamp::fromMillis(testing::kFixtureStart.ms + hoursAfterStart * 3'600'000);
  if (views || likes) p.metrics = PostMetrics{views, likes, {}, {}, {}};
  if (pinned) p.pinned = true;
  return p;
}

TEST(AccountStatistics, BaselineIsTheMedianOfTheCountedPosts) {
  struct Case {
    std::vector<RemotePost> posts;
    BaselineMetric metric;
    std::optional<double> expected;
  };
  // An odd number takes the middle value, so 90000 does not pull the result up. An even number
  // averages the middle two: (1200 + 3400) / 2 = 2300. A post without views lends its 40 likes,
  // which makes 5, 40, 100 and a median of 40. The pinned post is left out, and a median of zero
  // gives no baseline.
  const std::vector<Case> cases = {
      {{posted(0, 1200, 1), posted(1, 3400, 1), posted(2, 90000, 1)}, BaselineMetric::views, 3400},
      {{posted(0, 1200, 1), posted(1, 3400, 1), posted(2, 5000, 1), posted(3, 1000, 1)},
       BaselineMetric::views,
       2300},
      {{posted(0, {}, 40), posted(1, 100, 2), posted(2, 5, 9)}, BaselineMetric::views, 40},
      {{posted(0, 100, 2), posted(1, 100, 9)}, BaselineMetric::likes, 5.5},
      {{posted(0, 100, 2), posted(1, 100000, 9, true)}, BaselineMetric::views, 100},
      {{posted(0, 0, 0)}, BaselineMetric::views, std::nullopt},
      {{posted(0, {}, {})}, BaselineMetric::likes, std::nullopt},
      {{}, BaselineMetric::views, std::nullopt},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(CoreService::baseline(cases[i].posts, cases[i].metric), cases[i].expected)
        << "case " << i;
  }
}

TEST(AccountStatistics, PostsPerWeekCountsEveryDatedPostOverTheSpan) {
  std::vector<RemotePost> fortnight;
  // Ten posts spread over 14 days: the last is at 9 * 14 * 24 / 9 = 336 hours. The division cuts
  // the hours in between, which does no harm as only the first and last dates set the span: 10 /
  // 14 * 7 = 5.0.
  for (int i = 0; i < 10; ++i) fortnight.push_back(posted(i * 14 * 24 / 9, {}, {}));
  RemotePost undated;
  RemotePost repost = posted(5, {}, {});
  repost.repost = true;
  struct Case {
    std::vector<RemotePost> posts;
    std::optional<double> expected;
  };
  // Spans of 7 hours and 1 hour count as a full day, giving 3 * 7 = 21 and 2 * 7 = 14. The undated
  // post and the repost drop out, so 48 hours hold two posts: 2 / 2 * 7 = 7. Two posts three days
  // apart give 4.67, rounded to 4.7. The last two rows are left with one usable date, hence no
  // rate.
  const std::vector<Case> cases = {
      {fortnight, 5.0},
      {{posted(0, {}, {}), posted(3, {}, {}), posted(7, {}, {})}, 21.0},
      {{posted(0, {}, {}), posted(48, {}, {}), undated, repost}, 7.0},
      {{posted(0, {}, {}), posted(24 * 3, {}, {})}, 4.7},
      {{posted(0, {}, {}), posted(1, {}, {})}, 14.0},
      {{posted(0, {}, {}), undated}, std::nullopt},
      {{posted(0, {}, {}), posted(10, {}, {}, true)}, std::nullopt},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(CoreService::postsPerWeek(cases[i].posts), cases[i].expected) << "case " << i;
  }
}

}  // namespace
}  // namespace larkwell
