#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "app/model/app_model.h"
#include "app/model/model_test_support.h"
#include "core/agents/instance_lock.h"
#include "core/foundation/calendar.h"
#include "core/foundation/ids.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {
namespace {

namespace fs = std::filesystem;
using testing::ModelHarness;

// Builders that store records straight into a store, announcing nothing.
Account connectedAccount(Network network, std::string handle) {
  Account a;
  a.id = Ids::make("acc");
  a.network = network;
  a.handle = std::move(handle);
  a.displayName = a.handle;
  a.status = AccountStatus::connected;
  a.rateCaps = RateCaps{1000, 1000, 0};
  a.createdAt = SystemClock().now();
  return a;
}

Post postFor(const std::vector<Account>& accounts, PostStatus status,
             std::optional<Timestamp> at = std::nullopt) {
  Post p;
  p.id = Ids::make("post");
  p.text = "Launch day";
  p.status = status;
  p.scheduledAt = at;
  p.createdBy = Actor::agent;
  p.createdAt = p.updatedAt = SystemClock().now();
  for (const Account& a : accounts) {
    PostTarget t;
    t.id = Ids::make("tgt");
    t.accountId = a.id;
    t.network = a.network;
    t.status = status == PostStatus::scheduled ? TargetStatus::queued : TargetStatus::pending;
    p.targets.push_back(t);
  }
  return p;
}

class ModelRuntimeTest : public ::testing::Test {
 protected:
  AppModel& build(const std::function<void(AppModel::Setup&)>& adjust = {}) {
    AppModel::Setup setup = harness.setup();
    if (adjust) adjust(setup);
    model = std::make_unique<AppModel>(std::move(setup));
    EXPECT_TRUE(model->runtime()) << model->startupError().value_or("");
    return *model;
  }
  AppDatabase& db() { return model->runtime()->database(); }
  void store(const auto&... records) {
    db().write([&](WriteTx& tx) { (Docs::save(tx, records), ...); });
  }
  bool runUntil(const std::function<bool()>& done) { return harness.main->runUntil(done); }
  // Runs the action's completion: the pending marks clear at its end.
  bool settle() {
    return runUntil([&] { return model->pendingIds().empty(); });
  }

  ModelHarness harness;
  std::unique_ptr<AppModel> model;
};

TEST_F(ModelRuntimeTest, ALibraryPast500PostsIsHeldWholeWithItsNewestPosts) {
  // Stored before the model opens the folder: 599 posts from a year back, and
  // the newest, a proposal, timed last.
  fs::create_directories(harness.dataDir());
  std::string newest;
  {
    AppDatabase store(AppPaths(harness.dataDir()).store());
    const Account x = connectedAccount(Network::x, "maker");
    const Timestamp yearAgo = SystemClock().now() - std::chrono::days(365);
    store.write([&](WriteTx& tx) {
      Docs::save(tx, x);
      for (int i = 0; i < 599; ++i)
        Docs::save(tx, postFor({x}, PostStatus::published, yearAgo + std::chrono::hours(i)));
      const Post latest =
          postFor({x}, PostStatus::needsApproval, SystemClock().now() + std::chrono::days(1));
      newest = latest.id;
      Docs::save(tx, latest);
    });
  }
  build();
  ASSERT_EQ(model->posts().size(), 600u);
  EXPECT_EQ(model->posts().back().id, newest);
  EXPECT_EQ(model->needsApprovalCount(), 1);
  EXPECT_EQ(model->posts(PostFilter::needsApproval).size(), 1u);
}

TEST_F(ModelRuntimeTest, AFolderInUseOrOneThatCannotBeMadeLoadsNothing) {
  fs::create_directories(harness.dataDir());
  {
    const InstanceLock held = InstanceLock::acquire(harness.dataDir());
    AppModel second(harness.setup());
    EXPECT_FALSE(second.runtime());
    ASSERT_TRUE(second.startupError());
    EXPECT_NE(second.startupError()->find("already running"), std::string::npos);
    EXPECT_TRUE(second.startupFolderInUse());
    EXPECT_TRUE(second.posts().empty());
    EXPECT_TRUE(second.accounts().empty());
    EXPECT_FALSE(second.context());
    second.start();
    EXPECT_FALSE(second.eventTask());
  }

  std::ofstream(harness.root() / "plain-file") << "x";
  harness.environment["LW_DATA_DIR"] = (harness.root() / "plain-file" / "data").string();
  AppModel unmade(harness.setup());
  EXPECT_FALSE(unmade.runtime());
  EXPECT_TRUE(unmade.startupError());
  EXPECT_FALSE(unmade.startupFolderInUse());
}

// A library that stops the start is said as what could not be done and how
// to start again; nothing was being saved.
// A zone setting that names no zone is said in the window as it starts, not
// only on standard error.
TEST_F(ModelRuntimeTest, AnUnknownTimeZoneIsSaidOnceTheModelStarts) {
  const std::string notice =
      "TZ names no time zone this system knows (\"Nowhere/Else\"), so times are shown and read "
      "in UTC";
  build([&](AppModel::Setup& setup) { setup.timeZoneNotice = notice; });
  EXPECT_FALSE(model->toast());
  model->start();
  ASSERT_TRUE(model->toast());
  EXPECT_EQ(model->toast()->message, notice + ".");
  EXPECT_TRUE(model->toast()->isError);
}

TEST_F(ModelRuntimeTest, ALibraryThatCannotBeOpenedIsSaidAsALaunchFailure) {
  fs::create_directories(harness.dataDir());
  const fs::path library = harness.dataDir() / "store.sqlite";
  std::ofstream(library) << "this is not a database file, just some text that is long enough";
  AppModel model(harness.setup());
  EXPECT_FALSE(model.runtime());
  ASSERT_TRUE(model.startupError());
  EXPECT_EQ(*model.startupError(),
            "The library " + library.string() +
                " is damaged and cannot be read, so Larkwell cannot open it. Quit Larkwell, put "
                "back a copy of the file from a backup, then start Larkwell again.");
}

TEST_F(ModelRuntimeTest, FirstRunQuestionsFollowTheFlagsAndTheDemoVariable) {
  // A model without a runtime sets the flags too; they need no store.
  std::ofstream(harness.root() / "plain-file") << "x";
  harness.environment["LW_DATA_DIR"] = (harness.root() / "plain-file" / "data").string();
  struct Case {
    const char* name;
    bool askedHeardFrom;
    bool onboardingDone;
    bool seedDemo;
    bool expectAsk;
    bool expectOnboarding;
  };
  const Case cases[] = {
      {"first launch", false, false, false, true, false},
      {"question answered", true, false, false, false, true},
      {"both done", true, true, false, false, false},
      {"demo variable, even empty", false, false, true, false, false},
      {"demo variable after the question", true, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness.defaults->setFlag(std::string(AppModel::kAskedHeardFromKey), c.askedHeardFrom);
    harness.defaults->setFlag(std::string(AppModel::kOnboardingDoneKey), c.onboardingDone);
    harness.environment.erase("LW_SEED_DEMO");
    if (c.seedDemo) harness.environment["LW_SEED_DEMO"] = "";
    AppModel m(harness.setup());
    EXPECT_EQ(m.askHeardFrom(), c.expectAsk);
    EXPECT_EQ(m.showOnboarding(), c.expectOnboarding);
  }
}

TEST_F(ModelRuntimeTest, AFailedReadKeepsTheListAndPrunesAgainstIt) {
  build();
  const Account x = connectedAccount(Network::x, "maker");
  const Post a = postFor({x}, PostStatus::draft);
  const Post b = postFor({x}, PostStatus::draft);
  store(x, a, b);
  model->reloadPosts();
  ASSERT_EQ(model->posts().size(), 2u);
  model->setSelectedPostIds({a.id, "post_gone"});

  // A row that no longer decodes fails the whole read.
  db().write([&](WriteTx& tx) {
    tx.execute(Sql("UPDATE posts SET json = 'not json' WHERE id = ?"), {DbValue(b.id)});
  });
  testing::PropertyRecorder recorder(*model);
  model->handle(CoreEvent{CoreEventKind::postsChanged, {}, {}});
  ASSERT_TRUE(runUntil([&] { return model->postsSettled(); }));
  EXPECT_EQ(model->posts().size(), 2u);
  EXPECT_EQ(model->selectedPostIds(), std::set<std::string>{a.id});
  EXPECT_EQ(recorder.count(ModelProperty::posts), 0u);
}

TEST_F(ModelRuntimeTest, ApprovalHoldsBackTikTokPostsThatNeedTheReviewSheet) {
  build();
  Account tiktok = connectedAccount(Network::tiktok, "maker");
  tiktok.api = AccountApi{};
  tiktok.api->enabled = true;
  const Account browserTikTok = connectedAccount(Network::tiktok, "other");
  const Account x = connectedAccount(Network::x, "maker");
  const Post viaApp = postFor({tiktok}, PostStatus::needsApproval);
  const Post viaApp2 = postFor({x, tiktok}, PostStatus::needsApproval);
  Post toDrafts = postFor({tiktok}, PostStatus::needsApproval);
  toDrafts.targets[0].options = TargetOptions{};
  toDrafts.targets[0].options->postMode = PostMode::draft;
  const Post viaBrowser = postFor({browserTikTok}, PostStatus::needsApproval);
  const Post published = postFor({x}, PostStatus::published);
  store(tiktok, browserTikTok, x, viaApp, viaApp2, toDrafts, viaBrowser, published);
  model->reloadAll();

  EXPECT_TRUE(model->needsTikTokSheet(viaApp));
  EXPECT_TRUE(model->needsTikTokSheet(viaApp2));
  EXPECT_FALSE(model->needsTikTokSheet(toDrafts));
  EXPECT_FALSE(model->needsTikTokSheet(viaBrowser));

  // One post for review: the composer opens on it and nothing is sent.
  model->approve({viaApp.id}, false, false);
  ASSERT_TRUE(model->composer());
  EXPECT_EQ(model->composer()->editing->id, viaApp.id);
  EXPECT_EQ(model->toast()->message, "Review the TikTok post: choose who can see it, then approve");
  EXPECT_TRUE(model->pendingIds().empty());

  // Two for review and one to approve, with a composer already open.
  model->setComposer(ComposerRequest::newPost(std::nullopt));
  const std::string openRequest = model->composer()->id;
  model->approve({viaApp2.id, toDrafts.id, viaApp.id, published.id}, false, false);
  EXPECT_EQ(model->composer()->id, openRequest);
  EXPECT_EQ(model->toast()->message, "2 TikTok posts need your review in the post sheet first");
  EXPECT_EQ(model->pendingIds(), std::set<std::string>{toDrafts.id});
  EXPECT_EQ(model->summary(toDrafts.id)->status, PostStatus::scheduled);  // at once, locally
  ASSERT_TRUE(settle());
  EXPECT_EQ(model->toast()->message, "Approved");
  EXPECT_EQ(model->summary(toDrafts.id)->status, PostStatus::scheduled);
  EXPECT_EQ(model->summary(viaApp.id)->status, PostStatus::needsApproval);

  // Published and failed posts are not approved; nothing else: no toast.
  model->setToast(std::nullopt);
  model->approve({published.id}, false, false);
  EXPECT_FALSE(model->toast());
  EXPECT_TRUE(model->pendingIds().empty());
}

// Approving a set is one change: a post over its rate cap stops the whole
// set, and the person is told which post it is and that none was approved.
TEST_F(ModelRuntimeTest, ASetStoppedByOnePostOverItsCapNamesThatPostAndApprovesNone) {
  build();
  CoreService& service = *model->runtime()->service();
  const Timestamp now = SystemClock().now();
  Account capped = connectedAccount(Network::facebook, "capped");
  capped.rateCaps = RateCaps{3, 100, 0};
  const Account open = connectedAccount(Network::x, "open");
  std::vector<Post> posts;
  for (int i = 0; i < 4; ++i)
    posts.push_back(postFor({open}, PostStatus::needsApproval, now + std::chrono::hours(2 + i)));
  Post over = postFor({capped}, PostStatus::needsApproval, now + std::chrono::hours(1));
  over.text = "Summer sale\n  starts today with forty percent off everything in the shop";
  posts.insert(posts.begin() + 2, over);
  store(capped, open);
  for (const Post& p : posts) store(p);
  service.recordRateEvents(capped.id, {{RateEventKind::write, now - std::chrono::hours(3)},
                                       {RateEventKind::write, now - std::chrono::hours(2)},
                                       {RateEventKind::write, now - std::chrono::hours(1)}});
  model->reloadAll();
  ASSERT_TRUE(runUntil([&] { return model->postsSettled(); }));
  // What the refusal of that post alone says.
  std::string alone;
  try {
    service.approvalsApprove(ApprovalsApproveParams{{over.id}, std::nullopt, std::nullopt},
                             Actor::user, {});
    FAIL() << "approved";
  } catch (const CoreError& e) {
    ASSERT_EQ(e.code(), RpcErrorCode::rateCapped);
    alone = e.message();
  }
  const std::string start = "This post may hit a rate limit (an estimate). ";
  ASSERT_TRUE(alone.starts_with(start)) << alone;

  std::vector<std::string> ids;
  for (const Post& p : posts) ids.push_back(p.id);
  model->approve(ids, false, false);
  ASSERT_TRUE(settle());
  ASSERT_TRUE(model->toast());
  EXPECT_TRUE(model->toast()->isError);
  const std::string& message = model->toast()->message;
  const std::string head = "None of the 5 posts was approved: the post at ";
  // The refusal's reason; the time it suggests follows from the moment of each check.
  const std::string reason =
      alone.substr(start.size(), alone.find(" The earliest time") - start.size());
  const std::string quoted =
      " \u201cSummer sale starts today with forty\u2026\u201d may hit a rate limit (an "
      "estimate). " +
      reason + " The earliest time";
  ASSERT_TRUE(message.starts_with(head)) << message;
  const size_t after = message.find(quoted);
  ASSERT_NE(after, std::string::npos) << message;
  // Between them, the post's day and time as the views write them.
  const std::string when = message.substr(head.size(), after - head.size());
  const auto local = CalendarContext::current()->wallClock(*over.scheduledAt);
  ASSERT_TRUE(local);
  EXPECT_NE(when.find(std::to_string(local->day)), std::string::npos) << when;
  EXPECT_NE(when.find(fmt::format("{:02d}", local->minute)), std::string::npos) << when;
  for (const Post& p : posts) {
    EXPECT_EQ(model->summary(p.id)->status, PostStatus::needsApproval);
    EXPECT_EQ(service.postsGet(PostsGetParams{p.id}).status, PostStatus::needsApproval);
  }
}

// The model holds what the views show of each post; a post opened is read
// whole, with what only the whole record has.
TEST_F(ModelRuntimeTest, HoldsSummariesAndReadsAnOpenedPostWhole) {
  build();
  const Account x = connectedAccount(Network::x, "maker");
  Post p = postFor({x}, PostStatus::draft);
  p.note = "for the launch";
  p.targets[0].textOverride = "Launch day, on X";
  store(x, p);
  model->reloadAll();
  ASSERT_TRUE(settle());

  const PostSummary* held = model->summary(p.id);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(*held, PostSummary(p));
  EXPECT_EQ(held->targets[0].accountId, x.id);
  const std::optional<Post> whole = model->post(p.id);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->note, p.note);
  EXPECT_EQ(whole->targets[0].textOverride, p.targets[0].textOverride);
  EXPECT_FALSE(model->post("post_not_held"));
  EXPECT_EQ(model->summary("post_not_held"), nullptr);
}

// While another program holds the library's write lock (an outside sqlite3
// in a transaction), a rejection says it waits, and once the lock is given
// back it is done and says so.
TEST_F(ModelRuntimeTest, AWriteThatWaitsForAnotherProgramSaysSo) {
  build();
  const Account x = connectedAccount(Network::x, "maker");
  const Post p = postFor({x}, PostStatus::needsApproval);
  store(x, p);
  model->reloadAll();
  Connection other = Connection::open(model->runtime()->paths().store());
  other.execute("BEGIN IMMEDIATE");
  model->reject({p.id});
  ASSERT_TRUE(runUntil(
      [&] { return model->toast() && model->toast()->message == AppModel::kWaitingForLibrary; }));
  EXPECT_EQ(std::string(AppModel::kWaitingForLibrary),
            "Waiting for another program that is using the library…");
  EXPECT_FALSE(model->toast()->isError);
  other.execute("ROLLBACK");
  ASSERT_TRUE(settle());
  ASSERT_TRUE(runUntil(
      [&] { return model->toast() && model->toast()->message != AppModel::kWaitingForLibrary; }));
  EXPECT_EQ(model->toast()->message, "Rejected");
  EXPECT_EQ(model->post(p.id)->status, PostStatus::rejected);
}

TEST_F(ModelRuntimeTest, PostActionsToastTheirOutcome) {
  build();
  const Account x = connectedAccount(Network::x, "maker");
  const Post p1 = postFor({x}, PostStatus::needsApproval);
  const Post p2 = postFor({x}, PostStatus::draft);
  const Post p3 = postFor({x}, PostStatus::draft);
  const Post scheduled = postFor({x}, PostStatus::scheduled);
  Post published = postFor({x}, PostStatus::published);
  const Timestamp publishedAt = SystemClock().now() - std::chrono::days(1);
  published.scheduledAt = publishedAt;
  store(x, p1, p2, p3, scheduled, published);
  model->reloadAll();

  // Rejecting: only drafts and proposals; nothing eligible, nothing shown.
  model->reject({scheduled.id});
  EXPECT_FALSE(model->toast());
  model->reject({p1.id, p2.id, scheduled.id});
  EXPECT_EQ(model->summary(p1.id)->status, PostStatus::rejected);  // at once, locally
  ASSERT_TRUE(settle());
  EXPECT_EQ(model->toast()->message, "Rejected 2 posts");
  EXPECT_EQ(model->summary(p2.id)->status, PostStatus::rejected);

  // A published post stays where it is.
  model->reschedule(published.id, publishedAt + std::chrono::days(1));
  EXPECT_EQ(model->summary(published.id)->scheduledAt, publishedAt);
  EXPECT_TRUE(model->pendingIds().empty());

  // A move the service refuses jumps back on the reload, with the refusal.
  const Timestamp later = SystemClock().now() + std::chrono::days(3);
  Post nowPublishing = model->post(p3.id).value();
  nowPublishing.status = PostStatus::publishing;
  store(nowPublishing);
  model->reschedule(p3.id, later);
  EXPECT_EQ(model->summary(p3.id)->scheduledAt, later);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(model->summary(p3.id)->scheduledAt);
  EXPECT_TRUE(model->toast()->isError);
  EXPECT_NE(model->toast()->message.find("cannot be changed"), std::string::npos);

  model->deletePosts({p2.id});
  ASSERT_TRUE(settle());
  EXPECT_EQ(model->toast()->message, "Deleted");
  EXPECT_FALSE(model->post(p2.id));
  model->setSelectedPostIds({p1.id});
  model->deletePosts({p1.id, scheduled.id, "post_unknown"});
  ASSERT_TRUE(settle());
  EXPECT_TRUE(model->toast()->isError);  // all or none: the unknown id refuses them all
  EXPECT_TRUE(model->post(p1.id));
  model->deletePosts({p1.id, scheduled.id});
  ASSERT_TRUE(settle());
  EXPECT_EQ(model->toast()->message, "Deleted 2 posts");
  EXPECT_TRUE(model->selectedPostIds().empty());

  // Without a running engine the network delete fails and says why.
  model->deleteFromNetwork(published.id);
  EXPECT_EQ(model->pendingIds(), std::set<std::string>{published.id});
  ASSERT_TRUE(settle());
  EXPECT_TRUE(model->toast()->isError);
}

TEST_F(ModelRuntimeTest, UpdateStatusIsReadOffTheMainThreadAndTheInstallAnswerIsNews) {
  build();
  bool refreshed = false;
  model->refreshUpdates(true, [&] { refreshed = true; });
  ASSERT_TRUE(runUntil([&] { return refreshed; }));
  ASSERT_TRUE(model->updateStatus());
  // No update feed in this build: the service's placeholder answers for the app.
  EXPECT_EQ(model->updateStatus()->app.state, UpdateState::unavailable);

  model->setUpdateStatus(std::nullopt);
  model->installUpdates();
  ASSERT_TRUE(runUntil([&] { return model->toast().has_value(); }));
  ASSERT_TRUE(model->updateStatus());
  EXPECT_EQ(model->toast()->message, model->updateStatus()->message);
  EXPECT_FALSE(model->toast()->isError);
}

TEST_F(ModelRuntimeTest, AStartThatCannotMakeItsSocketShowsWhyAndTheLoopRuns) {
  // A socket path longer than a Unix socket address can hold.
  harness.environment["LW_DATA_DIR"] = (harness.root() / std::string(120, 'd')).string();
  build();
  model->start();
  ASSERT_TRUE(runUntil([&] { return model->toast().has_value(); }));
  EXPECT_TRUE(model->toast()->isError);
  EXPECT_TRUE(model->toast()->message.starts_with(AppModel::kStartFailedPrefix))
      << model->toast()->message;
  EXPECT_GT(model->toast()->message.size(), AppModel::kStartFailedPrefix.size());
  // The status reads still ran.
  ASSERT_TRUE(runUntil([&] { return model->updateStatus().has_value(); }));

  // A change made elsewhere reaches the model through the event loop.
  ResearchAccountsTrackParams track;
  track.network = Network::x;
  track.handle = "shipdaily";
  model->runtime()->service()->researchAccountsTrack(track, Actor::agent);
  EXPECT_TRUE(runUntil([&] { return model->trackedAccounts().size() == 1; }));
}

TEST_F(ModelRuntimeTest, WithTheEngineAnApprovalComesBackThroughTheEventLoop) {
  // The telemetry kit's last upload runs after the stop, off the main thread,
  // before the main thread hears that the core has stopped.
  std::atomic<int> afterStopCalls = 0;
  std::atomic<bool> afterStopOnMain = false;
  std::atomic<bool> stopped = false;
  std::atomic<bool> afterStopBeforeStopped = false;
  const auto mainThread = std::this_thread::get_id();
  build([&](AppModel::Setup& setup) {
    setup.afterStop = [&] {
      ++afterStopCalls;
      afterStopOnMain = std::this_thread::get_id() == mainThread;
      afterStopBeforeStopped = !stopped;
    };
  });
  model->start();
  model->start();  // a second call starts nothing more
  ASSERT_TRUE(runUntil([&] { return model->updateStatus().has_value(); }));
  EXPECT_FALSE(model->toast()) << model->toast()->message;
  EXPECT_FALSE(model->agentStatus().empty());

  // The agent's proposal arrives through the loop.
  const Account x = connectedAccount(Network::x, "maker");
  store(x);
  DraftsCreateParams draft;
  draft.text = "Launch day";
  draft.targets = {TargetInput{x.id, std::nullopt, std::nullopt, std::nullopt}};
  draft.scheduledAt = SystemClock().now() + std::chrono::days(2);
  const Post proposal = model->runtime()->service()->draftsCreate(draft, Actor::agent);
  ASSERT_TRUE(runUntil([&] { return model->post(proposal.id).has_value(); }));
  EXPECT_EQ(model->needsApprovalCount(), 1);

  model->approve({proposal.id}, false, false);
  ASSERT_TRUE(settle());
  EXPECT_EQ(model->toast()->message, "Approved");
  EXPECT_FALSE(model->toast()->isError);
  EXPECT_EQ(model->needsApprovalCount(), 0);
  // The scheduler may take the approved post on at once (a native schedule);
  // each of its changes reaches the model through the loop.
  CoreService& service = *model->runtime()->service();
  EXPECT_TRUE(runUntil(
      [&] { return model->post(proposal.id) == service.postsGet(PostsGetParams{proposal.id}); }));
  EXPECT_NE(model->post(proposal.id)->status, PostStatus::needsApproval);

  model->shutdown([&] { stopped = true; });
  EXPECT_TRUE(runUntil([&] { return stopped.load(); }));
  EXPECT_TRUE(model->eventTask()->cancelled());
  EXPECT_EQ(afterStopCalls, 1);
  EXPECT_FALSE(afterStopOnMain);
  EXPECT_TRUE(afterStopBeforeStopped);
}

}  // namespace
}  // namespace larkwell
