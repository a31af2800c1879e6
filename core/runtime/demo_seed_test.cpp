/*
 * Checks that one seeding call leaves a store with a fixed set of rows that agree with each other,
 * and that a store already in use is left alone unless the call is forced. The fixture tests seed
 * an in-process service on a New York calendar, then read back the tables, the recorded events and
 * the audit log. Another test seeds through a started runtime, so that the accounts' methods come
 * from adapters an engine really reported. The last one runs the seeding tool as a child process
 * and judges it by its exit status, its printed text and the database it leaves.
 */
#include "core/runtime/demo_seed.h"

#include <cstdio>
#include <map>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/agents/instance_lock.h"
#include "core/contract/contract_test_support.h"
#include "core/engine/engine_test_support.h"
#include "core/foundation/foundation_test_support.h"
#include "core/rules/planner.h"
#include "core/runtime/app_runtime.h"
#include "core/service/service_test_support.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"
#include "core/store/stored_research.h"
#include "core/updates/api_server_client.h"
#include "tools/product-server-standin/product_server_standin.h"

namespace larkwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Rows of every table the seed writes to.
struct SeededCounts {
  // The order matters: countRows, kOneSet and the literal in the forced test fill these by
  // position, and as they share one type a swapped pair would still compile.
  int64_t accounts, tracked, swipes, hooks, runs, briefs, ideas, posts, approvals, operations;
  bool operator==(const SeededCounts&) const = default;
};

// Takes all ten counts through one ReadTx, so that they describe a single state of the store.
SeededCounts countRows(AppDatabase& db) {
  return db.read([](const ReadTx& tx) {
    return SeededCounts{Docs::count<Account>(tx),   Docs::count<TrackedAccount>(tx),
                        Docs::count<SwipeItem>(tx), Docs::count<Hook>(tx),
                        Docs::count<Run>(tx),       Docs::count<Brief>(tx),
                        Docs::count<Idea>(tx),      Docs::count<Post>(tx),
                        Docs::count<Approval>(tx),  Docs::count<Operation>(tx)};
  });
}

// In field order: 5 accounts, 5 tracked accounts, 12 swipes, 4 hooks, 1 run, 1 brief, 5 ideas, 20
// posts, 4 approvals and 1 audit record.
constexpr SeededCounts kOneSet{5, 5, 12, 4, 1, 1, 5, 20, 4, 1};

// The rows as countRows gives them, but of the audit log only the seed's own
// entries: a running runtime's scheduler audits its own steps on the seeded
// posts (a native target is handed to its network at once) whenever its tick
// comes round.
SeededCounts countSeededRows(AppDatabase& db) {
  SeededCounts counts = countRows(db);
  // Replaces the total from countRows. Each comparison adds 1 or 0, so a log with one seed entry
  // and three scheduler entries gives 1.
  counts.operations = db.read([](const ReadTx& tx) {
    int64_t seeds = 0;
    for (const Operation& op : Docs::fetchAll<Operation>(tx)) seeds += op.action == "demo.seed";
    return seeds;
  });
  return counts;
}

// Identifiers are new with each seeding, so a swipe is named by handle and likes, as in
// "larkwell/140". A missing like count or score turns into -1 and shows up as a mismatch. Two
// swipes with the same handle and likes would share one key, so the expected map also needs the
// twelve pairs to be distinct.
std::map<std::string, double> scoresByHandleAndLikes(AppDatabase& db) {
  std::map<std::string, double> scores;
  for (const SwipeItem& s : db.read([](const ReadTx& tx) { return Docs::fetchAll<SwipeItem>(tx); }))
    scores[fmt::format("{}/{}", s.handle, s.metrics.likes.value_or(-1))] =
        s.outlierScore.value_or(-1);
  return scores;
}

// Each test gets a fresh instance, hence its own store, service, clock and event recorder. The
// zone is fixed so that expected times do not depend on the machine's own zone.
struct DemoSeedTest : ::testing::Test, testing::ServiceFixture {
  const CalendarContext newYork{"America/New_York"};

  // Sorted by scheduled time with the earliest first; the local-time test relies on this when it
  // takes front() and back().
  std::vector<Post> postsByTime() {
    return db.read(
        [](const ReadTx& tx) { return Docs::fetchAll<Post>(tx, {.orderBy = "scheduledAt"}); });
  }
};

TEST_F(DemoSeedTest, AnEmptyStoreIsSeededOnceWithOneConsistentWorkspace) {
  ASSERT_TRUE(DemoSeed::seed(*service, false, newYork));
  EXPECT_EQ(countRows(db), kOneSet);

  // The changes are announced after the commit, in this order, without ids.
  std::vector<CoreEventKind> kinds;
  for (const CoreEvent& e : recorder.events()) {
    kinds.push_back(e.kind);
    EXPECT_TRUE(e.ids.empty());
  }
  EXPECT_EQ(kinds, (std::vector<CoreEventKind>{
                       CoreEventKind::postsChanged, CoreEventKind::accountsChanged,
                       CoreEventKind::researchChanged, CoreEventKind::approvalsChanged,
                       CoreEventKind::runsProgress}));

  // Every score follows its account's baseline metric.
  EXPECT_EQ(scoresByHandleAndLikes(db), (std::map<std::string, double>{
                                            {"shipdaily_demo/1920", 11.9},
                                            {"solo_builder_demo/3400", 6.3},
                                            {"bootstrapped.demo/1770", 8.4},
                                            {"shipdaily_demo/640", 5.1},
                                            {"solo_builder_demo/1510", 3.1},
                                            {"launchnotes_demo/2100", 0.2},
                                            {"bootstrapped.demo/980", 4.7},
                                            {"solo_builder_demo/2250", 4.8},
                                            {"launchnotes_demo/700", 0.1},
                                            {"shipdaily_demo/45", 0.7},
                                            {"larkwell/140", 4.0},
                                            {"bootstrapped.demo/420", 2.0},
                                        }));

  // Records cite each other: approvals their proposals, targets their
  // accounts, research posts the first hook and a seeded swipe.
  const auto accounts = db.read([](const ReadTx& tx) { return Docs::fetchAll<Account>(tx); });
  const auto swipes = db.read([](const ReadTx& tx) { return Docs::fetchAll<SwipeItem>(tx); });
  const auto approvals = db.read([](const ReadTx& tx) { return Docs::fetchAll<Approval>(tx); });
  const auto hooks =
      db.read([](const ReadTx& tx) { return Docs::fetchAll<Hook>(tx, {.orderBy = "createdAt"}); });
  std::map<PostStatus, int> byStatus;
  for (const Post& p : postsByTime()) {
    ++byStatus[p.status];
    const bool proposal = p.status == PostStatus::needsApproval;
    // Counts rather than searches, so a proposal with two pending approvals fails, and so does a
    // pending approval on a post in another status.
    EXPECT_EQ(std::count_if(approvals.begin(), approvals.end(),
                            [&](const Approval& a) {
                              return a.postId == p.id && a.decision == ApprovalDecision::pending;
                            }),
              proposal ? 1 : 0);
    for (const PostTarget& t : p.targets) {
      // Identifier and network must match on the same account; a target that names an existing
      // account under the wrong network fails.
      EXPECT_TRUE(std::any_of(accounts.begin(), accounts.end(), [&](const Account& a) {
        return a.id == t.accountId && a.network == t.network;
      }));
    }
    if (p.sourceSwipeId) {
      EXPECT_TRUE(std::any_of(swipes.begin(), swipes.end(),
                              [&](const SwipeItem& s) { return s.id == *p.sourceSwipeId; }));
    }
    // A post has both a hook and a source swipe, or neither.
    EXPECT_EQ(p.hookId.has_value(), p.sourceSwipeId.has_value());
  }
  // 3 + 4 + 5 + 5 + 2 + 1 makes the 20 posts. The whole map is compared, so a post in a further
  // status would add a key and fail.
  EXPECT_EQ(byStatus, (std::map<PostStatus, int>{{PostStatus::draft, 3},
                                                 {PostStatus::needsApproval, 4},
                                                 {PostStatus::scheduled, 5},
                                                 {PostStatus::published, 5},
                                                 {PostStatus::failed, 2},
                                                 {PostStatus::rejected, 1}}));
  const auto context = kv<BrandContext>(KvKeys::context);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->productName, "Larkwell");
  EXPECT_EQ(context->postingRules.size(), 3u);
  const auto audit = operations();
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0].action, "demo.seed");
  EXPECT_EQ(audit[0].actor, Actor::system);

  // A second call leaves the store alone and announces nothing.
  recorder.clear();
  EXPECT_FALSE(DemoSeed::seed(*service, false, newYork));
  EXPECT_EQ(countRows(db), kOneSet);
  EXPECT_TRUE(recorder.events().empty());
}

TEST_F(DemoSeedTest, PostTimesAreLocalTimesAroundNow) {
  // Set before seeding, because post times are worked out from the clock at that moment. From 12
  // November to 10 December New York stays five hours behind UTC, so 09:30 local is 14:30 UTC
  // throughout the expected values.
  clock.set(testing::at("2026-11-24T17:00:00.000Z"));  // 12:00 in New York
  ASSERT_TRUE(DemoSeed::seed(*service, false, newYork));
  const auto posts = postsByTime();
  ASSERT_EQ(posts.size(), 20u);
  // Recipe 1, twelve days back at 09:30, and recipe 20, tonight at 20:00.
  EXPECT_EQ(posts.front().scheduledAt, testing::at("2026-11-12T14:30:00.000Z"));
  // Can be found by status because exactly one seeded post is rejected. From 12:00 to 20:00 local
  // time is the eight hours expected below.
  const auto tonight = std::find_if(posts.begin(), posts.end(),
                                    [](const Post& p) { return p.status == PostStatus::rejected; });
  ASSERT_NE(tonight, posts.end());
  EXPECT_EQ(tonight->scheduledAt, clock.now() + std::chrono::hours(8));
  // The last, fifteen days ahead at 19:00, in standard time as now.
  EXPECT_EQ(posts.back().scheduledAt, testing::at("2026-12-10T00:00:00.000Z"));

  for (const Post& p : posts) {
    for (const PostTarget& t : p.targets) {
      // Goes by the target's status, not the post's, so a published target is checked whatever the
      // status of its post.
      if (t.status != TargetStatus::published) continue;
      EXPECT_EQ(t.publishedAt, p.scheduledAt);
      // The remote identifier is the scheduled time in whole seconds since 1970: a target
      // published at 14:30 UTC on 12 November 2026 would carry "1794493800".
      EXPECT_EQ(t.remoteId, std::to_string(p.scheduledAt->ms / 1000));
      EXPECT_EQ(t.usedMethod, ConnectionMethod::webUi);
    }
  }
}

TEST_F(DemoSeedTest, AStoreWithPostsOrAccountsIsSeededOnlyWhenForced) {
  struct Case {
    const char* name;
    bool account;
    bool post;
  };
  // Each case holds just one kind of row, so accounts alone or posts alone must be enough to stop
  // an unforced seeding.
  for (const Case& c : {Case{"accounts only", true, false}, Case{"posts only", false, true}}) {
    SCOPED_TRACE(c.name);
    // A separate store for each case; the fixture's own store stays empty for the forced part
    // below.
    testing::ServiceFixture store;
    if (c.account) store.addAccount(Network::x, "maker");
    if (c.post) store.addPost(PostStatus::draft, {}, std::nullopt, TargetStatus::pending);
    const SeededCounts before = countRows(store.db);
    EXPECT_FALSE(DemoSeed::seed(*store.service, false, newYork));
    EXPECT_EQ(countRows(store.db), before);
    EXPECT_TRUE(store.recorder.events().empty());
  }

  // Forced on a seeded store: a second set beside the first, one brand context.
  ASSERT_TRUE(DemoSeed::seed(*service, false, newYork));
  ASSERT_TRUE(DemoSeed::seed(*service, true, newYork));
  // Twice kOneSet in every field. The brand context sits under a single key that these counts
  // leave out, so it is checked on its own.
  EXPECT_EQ(countRows(db), (SeededCounts{10, 10, 24, 8, 2, 2, 10, 40, 8, 2}));
  EXPECT_TRUE(kv<BrandContext>(KvKeys::context));
}

TEST_F(DemoSeedTest, WithoutAnEngineMethodsAndPlansComeFromNoAdapters) {
  // An adapter the detached engine would have offered goes unused.
  AdapterInfo xAdapter;
  xAdapter.network = Network::x;
  engine->adapterList.withLock([&](auto& list) { list = {xAdapter}; });
  // A null pointer detaches the engine. This has to come before the seeding, which settles methods
  // and plans as it writes the rows.
  service->attach(std::shared_ptr<EngineControlling>());
  ASSERT_TRUE(DemoSeed::seed(*service, false, newYork));
  for (const Account& a : db.read([](const ReadTx& tx) { return Docs::fetchAll<Account>(tx); }))
    EXPECT_EQ(a.methods, Planner::methodStates(a.network, {}));
  for (const Post& p : postsByTime()) {
    for (const PostTarget& t : p.targets) {
      // The expected plan comes from the planner itself, given no adapters, so the test pins what
      // the seed passes in and not the planner's rules.
      const TargetPlan plan = Planner::plan(t.network, {}, false);
      EXPECT_EQ(t.plannedMethod, plan.method);
      EXPECT_EQ(t.scheduleMode, plan.scheduleMode);
    }
  }
}

// ---- With the real runtime and the stand-in engine ----

TEST(DemoSeedRuntime, SeedsThroughARunningRuntimeOnce) {
  // The folder and the server are declared before the runtime, so they are destroyed after it,
  // even when an assertion ends the test early.
  testing::TempDir dir;
  testing::ProductServerStandin server;
  AppRuntime::Options o;
  o.paths = AppPaths(dir.path() / "data");
  o.appVersion = "1.2.3";
  o.engineExecutable = testing::standinPath();
  o.display = DisplayMode::headless;
  o.growth.server = std::make_shared<ApiServerClient>(server.baseUrl());
  o.secrets = std::make_shared<MemorySecretStore>();
  AppRuntime runtime(std::move(o));
  runtime.start(1h, 1h);
  // The accounts' methods follow the adapters the engine reports once it runs.
  const auto giveUp = std::chrono::steady_clock::now() + testing::kPatience;
  // Polls every 20 ms for at most kPatience. Running out of time just ends the loop, and the
  // assertion below then reports the empty list.
  while (runtime.supervisor()->adapters().empty() && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(20ms);
  const auto adapters = runtime.supervisor()->adapters();
  // With no adapters the methods comparison further down would prove nothing about the engine's
  // report, so the test ends here.
  ASSERT_FALSE(adapters.empty());

  // This overload uses the process's own zone, so no post times are checked in this test.
  ASSERT_TRUE(DemoSeed::seed(*runtime.service(), false));
  EXPECT_EQ(countSeededRows(runtime.database()), kOneSet);
  // The lookups below use at(), which throws on a missing key, where operator[] would quietly
  // insert a zero.
  const auto scores = scoresByHandleAndLikes(runtime.database());
  EXPECT_EQ(scores.at("shipdaily_demo/1920"), 11.9);    // S1, from views
  EXPECT_EQ(scores.at("launchnotes_demo/2100"), 0.2);   // S6, likes despite its views
  EXPECT_EQ(scores.at("bootstrapped.demo/1770"), 8.4);  // S3, from likes
  for (const Account& a : runtime.service()->accountsList().items)
    EXPECT_EQ(a.methods, Planner::methodStates(a.network, adapters));
  EXPECT_FALSE(DemoSeed::seed(*runtime.service(), false));
  EXPECT_EQ(countSeededRows(runtime.database()), kOneSet);
  runtime.stop();
}

// ---- The seeding tool ----

struct ToolRun {
  // Stays -1 when the tool could not be started or did not exit normally, so it matches none of
  // the expected codes.
  int status = -1;
  std::string output;
};

ToolRun runSeedTool(const fs::path& dataDir, const std::string& arguments) {
  const fs::path tool = testing::standinPath().parent_path() / "larkwell-demo-seed";
  const std::string command =
      fmt::format("LW_DATA_DIR='{}' '{}' {} 2>&1", dataDir.string(), tool.string(), arguments);
  ToolRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  // Called once the output has been read to its end, so the tool is never cut off while writing.
  // pclose returns a wait status, not the exit code, hence the macros.
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The exit codes pinned here are 0 for a seeding and also for finding nothing to do, 1 for a
// folder in use and 2 for an unknown argument.
TEST(DemoSeedTool, SeedsAFolderOnceAndRefusesOneInUse) {
  testing::TempDir dir;
  const fs::path data = dir.path() / "data";

  ToolRun first = runSeedTool(data, "");
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_NE(first.output.find("Seeded the demo workspace"), std::string::npos) << first.output;
  ToolRun second = runSeedTool(data, "");
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_NE(second.output.find("nothing was written"), std::string::npos) << second.output;
  {
    // The block closes this connection before the tool opens the same store again.
    AppDatabase db(AppPaths(data).store());
    EXPECT_EQ(countRows(db), kOneSet);
  }

  // While the application holds the folder, nothing is written.
  {
    const InstanceLock held = InstanceLock::acquire(data);
    // Passes --force because the folder is already seeded: without it nothing would be written
    // anyway, and the refusal could not be put down to the lock.
    ToolRun refused = runSeedTool(data, "--force");
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("already running"), std::string::npos) << refused.output;
  }
  // The lock went with the block above, so the same command now succeeds.
  ToolRun forced = runSeedTool(data, "--force");
  EXPECT_EQ(forced.status, 0) << forced.output;
  AppDatabase db(AppPaths(data).store());
  // 20 posts from the first run and 20 from this one; had the refused run written its set, there
  // would be 60.
  EXPECT_EQ(countRows(db).posts, 40);

  EXPECT_EQ(runSeedTool(data, "--bogus").status, 2);
}

}  // namespace
}  // namespace larkwell
