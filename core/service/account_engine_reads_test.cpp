// The account's own latest posts, the product's own TikTok app with creator
// information, and the tracked-account refresh, against the fake engine.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/contract/contract_test_support.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using testing::refusal;
using testing::ServiceFixture;

// Leaving out the views gives a post with no metrics at all, which is not the same as zero views:
// such a post has nothing to score. The age counts back from the fixture's start time, so dates
// don't depend on the real clock.
RemotePost post(std::string id, std::optional<int64_t> views, int64_t hoursAgo = 1) {
  RemotePost p;
  p.remoteId = id;
  p.url = "https://x.example/p/" + id;
  p.text = "Post " + id;
  p.postedAt = testing::kFixtureStart - std::chrono::hours(hoursAgo);
  if (views) p.metrics = PostMetrics{views, {}, {}, {}, {}};
  return p;
}

// The lookup result is dereferenced unchecked, so stored() needs the id of an account that exists.
struct LatestPostsTest : ::testing::Test, ServiceFixture {
  Account stored(const std::string& id) {
    return *db.read([&](const ReadTx& tx) { return Docs::fetch<Account>(tx, id); });
  }
};

// Without a developer app the read goes through onReadAccount. The views it brings back must also
// land on the product's own published post, matched by its remote id.
TEST_F(LatestPostsTest, BrowserReadAsksForTenAndRecordsOwnMetrics) {
  const Account a = addAccount(Network::x, "maker");
  std::optional<EngineReadAccountParams> asked;
  // The fake writes to a local variable by reference, so it may run only while this test body
  // does. The call below is synchronous, which makes reading `asked` afterwards sound.
  engine->onReadAccount.withLock([&](auto& f) {
    f = [&](const EngineReadAccountParams& p) {
      asked = p;
      EngineReadAccountResult r;
      r.result.outcome = OutcomeClass::ok;
      r.profile = RemoteProfile{"maker", {}, {}, 10, {}, {}};
      r.posts = {post("r1", 500)};
      return r;
    };
  });
  // The target carries the same remote id as the post the fake returns. That match is what lets
  // the 500 views find their way from the read to this stored post.
  addPost(PostStatus::published, {a}, std::nullopt, TargetStatus::published,
          [](Post& p) { p.targets[0].remoteId = "r1"; });

  // The limit is left empty here, so the 10 expected below is the service's default and not a
  // value passed through.
  const auto result = service->accountsLatestPosts({a.id, {}}, Actor::agent);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->limit, 10);
  EXPECT_EQ(asked->targetHandle, "maker");
  ASSERT_TRUE(result.profile);
  EXPECT_EQ(result.readAt, clock.now());
  const auto posts = db.read([](const ReadTx& tx) { return Docs::fetchAll<Post>(tx, {}); });
  ASSERT_EQ(posts.size(), 1u);
  ASSERT_TRUE(posts[0].targets[0].metrics);
  EXPECT_EQ(posts[0].targets[0].metrics->views, 500);
  EXPECT_EQ(operations("accounts.latestPosts").back().detail, "Read 1 posts of @maker");
}

// With a developer app the read takes the onReadLatest path. An outcome other than ok becomes a
// refusal carrying the engine's message, but tokens refreshed on the way must still be kept.
TEST_F(LatestPostsTest, DeveloperAppReadKeepsRefreshedTokensEvenWhenItFails) {
  const Account a = withDeveloperApp(addAccount(Network::x, "maker"), "client");
  std::optional<EngineReadLatestParams> asked;
  engine->onReadLatest.withLock([&](auto& f) {
    f = [&](const EngineReadLatestParams& p) {
      asked = p;
      EngineReadLatestResult r;
      r.result.outcome = OutcomeClass::publishedWithWarning;
      r.result.method = ConnectionMethod::officialApi;
      r.result.message = "Partly read.";
      r.result.refreshedTokens = ApiTokens{"fresh", {}, {}, {}, {}};
      return r;
    };
  });
  // A limit of 500 is well above the default of 10 and has to reach the engine unchanged.
  const CoreError e = refusal([&] { service->accountsLatestPosts({a.id, 500}, Actor::agent); });
  EXPECT_EQ(e.code(), RpcErrorCode::invalidState);
  EXPECT_EQ(e.message(), "Partly read.");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->limit, 500);
  ASSERT_TRUE(asked->apiCredentials);
  // The call threw, yet the new token is in the store. If storing depended on success, the next
  // call would go out with the token the engine had already replaced.
  EXPECT_EQ(service->storedTokens(a.id)->tokens.accessToken, "fresh");
  EXPECT_EQ(operations("accounts.latestPosts").back().detail, "Read: Partly read.");
  // The failed developer-app read must not fall back to the browser session.
  EXPECT_EQ(engine->calls("readAccount"), 0);
}

// An auth outcome does two things: the caller gets the engine's own message, and the account is
// marked as not connected, with a detail that names the developer app as the thing to reconnect.
TEST_F(LatestPostsTest, DeveloperAppAuthOutcomeAsksToConnectAgain) {
  const Account a = withDeveloperApp(addAccount(Network::x, "maker"), "client");
  engine->onReadLatest.withLock([&](auto& f) {
    f = [](const EngineReadLatestParams&) {
      EngineReadLatestResult r;
      r.result.outcome = OutcomeClass::auth;
      r.result.message = "Token revoked.";
      return r;
    };
  });
  EXPECT_EQ(refusal([&] {
              service->accountsLatestPosts({a.id, {}}, Actor::user);
            }).message(),
            "Token revoked.");
  const Account after = stored(a.id);
  EXPECT_EQ(after.status, AccountStatus::notConnected);
  EXPECT_EQ(after.statusDetail, "Connect the developer app again");
}

// ---- The product's own TikTok app ----

struct TikTokAppTest : ::testing::Test, ServiceFixture {
  // The variable is cleared first because a value inherited from the shell would make the server
  // available in tests that expect none. Both hooks capture the fixture and record what they
  // receive.
  TikTokAppTest() {
    ::unsetenv("LW_TIKTOK_SERVER");
    service->setServiceLog(
        [this](const std::string& line) { logged.withLock([&](auto& v) { v.push_back(line); }); });
    // The key is read at each fetch, so a test can change clientKey midway and the next switch
    // sees a different app.
    service->setTikTokAppFetch([this](const std::string& server) {
      fetchedFrom.withLock([&](auto& v) { v.push_back(server); });
      return TikTokAppInfo{clientKey.current(), "https://app.example/cb", {}, false};
    });
  }
  // The environment belongs to the whole process, so an override left behind would leak into later
  // tests.
  ~TikTokAppTest() override { ::unsetenv("LW_TIKTOK_SERVER"); }
  Account stored(const std::string& id) {
    return *db.read([&](const ReadTx& tx) { return Docs::fetch<Account>(tx, id); });
  }

  Locked<std::vector<std::string>> logged;
  Locked<std::vector<std::string>> fetchedFrom;
  Locked<std::string> clientKey{std::string("key-1")};
};

// The variable is changed between calls and the answer changes with it, so the service must read
// it afresh and not cache the first result. A plain http address counts as no server.
TEST_F(TikTokAppTest, OverrideMustBeHttpsAndIsLoggedOnce) {
  EXPECT_EQ(service->tiktokServer(), std::nullopt);
  ::setenv("LW_TIKTOK_SERVER", "http://plain.example", 1);
  EXPECT_EQ(service->tiktokServer(), std::nullopt);
  EXPECT_FALSE(service->tiktokLarkwellAppAvailable());
  ::setenv("LW_TIKTOK_SERVER", "https://tiktok.example/base", 1);
  EXPECT_EQ(service->tiktokServer(), "https://tiktok.example/base");
  EXPECT_TRUE(service->tiktokLarkwellAppAvailable());
  // Two calls used the https override but a single line is logged, and the rejected http address
  // left none.
  EXPECT_EQ(logged.current(),
            std::vector<std::string>{"TikTok server from LW_TIKTOK_SERVER in use: "
                                     "https://tiktok.example/base"});
}

// Walks one account through four switches: on without tokens, on again with tokens, on with
// another client key, and off. The server is given with a trailing slash, and the broker address
// must still come out without a double one.
TEST_F(TikTokAppTest, SwitchingOnKeepsTokensOnlyForTheSameAppAndBroker) {
  ::setenv("LW_TIKTOK_SERVER", "https://tiktok.example/", 1);
  const Account a = addAccount(Network::tiktok, "dancer");
  Account on = service->accountsApiUseLarkwellApp({a.id, true}, Actor::user);
  EXPECT_EQ(on.api->broker, "https://tiktok.example/v1/tiktok");
  EXPECT_EQ(on.api->clientId, "key-1");
  EXPECT_EQ(on.status, AccountStatus::notConnected);
  EXPECT_EQ(on.statusDetail, "Connect with TikTok");
  EXPECT_EQ(operations("accounts.apiUseLarkwellApp").back().detail,
            "TikTok through Larkwell's own TikTok app");

  // storeTokens writes to the secret store and leaves the account document alone, so the connected
  // status expected below comes from the second switch finding these tokens.
  StoredApiTokens tokens;
  tokens.tokens.accessToken = "tt";
  service->storeTokens(a.id, tokens);
  on = service->accountsApiUseLarkwellApp({a.id, true}, Actor::user);
  EXPECT_EQ(on.status, AccountStatus::connected);
  EXPECT_TRUE(service->storedTokens(a.id));

  // The broker stays the same and just the key changes. That is enough to drop the tokens, since
  // they were issued to the app behind key-1.
  clientKey.withLock([](std::string& k) { k = "key-2"; });
  on = service->accountsApiUseLarkwellApp({a.id, true}, Actor::user);
  EXPECT_FALSE(service->storedTokens(a.id));
  EXPECT_EQ(on.status, AccountStatus::notConnected);

  // Switching off clears the broker and client id but leaves the developer-app mode enabled. Until
  // the user enters an id of their own, apiCredentials refuses this account because its ids are
  // missing.
  const Account off = service->accountsApiUseLarkwellApp({a.id, false}, Actor::user);
  EXPECT_FALSE(off.api->broker);
  EXPECT_FALSE(off.api->clientId);
  EXPECT_TRUE(off.api->enabled);
  EXPECT_EQ(off.api->redirectUri, "https://app.example/cb");
}

TEST_F(TikTokAppTest, SwitchRefusals) {
  const Account x = addAccount(Network::x, "maker");
  EXPECT_EQ(refusal([&] {
              service->accountsApiUseLarkwellApp({x.id, true}, Actor::user);
            }).message(),
            "Only TikTok accounts connect through Larkwell's own app.");
  // No override is set in this test, so there is no server to connect through and the switch is
  // refused.
  const Account t = addAccount(Network::tiktok, "dancer");
  EXPECT_EQ(refusal([&] {
              service->accountsApiUseLarkwellApp({t.id, true}, Actor::user);
            }).message(),
            "Connecting through Larkwell's TikTok app needs the released app. Use your own "
            "TikTok developer app instead.");
  // Switching off what was never on succeeds but changes nothing, so it must not add an entry to
  // the operations log. The count is taken after the setup and the refusals, which keeps their
  // entries out of the comparison.
  const size_t before = operations().size();
  EXPECT_EQ(service->accountsApiUseLarkwellApp({t.id, false}, Actor::user).id, t.id);
  EXPECT_EQ(operations().size(), before);
}

// Covers three cases: another network is answered as unavailable without asking the engine, a
// TikTok account with no developer app is refused, and a connected one gets the creator's details.
TEST_F(TikTokAppTest, CreatorInfoStoresRefreshedTokensAndReturnsNone) {
  const Account other = addAccount(Network::instagram, "pics");
  EXPECT_FALSE(service->tiktokCreatorInfo(other.id).available);
  EXPECT_EQ(engine->calls("apiCreatorInfo"), 0);

  const Account plain = addAccount(Network::tiktok, "plain");
  EXPECT_EQ(refusal([&] { service->tiktokCreatorInfo(plain.id); }).message(),
            "@plain: connect TikTok in Settings > Accounts first.");

  const Account a = withDeveloperApp(addAccount(Network::tiktok, "dancer"), "key");
  engine->onApiCreatorInfo.withLock([](auto& f) {
    f = [](const EngineApiCheckParams&) {
      EngineApiCreatorInfoResult r;
      r.available = true;
      r.nickname = "Dancer";
      r.refreshedTokens = ApiTokens{"fresh-secret", "refresh-secret", {}, {}, {}};
      return r;
    };
  });
  const EngineApiCreatorInfoResult info = service->tiktokCreatorInfo(a.id);
  EXPECT_TRUE(info.available);
  EXPECT_EQ(info.nickname, "Dancer");
  // Refreshed tokens are moved into the secret store and taken out of the answer. Both fake tokens
  // contain the word "secret", so one search of the encoded result catches either of them in any
  // field.
  EXPECT_FALSE(info.refreshedTokens);
  EXPECT_EQ(JSONCoding::encode(info).find("secret"), std::string::npos);
  EXPECT_EQ(service->storedTokens(a.id)->tokens.accessToken, "fresh-secret");
}

// ---- Tracked-account refresh ----

struct RefreshTest : ::testing::Test, ServiceFixture {
  // The 77 followers and 3.5 posts per week are recognisable starting values: a test can tell
  // whether a refresh kept or replaced them.
  TrackedAccount track(std::string handle) {
    ResearchAccountsTrackParams p;
    p.network = Network::x;
    p.handle = std::move(handle);
    p.followers = 77;
    p.postsPerWeek = 3.5;
    return service->researchAccountsTrack(p, Actor::user);
  }
  // Posts and profile are captured by copy because the fake runs after this function has returned.
  // The request goes into a member for the same reason.
  void answer(std::vector<RemotePost> posts, std::optional<RemoteProfile> profile = {}) {
    engine->onReadAccount.withLock([&](auto& f) {
      f = [this, posts, profile](const EngineReadAccountParams& p) {
        asked = p;
        EngineReadAccountResult r;
        r.result.outcome = OutcomeClass::ok;
        r.profile = profile;
        r.posts = posts;
        return r;
      };
    });
  }
  std::optional<EngineReadAccountParams> asked;
};

// The developer-app account is added first, so simply taking the first account on the network
// would pick the wrong one. Tracked accounts are read through a browser session, here that of
// "reader".
TEST_F(RefreshTest, ReadsThroughABrowserAccountScoresAndSavesTheBestOutliers) {
  addAccount(Network::x, "app_user", [](Account& a) {
    a.api = AccountApi{};
    a.api->enabled = true;
  });
  const Account reader = addAccount(Network::x, "reader");
  const TrackedAccount tracked = track("rival");
  // Pinned posts gather views for longer than the rest. If this one counted, the median would rise
  // from 250 to 300, and its own score would be 3600.
  RemotePost pinned = post("p", 900000);
  pinned.pinned = true;
  RemotePost noUrl = post("n", 3000);
  noUrl.url.reset();
  // Counted views 100, 100, 200, 300, 3000, 300: median 250.
  answer({post("a", 100), post("b", 100), post("c", 200), post("d", 300, 48), noUrl, post("e", 300),
          pinned, post("f", {})});

  const auto result = service->researchAccountsRefresh({tracked.id, {}, {}, {}}, Actor::agent);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->account.accountId, reader.id);
  EXPECT_EQ(asked->limit, 20);
  EXPECT_EQ(asked->targetHandle, "rival");
  // Everything read is counted, including the pinned post and the one without metrics, although
  // neither takes part in the baseline.
  EXPECT_EQ(result.postsRead, 8);
  EXPECT_EQ(result.account.baseline, 250);
  EXPECT_EQ(result.account.followers, 77);  // no profile: kept
  ASSERT_EQ(result.saved.size(), 1u);       // only "n" reaches 1.5 (12.0)
  EXPECT_EQ(result.saved[0].tags, std::vector<std::string>{"outlier"});
  // Index 4 is the post without an address. The result links each saved post to its swipe, so the
  // caller can tell which ones were kept.
  EXPECT_EQ(result.posts[4].savedSwipeId, result.saved[0].id);
  EXPECT_FALSE(result.posts[6].outlierScore);  // pinned
  EXPECT_FALSE(result.posts[7].outlierScore);  // no metrics
  const auto audit = operations("research.accounts.refresh");
  EXPECT_EQ(audit.back().detail, "Refreshed @rival: 8 posts, baseline 250");

  // A post without an address is saved again by the next refresh.
  EXPECT_EQ(service->researchAccountsRefresh({tracked.id, {}, {}, {}}, Actor::agent).saved.size(),
            1u);
}

// The third argument caps how many outliers are saved. Sorted views are 10, 10, 10, 50, 50, 80, so
// the median is (10 + 50) / 2 = 30, and three posts pass 1.5 for two places.
TEST_F(RefreshTest, SavesTopOutliersByScoreOnceByAddress) {
  addAccount(Network::x, "reader");
  const TrackedAccount tracked = track("rival");
  answer({post("a", 10), post("b", 10), post("c", 10), post("x", 50), post("y", 80), post("z", 50)},
         RemoteProfile{"rival", {}, {}, 4321, {}, {}});
  // Median 30: y scores 2.7, x and z 1.7 each.
  const auto first = service->researchAccountsRefresh({tracked.id, {}, 2, {}}, Actor::user);
  ASSERT_EQ(first.saved.size(), 2u);
  EXPECT_EQ(first.saved[0].url, "https://x.example/p/y");
  EXPECT_EQ(first.saved[1].url, "https://x.example/p/x");  // equal to z, read first
  EXPECT_EQ(first.account.followers, 4321);

  // y and x are recognised by their addresses and skipped without using up the cap, which leaves
  // room for z.
  const auto second = service->researchAccountsRefresh({tracked.id, {}, 2, {}}, Actor::user);
  ASSERT_EQ(second.saved.size(), 1u);
  EXPECT_EQ(second.saved[0].url, "https://x.example/p/z");
  EXPECT_EQ(service->researchAccountsRefresh({tracked.id, {}, 0, {}}, Actor::user).saved.size(),
            0u);
}

// The two values are treated differently. A baseline of 999 with no views to support it is
// removed, while the posting rate stays at 3.5 because a single date gives no span to measure.
TEST_F(RefreshTest, NoMetricsRemovesTheBaselineAndOneDateKeepsThePostingRate) {
  addAccount(Network::x, "reader");
  ResearchAccountsTrackParams p;
  p.network = Network::x;
  p.handle = "rival";
  p.baseline = 999;
  p.postsPerWeek = 3.5;
  const TrackedAccount tracked = service->researchAccountsTrack(p, Actor::user);
  answer({post("a", {})});
  const auto result = service->researchAccountsRefresh({tracked.id, {}, {}, {}}, Actor::user);
  EXPECT_FALSE(result.account.baseline);
  EXPECT_EQ(result.account.postsPerWeek, 3.5);
  // The check time moves forward even though the read brought no usable numbers.
  EXPECT_EQ(result.account.lastCheckedAt, clock.now());
  EXPECT_EQ(operations("research.accounts.refresh").back().detail,
            "Refreshed @rival: 1 posts, baseline none");
}

TEST_F(RefreshTest, Refusals) {
  EXPECT_EQ(refusal([&] {
              service->researchAccountsRefresh({"trk_missing", {}, {}, {}}, Actor::user);
            }).message(),
            "Tracked account trk_missing was not found.");
  // An account on the right network is not enough: it must also be connected to serve as the
  // reader. Tracking itself works without one, so the refusal comes at the refresh.
  addAccount(Network::x, "signed_out", [](Account& a) { a.status = AccountStatus::notConnected; });
  const TrackedAccount tracked = track("rival");
  const CoreError e = refusal([&] {
    service->researchAccountsRefresh({tracked.id, {}, {}, {}}, Actor::user);
  });
  EXPECT_EQ(e.code(), RpcErrorCode::invalidState);
  EXPECT_EQ(e.message(),
            "Connect an account on X first: research reads go through its signed-in session.");
  // Both refusals happen before the engine is asked for anything.
  EXPECT_EQ(engine->calls("readAccount"), 0);
}

}  // namespace
}  // namespace larkwell
