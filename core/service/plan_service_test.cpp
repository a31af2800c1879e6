/*
 * Exercises the plan calls and the copying of metrics through the service, with a real store
 * behind it, a clock the tests move by hand and a recorder for events. Two small builders make
 * valid input, which each test then bends in one place. Many checks compare three views of the
 * same change: the plan a call returns, the plan held under its key, and the logged operations or
 * events. The first can differ from the second, because the status of a published draft is added
 * on reading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/contract/contract_test_support.h"
#include "core/service/core_service.h"
#include "core/service/service_test_support.h"
#include "core/store/kv_keys.h"
#include "core/store/stored_research.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

using testing::refusal;

// 2026-03-02T00:00:00Z
constexpr Timestamp kStart = Timestamp::fromMillis(1'772'409'600'000);

// Days count from kStart and may be negative: item(-1) is the earliest date a plan accepts, and
// item(14) the latest for the two weeks that plan() sets.
PlanItemInput item(int64_t day, Network network = Network::x, std::string idea = "An idea") {
  PlanItemInput i;
  i.date = kStart + std::chrono::days(day);
  i.network = network;
  i.theme = "Launch";
  i.idea = std::move(idea);
  return i;
}

// A small plan that passes every check, so a test that changes one field sees the refusal for that
// field alone.
PlanSaveParams plan(std::vector<PlanItemInput> items = {item(0)}) {
  PlanSaveParams p;
  p.title = "Spring";
  p.goal = "Grow";
  p.startsOn = kStart;
  p.weeks = 2;
  p.themes = {"Launch"};
  p.cadence = {PlanCadence{Network::x, 3}};
  p.items = std::move(items);
  return p;
}

struct PlanTest : ::testing::Test, testing::ServiceFixture {
  // Reads the key directly and so skips the status derived from posts; comparing it with planGet
  // shows what is really stored.
  std::optional<MarketingPlan> storedPlan() { return kv<MarketingPlan>(KvKeys::plan); }
  MarketingPlan update(PlanUpdateItemParams p) { return service->planUpdateItem(p, Actor::agent); }
};

// An update needs a stored plan even before it looks for the item, so the refusal names the plan
// and not pli_x.
TEST_F(PlanTest, NothingStoredReadsAsNoPlan) {
  EXPECT_EQ(service->planGet(), PlanGetResult{});
  EXPECT_EQ(refusal([&] { update({.itemId = "pli_x"}); }).message(), "Plan current was not found.");
}

TEST_F(PlanTest, SaveReplacesThePlanWithNewIdentifiersAndSortedItems) {
  // Two items share day 3 and differ in text, which makes a sort that is not stable visible.
  PlanItemInput first = item(3, Network::x, "first on day 3");
  PlanItemInput second = item(3, Network::threads, "second on day 3");
  const MarketingPlan saved =
      service->planSave(plan({item(5), first, item(-1), second}), Actor::agent);
  ASSERT_EQ(saved.items.size(), 4u);
  // The days go in as 5, 3, -1, 3 and come out as -1, 3, 3, 5.
  EXPECT_EQ(saved.items[0].date, kStart - 24h);
  EXPECT_EQ(saved.items[1].idea, "first on day 3");  // equal dates keep their order
  EXPECT_EQ(saved.items[2].idea, "second on day 3");
  for (const PlanItem& i : saved.items) {
    EXPECT_EQ(i.status, PlanItemStatus::planned);
    EXPECT_EQ(i.id.rfind("pli_", 0), 0u);
  }
  EXPECT_EQ(saved.id.rfind("plan_", 0), 0u);
  EXPECT_EQ(saved.createdBy, Actor::agent);
  EXPECT_EQ(storedPlan(), saved);
  EXPECT_EQ(operations("plan.save")[0].detail, "Saved plan \"Spring\": 2 weeks, 4 ideas");
  EXPECT_EQ(recorder.events()[0].kind, CoreEventKind::researchChanged);
  EXPECT_EQ(recorder.events()[0].ids, std::vector<std::string>{saved.id});

  // Moving the clock sets the second plan's creation time apart from the first, so a time kept
  // from the old plan would fail below.
  clock.advance(1min);
  const MarketingPlan again = service->planSave(plan({item(5)}), Actor::user);
  EXPECT_NE(again.id, saved.id);
  // Index 3 is the day 5 item after sorting, the same input as the only item saved now; it still
  // gets a new id.
  EXPECT_NE(again.items[0].id, saved.items[3].id);
  EXPECT_EQ(again.createdAt, clock.now());
  EXPECT_EQ(service->planGet().plan, again);
}

// Each case spoils a valid plan and names the exact code and message. Bad values give
// invalidParams, while references to documents that do not exist give notFound.
TEST_F(PlanTest, SaveRefusesAnInvalidPlanAndKeepsTheStoredOne) {
  // The one successful save: at the end the store and the log must still show this plan and
  // nothing else.
  const MarketingPlan kept = service->planSave(plan(), Actor::agent);
  struct Case {
    std::string name;
    std::function<void(PlanSaveParams&)> spoil;
    RpcErrorCode code;
    std::string message;
  };
  const std::string unsupported =
      "This network is not supported. Larkwell supports X, Instagram, Threads, Facebook Pages and "
      "TikTok.";
  // Length cases sit just over the limit. The title with spaces has 200 letters but 202
  // characters, so it is refused: the surrounding spaces count. The date cases miss the inclusive
  // bounds by one second at the start and one millisecond at the end.
  const std::vector<Case> cases = {
      {"blank title", [](auto& p) { p.title = " \n"; }, RpcErrorCode::invalidParams,
       "title must not be empty."},
      {"title with spaces", [](auto& p) { p.title = " " + std::string(200, 't') + " "; },
       RpcErrorCode::invalidParams, "title is longer than 200 characters."},
      {"long goal", [](auto& p) { p.goal = std::string(501, 'g'); }, RpcErrorCode::invalidParams,
       "goal is longer than 500 characters."},
      {"1 week", [](auto& p) { p.weeks = 1; }, RpcErrorCode::invalidParams,
       "weeks must be 2, 3 or 4."},
      {"5 weeks", [](auto& p) { p.weeks = 5; }, RpcErrorCode::invalidParams,
       "weeks must be 2, 3 or 4."},
      {"no items", [](auto& p) { p.items.clear(); }, RpcErrorCode::invalidParams,
       "A plan has 1 to 120 items."},
      {"121 items", [](auto& p) { p.items.assign(121, item(0)); }, RpcErrorCode::invalidParams,
       "A plan has 1 to 120 items."},
      {"11 themes", [](auto& p) { p.themes.assign(11, "t"); }, RpcErrorCode::invalidParams,
       "A plan has 1 to 10 themes."},
      {"6 cadences",
       [](auto& p) {
         // Six entries for the same network are refused as well, since the check counts entries
         // and not distinct networks.
         p.cadence.assign(6, PlanCadence{Network::x, 1});
       },
       RpcErrorCode::invalidParams, "cadence has 1 to 5 networks."},
      // Before any item is looked at, even a broken one.
      {"cadence on YouTube",
       [](auto& p) {
         p.cadence = {PlanCadence{Network::youtube, 1}};
         p.items[0].theme = "";
       },
       RpcErrorCode::invalidParams, unsupported},
      {"item on YouTube", [](auto& p) { p.items.push_back(item(1, Network::youtube)); },
       RpcErrorCode::invalidParams, unsupported},
      {"blank theme",
       [](auto& p) {
         // The broken item is the second one, so the message has to carry index 1 rather than a
         // fixed 0.
         p.items.push_back(item(1));
         p.items[1].theme = "\t";
       },
       RpcErrorCode::invalidParams, "items[1].theme must not be empty."},
      {"long idea", [](auto& p) { p.items[0].idea = std::string(1001, 'i'); },
       RpcErrorCode::invalidParams, "items[0].idea is longer than 1000 characters."},
      {"a second too early", [](auto& p) { p.items[0].date = kStart - 24h - 1s; },
       RpcErrorCode::invalidParams,
       "items[0].date is outside the plan (2026-03-02T00:00:00Z + 2 weeks)."},
      {"after the end", [](auto& p) { p.items[0].date = kStart + std::chrono::days(14) + 1ms; },
       RpcErrorCode::invalidParams,
       "items[0].date is outside the plan (2026-03-02T00:00:00Z + 2 weeks)."},
      {"missing hook", [](auto& p) { p.items[0].hookId = "hok_x"; }, RpcErrorCode::notFound,
       "Hook hok_x was not found."},
      {"missing swipe", [](auto& p) { p.items[0].sourceSwipeId = "swp_x"; }, RpcErrorCode::notFound,
       "Swipe item swp_x was not found."},
      {"missing idea", [](auto& p) { p.items[0].ideaId = "ida_x"; }, RpcErrorCode::notFound,
       "Idea ida_x was not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlanSaveParams p = plan();
    c.spoil(p);
    // Cleared for each case, so the check on events sees only what this refused save sent.
    recorder.clear();
    const CoreError e = refusal([&] { service->planSave(p, Actor::agent); });
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(e.message(), c.message);
    EXPECT_TRUE(recorder.events().empty());
  }
  EXPECT_EQ(storedPlan(), kept);
  // One entry, from the save at the top: a refused save logs no operation.
  EXPECT_EQ(operations("plan.save").size(), 1u);
}

TEST_F(PlanTest, TheFixtureNetworkNeedsItsOption) {
  PlanSaveParams p = plan({item(0, Network::fixture)});
  EXPECT_NO_THROW(service->planSave(p, Actor::user));  // the fixture allows it
  // A second service over the same database and clock, with the option for the fixture network
  // off; the same parameters that passed a line earlier are now refused.
  CoreService strict(db, paths, clock, hub, CoreService::Options{"0.0.0-test", false}, secrets);
  EXPECT_EQ(refusal([&] { strict.planSave(p, Actor::user); }).message(),
            "The fixture network exists only in development builds.");
  // The plan's own bounds are inclusive at both ends.
  EXPECT_NO_THROW(service->planSave(plan({item(-1), item(14), item(0)}), Actor::user));
}

TEST_F(PlanTest, ItemUpdates) {
  const Account account = addAccount(Network::x, "me");
  // The post stays a draft, so the returned plans show the stored statuses and nothing is turned
  // into done on reading.
  const Post draft = addPost(PostStatus::draft, {account}, std::nullopt, TargetStatus::pending);
  const MarketingPlan saved = service->planSave(plan({item(0), item(1), item(2)}), Actor::agent);
  const std::string a = saved.items[0].id, b = saved.items[1].id, c = saved.items[2].id;
  // Looks an item up by id, because an update may re-sort the list and shift positions.
  const auto find = [](const MarketingPlan& p, const std::string& id) {
    for (const PlanItem& i : p.items)
      if (i.id == id) return i;
    // Records the failure without stopping the test; the empty item returned next only lets the
    // comparison go on.
    ADD_FAILURE() << id;
    return PlanItem{};
  };

  // A draft post makes a planned item drafted, unless a status is given.
  MarketingPlan p = update({.itemId = a, .draftPostId = draft.id});
  EXPECT_EQ(find(p, a).status, PlanItemStatus::drafted);
  EXPECT_EQ(find(p, a).draftPostId, draft.id);
  EXPECT_EQ(operations("plan.updateItem")[0].detail, "Plan item " + a + ": drafted");
  EXPECT_EQ(operations("plan.updateItem")[0].postId, draft.id);
  p = update({.itemId = b, .status = PlanItemStatus::planned, .draftPostId = draft.id});
  EXPECT_EQ(find(p, b).status, PlanItemStatus::planned);
  // Done is set before the post is linked, to show that linking moves only planned items: the item
  // stays done and does not fall back to drafted.
  update({.itemId = c, .status = PlanItemStatus::done});
  p = update({.itemId = c, .draftPostId = draft.id});
  EXPECT_EQ(find(p, c).status, PlanItemStatus::done);
  // Index 2 is the third update, which set item c to done while no post was linked yet, so its log
  // entry has no post.
  EXPECT_EQ(operations("plan.updateItem")[2].postId, std::nullopt);

  // A new date may leave the plan's weeks, and re-sorts the items.
  p = update({.itemId = a, .date = kStart + std::chrono::days(40)});
  // Day 40 lies far beyond day 14, the last date planSave would take for this plan.
  EXPECT_EQ(p.items.back().id, a);

  p = update({.itemId = b, .idea = " Reworded "});
  // The spaces are kept: the text is checked for being blank but not trimmed.
  EXPECT_EQ(find(p, b).idea, " Reworded ");
  EXPECT_EQ(refusal([&] { update({.itemId = b, .idea = " "}); }).message(),
            "idea must not be empty.");
  p = update({.itemId = b, .note = " keep me "});
  EXPECT_EQ(find(p, b).note, " keep me ");
  p = update({.itemId = b, .note = " \n"});
  // A blank note removes the stored one, whereas a blank idea is refused, since an item must have
  // an idea.
  EXPECT_EQ(find(p, b).note, std::nullopt);

  EXPECT_EQ(refusal([&] { update({.itemId = "pli_x"}); }).message(),
            "Plan item pli_x was not found.");
  // The post is looked up before the link is set, so an unknown id cannot end up in the plan.
  EXPECT_EQ(refusal([&] { update({.itemId = a, .draftPostId = "post_x"}); }).message(),
            "Post post_x was not found.");
  EXPECT_EQ(storedPlan()->updatedAt, clock.now());
}

// Follows one item through both views: linking stores drafted, and the published post makes the
// returned plan and planGet say done.
TEST_F(PlanTest, APublishedDraftReadsAsDoneWithoutBeingStored) {
  const Account account = addAccount(Network::x, "me");
  const Post post =
      addPost(PostStatus::published, {account}, std::nullopt, TargetStatus::published);
  const MarketingPlan saved = service->planSave(plan({item(0), item(1)}), Actor::agent);
  const MarketingPlan p = update({.itemId = saved.items[0].id, .draftPostId = post.id});
  EXPECT_EQ(p.items[0].status, PlanItemStatus::done);
  EXPECT_EQ(storedPlan()->items[0].status, PlanItemStatus::drafted);
  EXPECT_EQ(service->planGet().plan->items[0].status, PlanItemStatus::done);

  // The status given here wins over the automatic drafted, and the reading step leaves skipped
  // alone although the post is published.
  update({.itemId = saved.items[1].id, .status = PlanItemStatus::skipped, .draftPostId = post.id});
  EXPECT_EQ(service->planGet().plan->items[1].status, PlanItemStatus::skipped);
}

TEST_F(PlanTest, OwnMetricsReachTheMatchingTargets) {
  const Account me = addAccount(Network::x, "me");
  const Account other = addAccount(Network::x, "other");
  // Returns a function that writes the remote id into every target of a post; addPost takes it as
  // its last argument.
  const auto withRemote = [](std::string remoteId) {
    return [remoteId](Post& p) {
      for (PostTarget& t : p.targets) t.remoteId = remoteId;
    };
  };
  // Both targets carry r1, so only the account check can keep the counts away from the other
  // account's target.
  const Post published = addPost(PostStatus::published, {me, other}, std::nullopt,
                                 TargetStatus::published, withRemote("r1"));
  const Post failed =
      addPost(PostStatus::failed, {me}, std::nullopt, TargetStatus::failed, withRemote("r1"));
  // Account and remote id both match here; the scheduled status alone keeps this post out.
  const Post scheduled =
      addPost(PostStatus::scheduled, {me}, std::nullopt, TargetStatus::queued, withRemote("r1"));

  PostMetrics early, late;
  early.likes = 1;
  late.likes = 7;
  late.views = 70;
  const auto remote = [](std::string remoteId, std::optional<PostMetrics> metrics) {
    RemotePost post;
    post.remoteId = std::move(remoteId);
    post.metrics = std::move(metrics);
    return post;
  };
  const RemotePost first = remote("r1", early);
  const RemotePost second = remote("r1", late);  // the later one wins
  const RemotePost bare = remote("r2", std::nullopt);
  // Time has passed since the posts were made, so a save that renewed updatedAt would show in the
  // comparison below.
  clock.advance(10s);
  recorder.clear();
  // The list is not empty, but its only post has no counts: the call returns 0 and sends no event.
  EXPECT_EQ(service->recordOwnMetrics(me.id, {bare}, clock.now()), 0);
  EXPECT_TRUE(recorder.events().empty());

  // Two targets match: my target of the published post and the one of the failed post.
  EXPECT_EQ(service->recordOwnMetrics(me.id, {first, bare, second}, clock.now()), 2);
  // Fetches the post again, because the copies made by addPost do not change with the store.
  const auto read = [&](const Post& p) {
    return db.read([&](const ReadTx& tx) { return *Docs::fetch<Post>(tx, p.id); });
  };
  const Post after = read(published);
  EXPECT_EQ(after.targets[0].metrics, late);
  EXPECT_EQ(after.targets[0].metricsReadAt, clock.now());
  EXPECT_EQ(after.targets[1].metrics, std::nullopt);  // another account's target
  EXPECT_EQ(after.updatedAt, published.updatedAt);
  EXPECT_EQ(after.revision, published.revision);
  EXPECT_EQ(read(failed).targets[0].metrics, late);
  // Compares the whole post, so a change to a field not named here would fail too.
  EXPECT_EQ(read(scheduled), scheduled);
  // Two posts changed, yet there is a single event that carries both ids.
  ASSERT_EQ(recorder.events().size(), 1u);
  EXPECT_EQ(recorder.events()[0].kind, CoreEventKind::postsChanged);
  auto ids = recorder.events()[0].ids;
  // Both lists are sorted because the order of the ids in the event is not part of what is tested.
  std::sort(ids.begin(), ids.end());
  auto expected = std::vector<std::string>{published.id, failed.id};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
}

}  // namespace
}  // namespace larkwell
