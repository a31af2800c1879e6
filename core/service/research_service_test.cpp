/*
 * Exercises the research operations of the service from end to end: tracked accounts, swipes,
 * hooks, briefs, ideas and runs. The fixture's helpers create records through the public
 * operations, and the tests then compare the returned record with the stored one, the audit
 * records, the captured events and the analytics. These helpers leave audit records, events and
 * analytics of their own, so tests clear the recorder or note a count before the step they
 * measure. The clock is moved by hand, which makes times exact and gives lists a definite order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/contract/contract_test_support.h"
#include "core/service/core_service.h"
#include "core/service/service_test_support.h"
#include "core/store/stored_research.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

// Test fixtures have a Run() of their own.
using ResearchRun = larkwell::Run;

using testing::refusal;

// The helpers fix who acts: tracking is done by the user, while swipes, hooks, ideas and runs come
// from an agent. The expected analytics and the addedBy and savedBy checks depend on this, so
// changing an actor here breaks tests further down.
struct ResearchTest : ::testing::Test, testing::ServiceFixture {
  TrackedAccount track(Network network, std::string handle, std::optional<double> baseline = {}) {
    ResearchAccountsTrackParams p;
    p.network = network;
    p.handle = std::move(handle);
    p.baseline = baseline;
    return service->researchAccountsTrack(p, Actor::user);
  }
  SwipeItem swipe(Network network, std::string handle, PostMetrics metrics = {},
                  std::function<void(ResearchSwipesSaveParams&)> adjust = {}) {
    ResearchSwipesSaveParams p;
    p.network = network;
    p.handle = std::move(handle);
    p.text = "A post";
    p.metrics = metrics;
    // Runs last, so a test can override any of the values set above as well as add tags, a note or
    // a posting time.
    if (adjust) adjust(p);
    return service->researchSwipesSave(p, Actor::agent);
  }
  // The template is the same each time, so tests that save several hooks also rely on equal
  // templates being accepted.
  Hook hook(std::string category, std::vector<std::string> sources = {}) {
    ResearchHooksSaveParams p;
    p.templateText = "Nobody tells you this about {topic}";
    p.category = std::move(category);
    p.sourceSwipeIds = std::move(sources);
    return service->researchHooksSave(p, Actor::agent);
  }
  // The actor is a parameter because it decides whether the new brief starts as read.
  Brief brief(Actor actor, std::vector<FindingInput> findings = {}) {
    ResearchBriefsCreateParams p;
    p.title = "What works";
    p.question = "Why?";
    p.findings = std::move(findings);
    return service->researchBriefsCreate(p, actor);
  }
  Idea idea(std::optional<std::string> briefId = {}) {
    ResearchIdeasProposeParams p;
    p.network = Network::threads;
    p.angle = "Show the before and after";
    p.briefId = std::move(briefId);
    return service->researchIdeasPropose(p, Actor::agent);
  }
  ResearchRun run() { return service->researchRunsStart({"Find outliers"}, Actor::agent); }

  // Reads the table directly instead of through the service's lists, so limits and filters of
  // those lists cannot hide a record.
  template <class T>
  std::vector<T> stored() {
    return db.read([](const ReadTx& tx) { return Docs::fetchAll<T>(tx); });
  }
  // Flattens the captured analytics to "action/actor" in the order they were sent. It also checks
  // each event's name, so an event of another kind fails the test that calls this.
  std::vector<std::string> analyticsActions() {
    std::vector<std::string> out;
    for (const auto& c : analytics->captured()) {
      EXPECT_EQ(c.event, "research_action");
      out.push_back(*c.properties.at("action").text() + "/" + *c.properties.at("actor").text());
    }
    return out;
  }
};

FindingInput finding(std::string text, std::vector<std::string> evidence = {}) {
  FindingInput f;
  f.text = std::move(text);
  f.evidenceSwipeIds = std::move(evidence);
  return f;
}

// ---- Every kind of record: its record, its audit record and its event ----

TEST_F(ResearchTest, EachCreationStoresItsRecordAuditRecordAndEventTogether) {
  struct Case {
    std::string action;
    std::string detail;
    // Creation is deferred so that the loop can clear the recorder first; the events seen
    // afterwards then belong to this one call.
    std::function<std::string()> create;
    std::vector<CoreEventKind> events;
  };
  const std::vector<Case> cases = {
      {"research.accounts.track",
       "Tracking @maker",
       [&] { return track(Network::x, "@maker").id; },
       {CoreEventKind::researchChanged}},
      {"research.swipes.save",
       "Saved a post by @maker",
       [&] { return swipe(Network::x, "maker").id; },
       {CoreEventKind::researchChanged}},
      {"research.hooks.save",
       "Saved hook \"Nobody tells you this about {topic}\"",
       [&] { return hook("curiosity").id; },
       {CoreEventKind::researchChanged}},
      {"research.briefs.create",
       "Brief \"What works\"",
       [&] { return brief(Actor::agent).id; },
       {CoreEventKind::researchChanged}},
      {"research.ideas.propose",
       "Idea: Show the before and after",
       [&] { return idea().id; },
       {CoreEventKind::researchChanged}},
      {"research.runs.start",
       "Run: Find outliers",
       [&] { return run().id; },
       {CoreEventKind::researchChanged, CoreEventKind::runsProgress}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    recorder.clear();
    const std::string id = c.create();
    const auto ops = operations(c.action);
    // The lookup is by action, so a count of one shows both that the record was written and that
    // it was not written twice. It is an ASSERT because the next lines index into the list.
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].detail, c.detail);
    EXPECT_EQ(ops[0].at, clock.now());
    // Research records concern no connected account, post or engine attempt, so these four fields
    // must all be empty.
    EXPECT_FALSE(ops[0].accountId || ops[0].postId || ops[0].method || ops[0].outcome);
    EXPECT_EQ(recorder.kinds(), c.events);
    // A run sends two events, and both must carry the new id and nothing else.
    for (const CoreEvent& e : recorder.events()) EXPECT_EQ(e.ids, std::vector<std::string>{id});
  }
  // Each kind has exactly one record, so no creation stored a second record of its own or of
  // another kind.
  EXPECT_EQ(stored<TrackedAccount>().size(), 1u);
  EXPECT_EQ(stored<SwipeItem>().size(), 1u);
  EXPECT_EQ(stored<Hook>().size(), 1u);
  EXPECT_EQ(stored<Brief>().size(), 1u);
  EXPECT_EQ(stored<Idea>().size(), 1u);
  EXPECT_EQ(stored<ResearchRun>().size(), 1u);
  // Runs send no analytics; the user's track is the one "user" action.
  EXPECT_EQ(analyticsActions(),
            (std::vector<std::string>{"track_account/user", "save_swipe/agent", "save_hook/agent",
                                      "create_brief/agent", "propose_idea/agent"}));
}

TEST_F(ResearchTest, RefusedChangesWriteAndAnnounceNothing) {
  // Checks one refusal completely: the code, the exact message, and that neither the audit log nor
  // the events grew. The count is taken and the recorder cleared inside the helper, so records
  // created between two calls do not disturb it.
  const auto refusedOnly = [&](const std::function<void()>& call, RpcErrorCode code,
                               const std::string& message) {
    recorder.clear();
    const size_t before = operations().size();
    const CoreError e = refusal(call);
    EXPECT_EQ(e.code(), code);
    EXPECT_EQ(e.message(), message);
    EXPECT_EQ(operations().size(), before) << message;
    EXPECT_TRUE(recorder.events().empty()) << message;
  };
  track(Network::instagram, "maker");
  // Has the form of a swipe id but belongs to no stored swipe.
  const std::string gone = "swp_00000000000000000000";
  // One character over the limit of 500 that angles and goals share.
  const std::string longText(501, 'a');

  // The account was tracked as "maker", so the comparison ignores both the @ and the case. The
  // message shows the handle as typed now, with a single @.
  refusedOnly([&] { track(Network::instagram, "@Maker"); }, RpcErrorCode::conflict,
              "@Maker is already tracked on Instagram.");
  // Nothing is left once the spaces, the line break and the @ are stripped, so this counts as
  // empty.
  refusedOnly([&] { track(Network::x, " @ \n"); }, RpcErrorCode::invalidParams,
              "handle must not be empty.");
  refusedOnly([&] { swipe(Network::x, "@"); }, RpcErrorCode::invalidParams,
              "handle must not be empty.");
  refusedOnly([&] { service->researchAccountsUpdate({.id = "trk_x"}, Actor::user); },
              RpcErrorCode::notFound, "Tracked account trk_x was not found.");
  refusedOnly([&] { service->researchAccountsUntrack({"trk_x"}, Actor::user); },
              RpcErrorCode::notFound, "Tracked account trk_x was not found.");
  refusedOnly([&] { service->researchSwipesUpdate({.id = gone}, Actor::user); },
              RpcErrorCode::notFound, "Swipe item " + gone + " was not found.");
  refusedOnly([&] { service->researchSwipesRemove({gone}, Actor::user); }, RpcErrorCode::notFound,
              "Swipe item " + gone + " was not found.");
  refusedOnly([&] { service->researchSwipesGet(gone); }, RpcErrorCode::notFound,
              "Swipe item " + gone + " was not found.");
  refusedOnly(
      [&] {
        ResearchHooksSaveParams p;
        p.templateText = " \n\t";
        service->researchHooksSave(p, Actor::user);
      },
      RpcErrorCode::invalidParams, "template must not be empty.");
  refusedOnly(
      [&] {
        ResearchHooksSaveParams p;
        p.templateText = " " + std::string(500, 'a');  // leading spaces count
        service->researchHooksSave(p, Actor::user);
      },
      RpcErrorCode::invalidParams, "template is longer than 500 characters.");
  const SwipeItem kept = swipe(Network::x, "maker");
  recorder.clear();
  // The first source exists and the second does not. One good source must not be enough: every
  // cited swipe has to be found, or the hook is not saved.
  refusedOnly(
      [&] {
        hook("x", {kept.id, gone});
      },
      RpcErrorCode::notFound, "Swipe item " + gone + " was not found.");
  // The hook is read before its new template is checked.
  refusedOnly(
      [&] {
        ResearchHooksUpdateParams p;
        p.id = "hok_x";
        p.templateText = "";
        service->researchHooksUpdate(p, Actor::user);
      },
      RpcErrorCode::notFound, "Hook hok_x was not found.");
  refusedOnly([&] { service->researchHooksRemove({"hok_x"}, Actor::user); }, RpcErrorCode::notFound,
              "Hook hok_x was not found.");
  refusedOnly(
      [&] {
        ResearchBriefsCreateParams p;
        p.title = std::string(201, 'a');
        service->researchBriefsCreate(p, Actor::user);
      },
      RpcErrorCode::invalidParams, "title is longer than 200 characters.");
  // The first finding is valid, so this shows that one bad finding refuses the whole brief instead
  // of being left out.
  refusedOnly(
      [&] {
        brief(Actor::user, {finding("ok"), finding(" ")});
      },
      RpcErrorCode::invalidParams, "finding text must not be empty.");
  refusedOnly([&] { brief(Actor::user, {finding(" " + std::string(1000, 'a'))}); },
              RpcErrorCode::invalidParams, "finding text is longer than 1000 characters.");
  // The same swipe cited five times is over the limit of four: repeats are counted, not merged.
  refusedOnly(
      [&] {
        brief(Actor::user, {finding("ok", {kept.id, kept.id, kept.id, kept.id, kept.id})});
      },
      RpcErrorCode::invalidParams, "A finding cites at most 4 posts.");
  refusedOnly([&] { brief(Actor::user, {finding("ok", {gone})}); }, RpcErrorCode::notFound,
              "Swipe item " + gone + " was not found.");
  refusedOnly([&] { service->researchBriefsMarkRead({"brf_x"}, Actor::user); },
              RpcErrorCode::notFound, "Brief brf_x was not found.");
  refusedOnly([&] { service->researchBriefsRemove({"brf_x"}, Actor::user); },
              RpcErrorCode::notFound, "Brief brf_x was not found.");
  refusedOnly([&] { service->researchBriefsGet("brf_x"); }, RpcErrorCode::notFound,
              "Brief brf_x was not found.");
  refusedOnly(
      [&] {
        ResearchIdeasProposeParams p;
        p.angle = longText;
        service->researchIdeasPropose(p, Actor::agent);
      },
      RpcErrorCode::invalidParams, "angle is longer than 500 characters.");
  // The brief really exists, so the refusal that follows can only come from the hook.
  const Brief b = brief(Actor::user);
  recorder.clear();
  refusedOnly(
      [&] {
        ResearchIdeasProposeParams p;
        p.angle = "Angle";
        p.briefId = b.id;
        p.hookId = "hok_x";
        service->researchIdeasPropose(p, Actor::agent);
      },
      RpcErrorCode::notFound, "Hook hok_x was not found.");
  refusedOnly([&] { service->researchIdeasSetStatus({.id = "ida_x"}, Actor::user); },
              RpcErrorCode::notFound, "Idea ida_x was not found.");
  refusedOnly([&] { service->researchRunsStart({" "}, Actor::agent); }, RpcErrorCode::invalidParams,
              "goal must not be empty.");
  refusedOnly([&] { service->researchRunsStart({longText}, Actor::agent); },
              RpcErrorCode::invalidParams, "goal is longer than 500 characters.");
  refusedOnly([&] { service->researchRunsLog({.id = "run_x"}, Actor::agent); },
              RpcErrorCode::notFound, "Run run_x was not found.");
  refusedOnly([&] { service->researchRunsGet("run_x"); }, RpcErrorCode::notFound,
              "Run run_x was not found.");

  // The counts at the end catch a write that was refused but stored all the same. The one brief is
  // the valid one created above for the idea.
  EXPECT_EQ(stored<Hook>().size(), 0u);
  EXPECT_EQ(stored<Brief>().size(), 1u);
  EXPECT_EQ(stored<Idea>().size(), 0u);
}

// A release build refuses the fixture network in every research method that
// names a network, the filters of the lists too, and stores nothing; a
// development build takes it in each.
TEST_F(ResearchTest, OnlyADevelopmentBuildTakesTheFixtureNetwork) {
  // A second service over the same database and event hub, built with the development flag off.
  // Anything it stored or announced would therefore show in the checks below.
  CoreService release(db, paths, clock, hub, CoreService::Options{"1.0", false}, secrets);
  // Each row takes the service as an argument, so the very same call can be made on the release
  // build and then on the development build.
  const struct {
    const char* method;
    std::function<void(CoreService&)> call;
  } rows[] = {
      {"research.accounts.track",
       [](CoreService& s) {
         ResearchAccountsTrackParams p;
         p.network = Network::fixture;
         p.handle = "maker";
         s.researchAccountsTrack(p, Actor::agent);
       }},
      {"research.accounts.list",
       [](CoreService& s) { s.researchAccountsList({.network = Network::fixture}); }},
      {"research.swipes.save",
       [](CoreService& s) {
         ResearchSwipesSaveParams p;
         p.network = Network::fixture;
         p.handle = "maker";
         p.text = "A post";
         s.researchSwipesSave(p, Actor::agent);
       }},
      {"research.swipes.list",
       [](CoreService& s) { s.researchSwipesList({.network = Network::fixture}); }},
      {"research.ideas.propose",
       [](CoreService& s) {
         ResearchIdeasProposeParams p;
         p.network = Network::fixture;
         p.angle = "Show the before and after";
         s.researchIdeasPropose(p, Actor::agent);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.method);
    const CoreError e = refusal([&] { row.call(release); });
    EXPECT_EQ(e.code(), RpcErrorCode::invalidParams);
    EXPECT_EQ(e.message(), "The fixture network exists only in development builds.");
  }
  // Even a refused call must leave no audit record, which shows that the network is checked before
  // anything is written.
  EXPECT_TRUE(operations().empty());
  EXPECT_TRUE(recorder.events().empty());
  EXPECT_TRUE(stored<TrackedAccount>().empty());
  EXPECT_TRUE(stored<SwipeItem>().empty());
  EXPECT_TRUE(stored<Idea>().empty());
  // Repeating the calls on the development service proves that the network was the only reason for
  // the refusals: the other parameters are valid.
  for (const auto& row : rows) EXPECT_NO_THROW(row.call(*service)) << row.method;
  EXPECT_EQ(stored<TrackedAccount>().size(), 1u);
  EXPECT_EQ(stored<SwipeItem>().size(), 1u);
  EXPECT_EQ(stored<Idea>().size(), 1u);
}

TEST_F(ResearchTest, TextLimitsCountUserPerceivedCharacters) {
  // A family emoji is one character of seven code points.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
  std::string angle;
  // This makes 500 characters from 3500 code points, or 12,500 bytes in UTF-8. A limit that
  // counted bytes or code points would refuse it, while the single letter added below is the 501st
  // character and must be refused.
  for (int i = 0; i < 500; ++i) angle += family;
  ResearchIdeasProposeParams p;
  p.angle = angle;
  EXPECT_EQ(service->researchIdeasPropose(p, Actor::agent).angle, angle);
  p.angle += "a";
  EXPECT_EQ(refusal([&] { service->researchIdeasPropose(p, Actor::agent); }).message(),
            "angle is longer than 500 characters.");
}

// ---- Tracked accounts ----

TEST_F(ResearchTest, TrackingNormalisesTheHandleAndChoosesAddressAndMetric) {
  // A pasted profile address is accepted as the handle: the name is taken out of the path, and the
  // address itself is kept unchanged, trailing slash included.
  const TrackedAccount pasted = track(Network::instagram, "https://www.instagram.com/some.name/");
  EXPECT_EQ(pasted.handle, "some.name");
  EXPECT_EQ(pasted.url, "https://www.instagram.com/some.name/");  // as passed
  EXPECT_EQ(pasted.baselineMetric, BaselineMetric::likes);
  EXPECT_EQ(pasted.addedBy, Actor::user);
  EXPECT_FALSE(pasted.bestOutlier30d || pasted.lastCheckedAt);

  // Surrounding spaces and both @ signs go, but the case stays. No address was given, so one is
  // built from the cleaned handle.
  const TrackedAccount tiktok = track(Network::tiktok, " @@Maker ");
  EXPECT_EQ(tiktok.handle, "Maker");
  EXPECT_EQ(tiktok.url, "https://www.tiktok.com/@Maker");
  EXPECT_EQ(tiktok.baselineMetric, BaselineMetric::views);
  EXPECT_EQ(track(Network::threads, "maker").baselineMetric, BaselineMetric::likes);
  // A network for which no profile address is built leaves the url empty instead of failing.
  EXPECT_EQ(track(Network::nostr, "maker").url, std::nullopt);

  ResearchAccountsTrackParams given;
  given.network = Network::x;
  given.handle = "maker";
  given.url = "not checked";  // stored as given; opening it is checked where it is opened
  EXPECT_EQ(service->researchAccountsTrack(given, Actor::user).url, "not checked");
  // The same handle on another network is another account.
  EXPECT_EQ(track(Network::instagram, "maker").handle, "maker");
}

TEST_F(ResearchTest, UpdateSetsOnlyTheGivenFields) {
  TrackedAccount account = track(Network::x, "maker", 100);
  // With the clock moved, a time refreshed by mistake would make the comparison with the original
  // record fail.
  clock.advance(1min);
  recorder.clear();
  // An update without any field changes nothing in the record, yet it still writes an audit record
  // and sends an event.
  const TrackedAccount same = service->researchAccountsUpdate({.id = account.id}, Actor::agent);
  EXPECT_EQ(same, account);
  EXPECT_EQ(operations("research.accounts.update").size(), 1u);
  EXPECT_EQ(operations("research.accounts.update")[0].detail, "Updated @maker");
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::researchChanged});

  ResearchAccountsUpdateParams p;
  p.id = account.id;
  p.role = TrackedAccountRole::inspiration;
  p.bestOutlier30d = 2.5;
  p.lastCheckedAt = clock.now();
  const TrackedAccount changed = service->researchAccountsUpdate(p, Actor::user);
  // The expected record is built from the old one, so the comparison also fails when an update
  // touches a field it was not given, such as the baseline.
  account.role = TrackedAccountRole::inspiration;
  account.bestOutlier30d = 2.5;
  account.lastCheckedAt = clock.now();
  EXPECT_EQ(changed, account);
  EXPECT_EQ(stored<TrackedAccount>(), std::vector<TrackedAccount>{account});
}

TEST_F(ResearchTest, UntrackingKeepsTheSwipesAndFreesTheHandle) {
  const TrackedAccount account = track(Network::x, "maker");
  const SwipeItem s = swipe(Network::x, "maker");
  EXPECT_TRUE(service->researchAccountsUntrack({account.id}, Actor::user).ok);
  EXPECT_EQ(operations("research.accounts.untrack")[0].detail,
            "Removed tracked account " + account.id);
  // The swipe keeps the id of the account that is gone, so a reader of trackedAccountId must
  // expect that the account cannot be found.
  EXPECT_EQ(service->researchSwipesGet(s.id).trackedAccountId, account.id);
  // Tracking the handle again gives a new account with a new id; the old swipe is not linked to it
  // by this id.
  EXPECT_NE(track(Network::x, "maker").id, account.id);
  EXPECT_EQ(refusal([&] { service->researchAccountsUntrack({account.id}, Actor::user); }).code(),
            RpcErrorCode::notFound);
}

// The instagram account is tracked second but listed first, because the network comes before the
// age. The two accounts on x follow, oldest first.
TEST_F(ResearchTest, AccountsListByNetworkThenAge) {
  const auto a = track(Network::x, "a");
  clock.advance(1s);
  const auto b = track(Network::instagram, "b");
  clock.advance(1s);
  const auto c = track(Network::x, "c");
  const auto ids = [](const ResearchAccountsListResult& r) {
    std::vector<std::string> out;
    for (const auto& t : r.items) out.push_back(t.id);
    return out;
  };
  EXPECT_EQ(ids(service->researchAccountsList({})), (std::vector<std::string>{b.id, a.id, c.id}));
  EXPECT_EQ(ids(service->researchAccountsList({Network::x})),
            (std::vector<std::string>{a.id, c.id}));
}

TEST_F(ResearchTest, ChangesBySchedulerOrSystemAreAuditedButSendNoAnalytics) {
  ResearchAccountsTrackParams p;
  p.network = Network::x;
  p.handle = "maker";
  // The change is audited under the scheduler's name and announced like any other; just the
  // analytics event is left out.
  service->researchAccountsTrack(p, Actor::scheduler);
  EXPECT_EQ(operations("research.accounts.track")[0].actor, Actor::scheduler);
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::researchChanged});
  EXPECT_TRUE(analytics->captured().empty());
  // Without a sender nothing fails.
  service->attach(std::shared_ptr<AnalyticsSending>());
  p.handle = "other";
  // Made by an agent on purpose: a scheduler's change sends no analytics, so it would not show how
  // a missing sender is handled.
  EXPECT_NO_THROW(service->researchAccountsTrack(p, Actor::agent));
}

// ---- Swipes and the outlier score ----

TEST_F(ResearchTest, OutlierScore) {
  struct Case {
    std::optional<int64_t> views, likes;
    std::optional<double> baseline;
    BaselineMetric metric;
    std::optional<double> score;
  };
  // The score is the count divided by the baseline, to one decimal: 12500 / 10000 = 1.25 becomes
  // 1.3. A baseline that is absent, zero, negative or not a number gives no score. 1e-320 is
  // positive and passes that test, but the division overflows, so the result needs a check too.
  // Likes stand in for missing views, whereas a likes account never falls back to its views.
  const Case cases[] = {
      {25000, {}, 10000, BaselineMetric::views, 2.5},
      {12500, {}, 10000, BaselineMetric::views, 1.3},  // 12.5 rounds away from zero
      {0, {}, 10000, BaselineMetric::views, 0.0},
      {100, {}, 0, BaselineMetric::views, std::nullopt},
      {100, {}, -5, BaselineMetric::views, std::nullopt},
      {100, {}, std::nullopt, BaselineMetric::views, std::nullopt},
      {100, {}, std::nan(""), BaselineMetric::views, std::nullopt},
      {1'000'000, {}, 1e-320, BaselineMetric::views, std::nullopt},  // would be infinite
      {{}, 300, 100, BaselineMetric::views, 3.0},                    // no views: likes
      {5000, {}, 100, BaselineMetric::likes, std::nullopt},          // likes account, no likes
      {5000, 250, 100, BaselineMetric::likes, 2.5},
  };
  for (const Case& c : cases) {
    PostMetrics m;
    m.views = c.views;
    m.likes = c.likes;
    EXPECT_EQ(CoreService::outlierScore(m, c.baseline, c.metric), c.score)
        << c.views.value_or(-1) << " " << c.likes.value_or(-1) << " " << c.baseline.value_or(-1);
  }
}

TEST_F(ResearchTest, SavingLinksTheTrackedAccountAndScores) {
  // Tracked as "Maker" while the pasted address says "maker": the link between a swipe and its
  // account ignores case. The score is 25000 / 10000 = 2.5.
  const TrackedAccount account = track(Network::x, "Maker", 10000);
  // The same handle as the untracked one saved on x below, so that a lookup which forgot the
  // network would wrongly link and score it.
  track(Network::instagram, "other", 10);
  PostMetrics m;
  m.views = 25000;
  // The address of a single post serves as the handle as well, and the name is taken from it.
  const SwipeItem s = swipe(Network::x, "https://x.com/maker/status/1", m,
                            [](auto& p) { p.tags = std::vector<std::string>{"Launch"}; });
  EXPECT_EQ(s.handle, "maker");
  EXPECT_EQ(s.trackedAccountId, account.id);
  EXPECT_EQ(s.outlierScore, 2.5);
  EXPECT_EQ(s.savedBy, Actor::agent);
  EXPECT_EQ(s.capturedAt, clock.now());
  EXPECT_EQ(s.tags, std::vector<std::string>{"Launch"});
  EXPECT_EQ(service->researchSwipesGet(s.id), s);

  // Tracked only on another network: no link, no score.
  const SwipeItem loose = swipe(Network::x, "other", m);
  EXPECT_FALSE(loose.trackedAccountId || loose.outlierScore);
  EXPECT_TRUE(loose.tags.empty());
  // Every save is a new swipe.
  EXPECT_NE(swipe(Network::x, "maker", m).id, s.id);
}

TEST_F(ResearchTest, ARecentBetterScoreRaisesTheAccountsBest) {
  struct Case {
    std::optional<double> best;
    int64_t likes;
    std::optional<double> postedDaysAgo;
    std::optional<double> bestAfter;
  };
  // With a baseline of 100, 180 likes score 1.8. That replaces a best of 1.2 when the post is 10
  // days old, but not at 31 days, which is outside the 30-day window. A score of 0 does not count
  // as a first best.
  const Case cases[] = {
      {1.2, 180, 10, 1.8},
      {1.2, 180, 31, 1.2},
      {1.2, 180, std::nullopt, 1.8},  // no time: saved now
      {1.8, 180, 10, 1.8},            // equal leaves it
      {std::nullopt, 180, 10, 1.8},
      {std::nullopt, 0, 10, std::nullopt},  // 0 never beats the absent best
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.likes + c.postedDaysAgo.value_or(-1));
    // A handle can be tracked only once per network, so each case needs a fresh one.
    const std::string handle = Ids::make("h");
    const TrackedAccount account = track(Network::instagram, handle, 100);
    // The starting best is set through an ordinary update, which writes an audit record. The count
    // below is therefore taken after it.
    if (c.best) {
      ResearchAccountsUpdateParams p;
      p.id = account.id;
      p.bestOutlier30d = c.best;
      service->researchAccountsUpdate(p, Actor::user);
    }
    PostMetrics m;
    m.likes = c.likes;
    const size_t opsBefore = operations().size();
    swipe(Network::instagram, handle, m, [&](auto& p) {
      if (c.postedDaysAgo)
        p.postedAt = clock.now() - std::chrono::days(std::llround(*c.postedDaysAgo));
    });
    const auto after =
        db.read([&](const ReadTx& tx) { return Docs::fetch<TrackedAccount>(tx, account.id); });
    // The account is changed by saving the swipe, and the equal audit count below shows that this
    // happens without a record or update of its own.
    EXPECT_EQ(after->bestOutlier30d, c.bestAfter);
    EXPECT_EQ(operations().size(), opsBefore + 1);  // the swipe's own record only
  }
}

TEST_F(ResearchTest, SwipesListOrderAndFilters) {
  const TrackedAccount account = track(Network::x, "maker", 100);
  // Each save moves the clock by a second, so swipes with equal scores have a definite newest.
  // With a baseline of 100, 150 views score 1.5, 300 score 3.0 and 120 score 1.2.
  const auto save = [&](int64_t views, PostFormat format, std::vector<std::string> tags,
                        std::string handle = "maker") {
    clock.advance(1s);
    PostMetrics m;
    m.views = views;
    return swipe(Network::x, handle, m, [&](auto& p) {
      p.format = format;
      p.tags = tags;
    });
  };
  const SwipeItem low = save(150, PostFormat::video, {"launch"});
  const SwipeItem high = save(300, PostFormat::text, {"Launches"});
  // This handle is not tracked, so the swipe gets no score in spite of having the most views, and
  // must come last.
  const SwipeItem unscored = save(900, PostFormat::video, {}, "someone");
  const SwipeItem alsoLow = save(150, PostFormat::video, {"LAUNCH"});
  const SwipeItem video4 = save(120, PostFormat::video, {});

  const auto ids = [&](ResearchSwipesListParams p) {
    std::vector<std::string> out;
    for (const auto& s : service->researchSwipesList(p).items) out.push_back(s.id);
    return out;
  };
  using V = std::vector<std::string>;
  // Scored first, highest first, newest first among equals, unscored last.
  EXPECT_EQ(ids({}), (V{high.id, alsoLow.id, low.id, video4.id, unscored.id}));
  // The minimum is inclusive, so both swipes at 1.5 stay. A swipe without a score is left out as
  // soon as a minimum is given.
  EXPECT_EQ(ids({.minOutlier = 1.5}), (V{high.id, alsoLow.id, low.id}));
  EXPECT_EQ(ids({.trackedAccountId = account.id}), (V{high.id, alsoLow.id, low.id, video4.id}));
  EXPECT_EQ(ids({.network = Network::instagram}), V{});
  EXPECT_EQ(ids({.tag = "Launch"}), (V{alsoLow.id, low.id}));  // whole tags, any case
  // A limit of 0 or less gives an empty list here, while the list of runs raises such a limit to
  // 1.
  EXPECT_EQ(ids({.limit = 0}), V{});
  EXPECT_EQ(ids({.limit = -1}), V{});
  // The limit counts after the format filter.
  EXPECT_EQ(ids({.format = PostFormat::video, .limit = 3}), (V{alsoLow.id, low.id, video4.id}));
}

TEST_F(ResearchTest, SwipeUpdateReplacesTagsNoteAndHookText) {
  SwipeItem s = swipe(Network::x, "maker", {}, [](auto& p) {
    p.tags = std::vector<std::string>{"a", "b"};
    p.note = "old";
  });
  clock.advance(5s);
  // Nothing is set, so the swipe must come back equal although the clock has moved on.
  EXPECT_EQ(service->researchSwipesUpdate({.id = s.id}, Actor::user), s);
  ResearchSwipesUpdateParams p;
  p.id = s.id;
  // A list that is given but empty clears the tags, and an empty hookText is stored as an empty
  // text. The note is not given at all, so the expected record still has "old".
  p.tags = std::vector<std::string>{};
  p.hookText = "";
  s.tags.clear();
  s.hookText = "";
  EXPECT_EQ(service->researchSwipesUpdate(p, Actor::user), s);
  EXPECT_EQ(service->researchSwipesGet(s.id), s);
  EXPECT_EQ(operations("research.swipes.update").size(), 2u);
  EXPECT_EQ(operations("research.swipes.update")[1].detail, "Updated swipe item " + s.id);
}

TEST_F(ResearchTest, RemovingASwipeLeavesWhatCitesIt) {
  const SwipeItem s = swipe(Network::x, "maker");
  // The same source twice is stored twice: the list is kept as given, without merging.
  const Hook h = hook("proof", {s.id, s.id});
  EXPECT_EQ(h.sourceSwipeIds, (std::vector<std::string>{s.id, s.id}));
  recorder.clear();
  EXPECT_TRUE(service->researchSwipesRemove({s.id}, Actor::user).ok);
  EXPECT_EQ(operations("research.swipes.remove")[0].detail, "Removed swipe item " + s.id);
  EXPECT_EQ(recorder.events()[0].ids, std::vector<std::string>{s.id});
  // Removal does not reach into other records, so the hook goes on citing an id that can no longer
  // be found.
  EXPECT_EQ(stored<Hook>()[0].sourceSwipeIds, h.sourceSwipeIds);
}

// ---- Hooks ----

TEST_F(ResearchTest, HooksListByCategoryNewestFirst) {
  const Hook a = hook("curiosity");
  clock.advance(1s);
  // Differs from the others only in its capital letter, which is enough to make it another
  // category, both for the filter and for the order.
  const Hook b = hook("Curiosity");
  clock.advance(1s);
  const Hook c = hook("curiosity");
  clock.advance(1s);
  const Hook d = hook("authority");
  const auto ids = [&](std::optional<std::string> category) {
    std::vector<std::string> out;
    for (const auto& h : service->researchHooksList({category}).items) out.push_back(h.id);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(ids("curiosity"), (V{c.id, a.id}));               // exact text
  // The order is by category first and newest first within it, so "curiosity" gives c before a
  // although d was saved after both.
  EXPECT_EQ(ids(std::nullopt), (V{b.id, d.id, c.id, a.id}));  // "C" sorts before "a"
}

TEST_F(ResearchTest, HookSaveAndUpdateKeepWhatTheyDoNotSet) {
  ResearchHooksSaveParams p;
  // Exactly at the limit: 2 spaces and 498 letters make 500. If the spaces were trimmed before
  // storing, the comparison of the template below would fail.
  p.templateText = "  " + std::string(498, 'x');  // 500 with the spaces, stored with them
  p.category = "proof";
  p.note = "from the launch";
  const Hook h = service->researchHooksSave(p, Actor::user);
  EXPECT_EQ(h.templateText, p.templateText);
  EXPECT_EQ(h.timesUsed, 0);
  EXPECT_TRUE(h.sourceSwipeIds.empty());
  EXPECT_EQ(h.createdBy, Actor::user);

  // Two posts name the hook.
  const Account account = addAccount(Network::x, "me");
  // Drafts that name the hook raise its count of uses. The copy in h was returned before they were
  // made and still says 0.
  for (int i = 0; i < 2; ++i) {
    DraftsCreateParams d;
    d.text = "Post";
    d.targets.emplace_back().accountId = account.id;
    d.hookId = h.id;
    service->draftsCreate(d, Actor::user);
  }
  ResearchHooksUpdateParams u;
  u.id = h.id;
  u.category = "social proof";
  const Hook updated = service->researchHooksUpdate(u, Actor::agent);
  EXPECT_EQ(updated.category, "social proof");
  EXPECT_EQ(updated.templateText, h.templateText);
  EXPECT_EQ(updated.note, h.note);
  // The count comes from the stored hook, so an update that changes only the category keeps both
  // uses.
  EXPECT_EQ(updated.timesUsed, 2);
  EXPECT_EQ(operations("research.hooks.update")[0].detail, "Updated hook " + h.id);

  EXPECT_TRUE(service->researchHooksRemove({h.id}, Actor::user).ok);
  EXPECT_EQ(operations("research.hooks.remove")[0].detail, "Removed hook " + h.id);
}

// ---- Briefs ----

TEST_F(ResearchTest, ReadFlagFollowsWhoWroteLast) {
  // What the user wrote counts as read, and what an agent wrote waits for the user.
  EXPECT_TRUE(brief(Actor::user).read);
  const Brief b = brief(Actor::agent);
  EXPECT_FALSE(b.read);
  EXPECT_TRUE(service->researchBriefsMarkRead({b.id}, Actor::user).read);
  ResearchBriefsUpdateParams u;
  u.id = b.id;
  u.summary = "More";
  // The same update is sent twice and only the actor differs: the user's leaves the brief read,
  // the agent's turns it back to unread.
  EXPECT_TRUE(service->researchBriefsUpdate(u, Actor::user).read);
  EXPECT_FALSE(service->researchBriefsUpdate(u, Actor::agent).read);
  service->researchBriefsMarkRead({b.id}, Actor::user);
  ResearchBriefsAddFindingParams f;
  f.briefId = b.id;
  f.finding = finding("Short posts win");
  // A finding added by an agent marks the brief unread as well, even though the user had just read
  // it.
  EXPECT_FALSE(service->researchBriefsAddFinding(f, Actor::agent).read);
}

TEST_F(ResearchTest, BriefChangesRefreshUpdatedAtAndAuditTheTitle) {
  const Brief b = brief(Actor::user);
  clock.advance(30s);
  ResearchBriefsUpdateParams u;
  u.id = b.id;
  // Creation refuses a title of more than 200 characters, but an update stores 300, and further
  // down an empty one too. Code that shows titles cannot count on the creation limits.
  u.title = std::string(300, 'T');  // updates skip the creation limits
  const Brief renamed = service->researchBriefsUpdate(u, Actor::user);
  EXPECT_EQ(renamed.title, u.title);
  EXPECT_EQ(renamed.updatedAt, clock.now());
  EXPECT_EQ(renamed.createdAt, b.createdAt);
  EXPECT_EQ(renamed.question, b.question);
  EXPECT_EQ(operations("research.briefs.update")[0].detail, "Brief \"" + *u.title + "\"");
  u.title = "";
  EXPECT_EQ(service->researchBriefsUpdate(u, Actor::user).title, "");

  recorder.clear();
  // The second call finds the brief already read, yet it is audited and announced again; repeated
  // calls are not filtered out.
  service->researchBriefsMarkRead({b.id}, Actor::user);
  service->researchBriefsMarkRead({b.id}, Actor::user);
  EXPECT_EQ(operations("research.briefs.markRead").size(), 2u);
  EXPECT_EQ(recorder.events().size(), 2u);

  EXPECT_TRUE(service->researchBriefsRemove({b.id}, Actor::user).ok);
  EXPECT_EQ(operations("research.briefs.remove")[0].detail, "Removed brief " + b.id);
}

TEST_F(ResearchTest, FindingsAreBoundedWhenAddedNotWhenCreated) {
  const SwipeItem s = swipe(Network::x, "maker");
  // 25 findings are over the limit of 20 that applies when one is added, but creation takes them.
  // Each cites one swipe four times, which is just within the limit for citations.
  std::vector<FindingInput> many(25, finding("A finding", {s.id, s.id, s.id, s.id}));
  const Brief big = brief(Actor::agent, many);
  ASSERT_EQ(big.findings.size(), 25u);
  EXPECT_EQ(big.findings[0].evidenceSwipeIds.size(), 4u);
  // Both findings come from identical input, so their ids must be made anew for each and not
  // derived from the text.
  EXPECT_NE(big.findings[0].id, big.findings[1].id);
  ResearchBriefsAddFindingParams f;
  f.briefId = big.id;
  f.finding = finding("One more");
  // A brief that was created over the limit takes no further finding.
  EXPECT_EQ(refusal([&] { service->researchBriefsAddFinding(f, Actor::agent); }).message(),
            "A brief holds at most 20 findings.");

  // Starts one below the limit, so the same call succeeds once, giving 20, and is refused the next
  // time.
  const Brief small = brief(Actor::agent, std::vector<FindingInput>(19, finding("x")));
  f.briefId = small.id;
  const Brief twenty = service->researchBriefsAddFinding(f, Actor::agent);
  ASSERT_EQ(twenty.findings.size(), 20u);
  EXPECT_EQ(twenty.findings.back().text, "One more");
  EXPECT_EQ(refusal([&] { service->researchBriefsAddFinding(f, Actor::agent); }).message(),
            "A brief holds at most 20 findings.");
  // The brief read back equals the one returned before the refusal, so the refused finding left
  // nothing behind, not even a new updatedAt.
  EXPECT_EQ(service->researchBriefsGet(small.id), twenty);
}

TEST_F(ResearchTest, BriefsListNewestCreatedFirst) {
  const Brief a = brief(Actor::user);
  clock.advance(1s);
  const Brief b = brief(Actor::user);
  clock.advance(1s);
  service->researchBriefsMarkRead({a.id}, Actor::user);  // a change does not move it
  const auto items = service->researchBriefsList().items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, b.id);
  EXPECT_EQ(items[1].id, a.id);
}

// ---- Ideas ----

TEST_F(ResearchTest, OnlyTheUserEditsAnIdeaPastProposed) {
  const Idea i = idea();
  EXPECT_EQ(i.status, IdeaStatus::proposed);
  EXPECT_FALSE(i.draftPostId);
  EXPECT_TRUE(i.sourceSwipeIds.empty());
  // Leaving the proposed state is what closes the idea to the agent; the same update is then tried
  // by both actors.
  service->researchIdeasSetStatus({i.id, IdeaStatus::accepted}, Actor::user);
  ResearchIdeasUpdateParams u;
  u.id = i.id;
  u.angle = " New angle ";
  u.draftText = "";
  const CoreError e = refusal([&] { service->researchIdeasUpdate(u, Actor::agent); });
  EXPECT_EQ(e.code(), RpcErrorCode::invalidState);
  EXPECT_EQ(e.message(), "Idea " + i.id + " is accepted; only proposed ideas can be edited.");
  // The user's edit goes through, keeps the spaces and the empty draft text as given, and does not
  // move the idea back to proposed.
  const Idea edited = service->researchIdeasUpdate(u, Actor::user);
  EXPECT_EQ(edited.angle, " New angle ");
  EXPECT_EQ(edited.draftText, "");
  EXPECT_EQ(edited.status, IdeaStatus::accepted);
  EXPECT_EQ(operations("research.ideas.update")[0].detail, "Updated idea " + i.id);
}

TEST_F(ResearchTest, SetStatusMovesFreelyAndReportsAcceptAndDismiss) {
  const Idea i = idea();
  // A post made from the idea drafts it.
  const Account account = addAccount(Network::threads, "me");
  // The draft names the idea, which fills in its draftPostId. The loop below checks that no change
  // of status loses that link.
  DraftsCreateParams d;
  d.text = "Post";
  d.targets.emplace_back().accountId = account.id;
  d.ideaId = i.id;
  const Post post = service->draftsCreate(d, Actor::user);
  // Proposing the idea has already sent analytics, so just what follows this count is compared.
  const size_t before = analytics->captured().size();

  // Goes from dismissed back to proposed and repeats accepted, to show that no order is enforced.
  // Four changes give three analytics actions: the return to proposed reports nothing, and the
  // second accept is reported again.
  for (IdeaStatus status :
       {IdeaStatus::dismissed, IdeaStatus::proposed, IdeaStatus::accepted, IdeaStatus::accepted}) {
    const Idea changed = service->researchIdeasSetStatus({i.id, status}, Actor::user);
    EXPECT_EQ(changed.status, status);
    EXPECT_EQ(changed.draftPostId, post.id);
  }
  const auto captured = analytics->captured();
  std::vector<std::string> actions;
  for (size_t k = before; k < captured.size(); ++k)
    actions.push_back(*captured[k].properties.at("action").text());
  EXPECT_EQ(actions, (std::vector<std::string>{"dismiss_idea", "accept_idea", "accept_idea"}));
  EXPECT_EQ(operations("research.ideas.setStatus").back().detail, "Idea accepted");
}

TEST_F(ResearchTest, IdeasListFiltersByStatusAndBrief) {
  const Brief b = brief(Actor::agent);
  const Idea a = idea(b.id);
  clock.advance(1s);
  const Idea other = idea();
  clock.advance(1s);
  const Idea c = idea(b.id);
  clock.advance(1s);
  const Idea rejected = idea(b.id);
  // The statuses are set after all ideas exist, so the lists below also show that a change of
  // status does not alter the order by age.
  for (const Idea& i : {a, c})
    service->researchIdeasSetStatus({i.id, IdeaStatus::accepted}, Actor::user);
  service->researchIdeasSetStatus({rejected.id, IdeaStatus::dismissed}, Actor::user);
  const auto ids = [&](ResearchIdeasListParams p) {
    std::vector<std::string> out;
    for (const auto& i : service->researchIdeasList(p).items) out.push_back(i.id);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(ids({}), (V{rejected.id, c.id, other.id, a.id}));
  // Both filters have to match: the rejected idea has the right brief but the wrong status, and
  // the idea without a brief is left out as well.
  EXPECT_EQ(ids({IdeaStatus::accepted, b.id}), (V{c.id, a.id}));
  EXPECT_EQ(ids({std::nullopt, b.id}), (V{rejected.id, c.id, a.id}));
}

// ---- Runs ----

TEST_F(ResearchTest, RunLifecycle) {
  ResearchRun r = run();
  EXPECT_EQ(r.status, RunStatus::running);
  ASSERT_EQ(r.steps.size(), 1u);
  EXPECT_EQ(r.steps[0].message, "Started: Find outliers");
  EXPECT_FALSE(r.finishedAt);

  recorder.clear();
  clock.advance(5s);
  // The two numbers are the step's done and total, which are stored beside the message as given.
  r = service->researchRunsLog({r.id, "Found 12 accounts", 3, 12}, Actor::agent);
  EXPECT_EQ(r.steps.back().message, "Found 12 accounts");
  EXPECT_EQ(r.steps.back().done, 3);
  EXPECT_EQ(r.steps.back().total, 12);
  EXPECT_EQ(r.steps.back().at, clock.now());
  EXPECT_EQ(operations("research.runs.log")[0].detail, "Found 12 accounts");
  // A logged step sends progress alone, without the general research event that a new run also
  // sends.
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::runsProgress});

  // Without a status the run ends as finished. The summary keeps its spaces, and the closing step
  // is added by the service, not by the caller.
  r = service->researchRunsFinish({r.id, " Done ", std::nullopt}, Actor::agent);
  EXPECT_EQ(r.status, RunStatus::finished);
  EXPECT_EQ(r.summary, " Done ");
  EXPECT_EQ(r.finishedAt, clock.now());
  EXPECT_EQ(r.steps.back().message, "Finished");

  const std::string finished = "Run " + r.id + " is finished.";
  // An ended run refuses both another step and another ending, and the message names the state it
  // is in.
  EXPECT_EQ(refusal([&] { service->researchRunsLog({.id = r.id}, Actor::agent); }).message(),
            finished);
  EXPECT_EQ(refusal([&] { service->researchRunsFinish({.id = r.id}, Actor::agent); }).message(),
            finished);

  // Cancelling an ended run changes nothing but is audited and announced.
  recorder.clear();
  // Comparing the whole run shows that neither the status, the end time nor the steps changed.
  // With no new step, the audit text is the last one present, "Finished".
  EXPECT_EQ(service->researchRunsCancel({r.id}, Actor::user), r);
  EXPECT_EQ(operations("research.runs.cancel")[0].detail, "Finished");
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::runsProgress});
  EXPECT_EQ(service->researchRunsGet(r.id), r);
}

TEST_F(ResearchTest, RunEndings) {
  const ResearchRun failed =
      service->researchRunsFinish({run().id, "", RunFinishStatus::failed}, Actor::agent);
  EXPECT_EQ(failed.status, RunStatus::failed);
  EXPECT_EQ(failed.steps.back().message, "Failed");

  const ResearchRun cancelled = service->researchRunsCancel({run().id}, Actor::user);
  EXPECT_EQ(cancelled.status, RunStatus::cancelled);
  EXPECT_EQ(cancelled.steps.back().message, "Cancelled by you");
  EXPECT_EQ(cancelled.finishedAt, clock.now());
  // Cancelling takes no summary, so the field stays absent, whereas a finished run stores even an
  // empty one.
  EXPECT_FALSE(cancelled.summary);
  EXPECT_EQ(
      refusal([&] { service->researchRunsLog({.id = cancelled.id}, Actor::agent); }).message(),
      "Run " + cancelled.id + " is cancelled.");
}

TEST_F(ResearchTest, ALogKeepsTheLast500Steps) {
  // Starting the run writes the first step, so 499 logged steps fill the log to exactly 500 with
  // nothing dropped yet. The next one pushes out "Started: Find outliers" and leaves "1" at the
  // front.
  ResearchRun r = run();
  for (int i = 1; i <= 499; ++i)
    r = service->researchRunsLog({r.id, std::to_string(i)}, Actor::agent);
  ASSERT_EQ(r.steps.size(), 500u);
  EXPECT_EQ(r.steps.front().message, "Started: Find outliers");
  r = service->researchRunsLog({r.id, "500"}, Actor::agent);
  ASSERT_EQ(r.steps.size(), 500u);
  EXPECT_EQ(r.steps.front().message, "1");
  EXPECT_EQ(r.steps.back().message, "500");
  // The closing step goes on top of a full log.
  EXPECT_EQ(service->researchRunsFinish({r.id, ""}, Actor::agent).steps.size(), 501u);
}

TEST_F(ResearchTest, RunsListLimits) {
  std::vector<std::string> started;
  // 101 runs are one more than the list will ever return, so the cap of 100 can be seen. The clock
  // moves between them to give each its own start time, without which "newest first" would not be
  // defined.
  for (int i = 0; i < 101; ++i) {
    clock.advance(1s);
    started.push_back(run().id);
  }
  const auto listed = [&](std::optional<int64_t> limit) {
    return service->researchRunsList({limit}).items;
  };
  EXPECT_EQ(listed(std::nullopt).size(), 20u);
  // 0 and -3 are raised to 1, so a list with runs in it never comes back empty because of its
  // limit.
  EXPECT_EQ(listed(0).size(), 1u);
  EXPECT_EQ(listed(-3).size(), 1u);
  EXPECT_EQ(listed(1000).size(), 100u);
  EXPECT_EQ(listed(0)[0].id, started.back());  // newest first
}

}  // namespace
}  // namespace larkwell
