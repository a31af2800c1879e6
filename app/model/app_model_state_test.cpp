/*
 * Checks what AppModel does with state held in memory alone: lists go in through its setters and
 * come back through filters, counts, the selection and observer notifications. The fixture gives
 * each test that uses it a new model, and time in the toast test moves only when the test advances
 * the harness's main executor. The saved sidebar form and the problem report text are checked in
 * plain tests, as neither needs a model. Where a test counts notifications, its recorder is
 * created or cleared after the setup steps, so that their own announcements are not counted.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/model/app_model.h"
#include "app/model/model_test_support.h"
#include "core/foundation/ids.h"

namespace larkwell {
namespace {

using testing::at;
using testing::ModelHarness;
using testing::PropertyRecorder;

// A model whose data folder cannot be made: no runtime, every list set by hand.
class ModelStateTest : public ::testing::Test {
 protected:
  ModelStateTest() {
    // A regular file stands where the data folder's parent would be, so making "file/data" fails
    // whatever rights the test runs with. The variable is set before harness.setup() is called,
    // since the model is built from what that returns.
    std::ofstream(harness.root() / "file") << "x";
    harness.environment["LW_DATA_DIR"] = (harness.root() / "file" / "data").string();
    model = std::make_unique<AppModel>(harness.setup());
  }

  // Fields other than these two keep their defaults, so two posts made with the same id and status
  // compare equal; the tests of silent setters rest on that.
  static Post postWith(std::string id, PostStatus status) {
    Post p;
    p.id = std::move(id);
    p.status = status;
    return p;
  }

  // A template because the lists compared come from different accessors; an element only needs an
  // id. The order is kept, so comparing two results checks the order as well as the members.
  template <class Posts>
  static std::vector<std::string> idsOf(const Posts& posts) {
    std::vector<std::string> ids;
    for (const auto& p : posts) ids.push_back(p.id);
    return ids;
  }

  // Declared before the model, and so destroyed after it: the model is built on the harness's
  // setup and must go first.
  ModelHarness harness;
  std::unique_ptr<AppModel> model;
};

using IdList = std::vector<std::string>;

TEST_F(ModelStateTest, FiltersCountsAndLookups) {
  // Stops here if a runtime came up after all, as the fixture's premise would then be gone.
  ASSERT_FALSE(model->runtime());
  model->setPosts({postWith("d", PostStatus::draft), postWith("n1", PostStatus::needsApproval),
                   postWith("s", PostStatus::scheduled), postWith("p", PostStatus::publishing),
                   postWith("pub", PostStatus::published), postWith("f", PostStatus::failed),
                   postWith("r", PostStatus::rejected), postWith("n2", PostStatus::needsApproval)});
  // A publishing post falls under the scheduled filter, and a rejected one shows under all alone:
  // the narrower filters together hold seven of the eight ids. "n2" stands last in the list to
  // show that a filter keeps the list's order.
  const std::pair<PostFilter, IdList> cases[] = {
      {PostFilter::all, {"d", "n1", "s", "p", "pub", "f", "r", "n2"}},
      {PostFilter::needsApproval, {"n1", "n2"}},
      {PostFilter::scheduled, {"s", "p"}},
      {PostFilter::draft, {"d"}},
      {PostFilter::published, {"pub"}},
      {PostFilter::failed, {"f"}},
  };
  for (const auto& [filter, expected] : cases) {
    SCOPED_TRACE(wireString(filter));
    EXPECT_EQ(idsOf(model->posts(filter)), expected);
  }
  EXPECT_EQ(model->needsApprovalCount(), 2);
  EXPECT_EQ(model->failedCount(), 1);

  // The selection keeps the list's order and skips what has no post.
  model->setSelectedPostIds({"pub", "gone", "d"});
  EXPECT_EQ(idsOf(model->selectedPosts()), (IdList{"d", "pub"}));
  EXPECT_EQ(model->post("s")->status, PostStatus::scheduled);
  // Ids match by exact case: "s" is held, "S" is not.
  EXPECT_FALSE(model->post("S"));

  Idea proposed, dismissed;
  proposed.status = IdeaStatus::proposed;
  dismissed.status = IdeaStatus::dismissed;
  // The same proposed record stands in the list twice and counts twice: entries are counted, not
  // distinct ideas.
  model->setIdeas({proposed, dismissed, proposed});
  EXPECT_EQ(model->proposedIdeasCount(), 2);
  Brief read, unread;
  read.read = true;
  model->setBriefs({read, unread});
  EXPECT_EQ(model->unreadBriefsCount(), 1);

  // The namespace is spelled out because inside a test body plain Run finds the member function of
  // that name in testing::Test.
  larkwell::Run finished, olderRunning, newerRunning;
  finished.status = RunStatus::finished;
  newerRunning.id = "newer";
  newerRunning.status = RunStatus::running;
  olderRunning.id = "older";
  olderRunning.status = RunStatus::running;
  model->setRuns({finished});
  EXPECT_FALSE(model->activeRun());
  // The first running entry in the list's order is the active one. No times are set here, so the
  // position alone decides between the two, and the finished run ahead of them is passed over.
  model->setRuns({finished, newerRunning, olderRunning});
  EXPECT_EQ(model->activeRun()->id, "newer");
}

TEST_F(ModelStateTest, NotifiesOnlyOnARealChange) {
  Post a = postWith("a", PostStatus::draft);
  // Gives the post a nested record, so that a difference deep inside it can be tried further down.
  a.targets.push_back(PostTarget{});
  model->setPosts({a, postWith("b", PostStatus::draft)});
  PropertyRecorder recorder(*model);

  // The same records in the same order: stored, nobody told.
  model->setPosts({a, postWith("b", PostStatus::draft)});
  // These three calls hand over what a new model already holds: no context, the month view and no
  // toast.
  model->setContext(std::nullopt);
  model->setCalendarMode(CalendarMode::month);
  model->setToast(std::nullopt);
  EXPECT_TRUE(recorder.seen().empty());

  // One field of one nested record differs.
  Post changed = a;
  changed.targets[0].status = TargetStatus::queued;
  model->setPosts({changed, postWith("b", PostStatus::draft)});
  EXPECT_EQ(recorder.seen(), std::vector<ModelProperty>{ModelProperty::posts});

  // Toasts compare identifier, message and flag together.
  recorder.clear();
  model->setToast(AppModel::Toast{"t1", "Saved", false});
  model->setToast(AppModel::Toast{"t1", "Saved", false});
  model->setToast(AppModel::Toast{"t1", "Saved", true});
  // From no toast to "t1" is one change, the equal toast is silent, and the flag alone turning
  // true is the second: three calls, two notifications.
  EXPECT_EQ(recorder.count(ModelProperty::toast), 2u);

  // A composer request has no equality: the same content notifies again.
  recorder.clear();
  const ComposerRequest request = ComposerRequest::newPost(std::nullopt);
  model->setComposer(request);
  model->setComposer(request);
  EXPECT_EQ(recorder.count(ModelProperty::composer), 2u);
}

// An observer that goes away during a notification, as a view deleted by a
// change of section does, is never called after it went, whichever comes first.
TEST_F(ModelStateTest, AnObserverEndedDuringANotificationIsNeverCalledAgain) {
  // Destroying the owner ends its subscription and frees the list its callback writes to, so a
  // call made after that would write to released memory.
  struct Owner {
    std::vector<std::string> heard;
    AppModel::Subscription subscription;
  };
  // Each call must be a real change, since setting the mode already held tells nobody. From month
  // it goes to week, then day, then week again.
  const auto change = [&] {
    model->setCalendarMode(model->calendarMode() == CalendarMode::week ? CalendarMode::day
                                                                       : CalendarMode::week);
  };
  for (const bool endsEarlierOne : {false, true}) {
    SCOPED_TRACE(endsEarlierOne ? "a later observer ends an earlier one"
                                : "an earlier observer destroys a later one");
    auto owner = std::make_unique<Owner>();
    // Subscribed first and so called first. In the first pass it destroys the owner before the
    // owner's turn comes in the same notification.
    auto earlier = model->observe([&](ModelProperty) {
      if (!endsEarlierOne) owner.reset();
    });
    std::optional<AppModel::Subscription> added;
    owner->subscription = model->observe([&, o = owner.get()](ModelProperty) {
      o->heard.push_back("owner");
      // Also one added during a notification: it hears only the next one.
      if (!added) added = model->observe([&](ModelProperty) { owner->heard.push_back("added"); });
      if (endsEarlierOne) earlier.reset();
    });
    change();
    // In the first pass the owner and its list are gone, so nothing is left to compare; the checks
    // below belong to the second pass.
    if (!endsEarlierOne) {
      EXPECT_FALSE(owner);
      continue;
    }
    EXPECT_FALSE(earlier.active());
    EXPECT_EQ(owner->heard, std::vector<std::string>{"owner"});
    change();
    // The first change left one "owner", as the observer added during it was not called. The
    // second reaches both, the owner first, which makes three entries.
    EXPECT_EQ(owner->heard, (std::vector<std::string>{"owner", "owner", "added"}));
    owner->subscription.reset();
    added.reset();
    change();
    // With both subscriptions ended, a third change leaves the count at three.
    EXPECT_EQ(owner->heard.size(), 3u);
  }
  // A subscription may outlive its model.
  AppModel::Subscription last = model->observe([](ModelProperty) {});
  // The subscription is still in scope here and is destroyed after the model, so its end must not
  // need the model.
  model.reset();
  EXPECT_FALSE(last.active());
}

TEST_F(ModelStateTest, SelectionFollowsTheSidebarAndShowsTheInspector) {
  model->setPosts({postWith("f1", PostStatus::failed), postWith("d", PostStatus::draft),
                   postWith("f2", PostStatus::failed)});
  PropertyRecorder recorder(*model);

  // A first selection shows the inspector.
  model->setSelectedPostIds({"d", "f1"});
  EXPECT_TRUE(model->showInspector());
  // Once hidden, a larger selection leaves it hidden; clearing leaves it alone.
  model->setShowInspector(false);
  model->setSelectedPostIds({"d", "f1", "f2"});
  EXPECT_FALSE(model->showInspector());

  // A research section leaves the post selection; the failed filter narrows it.
  model->setSidebarSelection(SidebarItem::research(ResearchSection::briefs));
  EXPECT_EQ(model->selectedPostIds(), (std::set<std::string>{"d", "f1", "f2"}));
  // Only "d" leaves, as it is a draft. The inspector stays hidden, because narrowing a selection
  // is not a first selection.
  model->setSidebarSelection(SidebarItem::schedule(PostFilter::failed));
  EXPECT_EQ(model->selectedPostIds(), (std::set<std::string>{"f1", "f2"}));
  EXPECT_FALSE(model->showInspector());

  // The same item again announces nothing of itself and still narrows.
  model->setSelectedPostIds({"d", "f2"});
  recorder.clear();
  model->setSidebarSelection(SidebarItem::schedule(PostFilter::failed));
  EXPECT_EQ(model->selectedPostIds(), (std::set<std::string>{"f2"}));
  EXPECT_EQ(recorder.seen(), std::vector<ModelProperty>{ModelProperty::selectedPostIds});

  model->setSelectedPostIds({});
  EXPECT_FALSE(model->showInspector());
  model->setShowInspector(false);
  // Swipes follow the same rule on their own: going from none to "swp_1" shows the inspector,
  // going from "swp_1" to "swp_2" leaves it hidden.
  model->setSelectedSwipeId("swp_1");
  EXPECT_TRUE(model->showInspector());
  model->setShowInspector(false);
  model->setSelectedSwipeId("swp_2");
  EXPECT_FALSE(model->showInspector());
}

TEST(SidebarItemJson, ReadsAndWritesTheSavedForm) {
  EXPECT_EQ(SidebarItem::schedule(PostFilter::needsApproval).toJson(),
            R"({"schedule":{"_0":"needs_approval"}})");
  EXPECT_EQ(SidebarItem::research(ResearchSection::swipes).toJson(),
            R"({"research":{"_0":"swipes"}})");

  // No expected item means that reading the text must throw DecodeError.
  struct Case {
    const char* text;
    std::optional<SidebarItem> expected;
  };
  // Only the known keys are counted: "other" beside "schedule" is ignored, while "schedule" beside
  // "research" is refused. A value must belong to its own key's enum, so "plan" fails under
  // "schedule", and the case must match, so "Plan" fails under "research".
  const Case cases[] = {
      {R"({"schedule":{"_0":"all"}})", SidebarItem::schedule(PostFilter::all)},
      {R"({"schedule":{"_0":"failed"},"other":1})", SidebarItem::schedule(PostFilter::failed)},
      {R"({"research":{"_0":"ideas"}})", SidebarItem::research(ResearchSection::ideas)},
      {R"({"schedule":{"_0":"all"},"research":{"_0":"plan"}})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"schedule":{}})", std::nullopt},
      {R"({"schedule":{"_0":"plan"}})", std::nullopt},
      {R"({"research":{"_0":"Plan"}})", std::nullopt},
      {R"(["schedule"])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.expected) {
      EXPECT_EQ(SidebarItem::fromJson(c.text), *c.expected);
      // The round trip starts from the expected item, not from the text, which may hold a key that
      // is no part of the item.
      EXPECT_EQ(SidebarItem::fromJson(c.expected->toJson()), *c.expected);
    } else {
      EXPECT_THROW(SidebarItem::fromJson(c.text), DecodeError);
    }
  }
  // Two known keys and none at all must give the same kind and the same words.
  for (const char* text : {R"({"schedule":{"_0":"all"},"research":{"_0":"plan"}})", "{}"}) {
    try {
      SidebarItem::fromJson(text);
      // Reached only if nothing was thrown; an exception of another type passes the handler below
      // and fails the test by itself.
      ADD_FAILURE() << text;
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.kind(), DecodeErrorKind::typeMismatch);
      EXPECT_EQ(e.description(), "Invalid number of keys found, expected one.");
    }
  }
  EXPECT_EQ(enumFromWire<ResearchSection>("hooks"), ResearchSection::hooks);
  // An unknown wire string gives an empty result here instead of an exception, even when it is one
  // letter short of a real one.
  EXPECT_FALSE(enumFromWire<ResearchSection>("swipe"));
  EXPECT_EQ(enumFromWire<CalendarMode>("list"), CalendarMode::list);
  EXPECT_FALSE(enumFromWire<CalendarMode>("year"));
  // The order is part of what is checked, not just the members.
  EXPECT_EQ(allCases<CalendarMode>(),
            (std::vector<CalendarMode>{CalendarMode::month, CalendarMode::week, CalendarMode::day,
                                       CalendarMode::list}));
}

TEST_F(ModelStateTest, StepMovesTheAnchorByTheCalendarMode) {
  // A month step that lands past the end of a month stops at its last day: January 31 plus one
  // gives February 28, not a day in March. The list mode steps by a month too, so March 31 minus
  // one also gives February 28.
  struct Case {
    CalendarMode mode;
    const char* from;
    int64_t delta;
    const char* expected;
  };
  // New York: summer time begins on 2026-03-08; the anchor keeps 10:00 local.
  const Case cases[] = {
      {CalendarMode::month, "2026-01-31T15:00:00.000Z", 1, "2026-02-28T15:00:00.000Z"},
      {CalendarMode::list, "2026-03-31T14:00:00.000Z", -1, "2026-02-28T15:00:00.000Z"},
      {CalendarMode::week, "2026-03-12T14:00:00.000Z", -1, "2026-03-05T15:00:00.000Z"},
      {CalendarMode::day, "2026-03-07T15:00:00.000Z", 1, "2026-03-08T14:00:00.000Z"},
      {CalendarMode::day, "2026-03-07T15:00:00.000Z", 0, "2026-03-07T15:00:00.000Z"},
  };
  // Local time is kept, not the number of hours: one day on from March 7 at 15:00 UTC is March 8
  // at 14:00 UTC, 23 hours later, and both are 10:00 in New York.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(wireString(c.mode)) + " from " + c.from);
    // The mode and the anchor are set anew for each case, so no case starts from the result of the
    // one before.
    model->setCalendarMode(c.mode);
    model->setAnchorDate(at(c.from));
    model->step(c.delta);
    EXPECT_EQ(formatTimestamp(model->anchorDate()), c.expected);
  }
}

TEST_F(ModelStateTest, AToastKeepsItsOwnTimeAndAnOlderTimerNeverClearsANewerOne) {
  // A plain toast lasts three seconds. This one, shown at 0 s, has its timer due at 3 s, which
  // falls within the second advance, from 2 s to 4 s.
  model->showToast("First", false);
  harness.main->advance(std::chrono::seconds(2));
  model->showToast("Second", false);
  const std::string second = model->toast()->id;
  // The first toast's timer comes due: the newer toast stays.
  harness.main->advance(std::chrono::seconds(2));
  ASSERT_TRUE(model->toast());
  EXPECT_EQ(model->toast()->id, second);
  // The second toast appeared at 2 s: at 4.999 s it is still up, and one millisecond later its
  // three seconds are over.
  harness.main->advance(std::chrono::milliseconds(999));
  EXPECT_TRUE(model->toast());
  harness.main->advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(model->toast());

  // An error stays six seconds.
  model->showToast("Failed", true);
  harness.main->advance(std::chrono::milliseconds(5999));
  ASSERT_TRUE(model->toast());
  EXPECT_TRUE(model->toast()->isError);
  harness.main->advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(model->toast());
}

TEST_F(ModelStateTest, ComposerRequestsForNewAndExistingPosts) {
  model->newPost(std::nullopt);
  ASSERT_TRUE(model->composer());
  EXPECT_FALSE(model->composer()->editing);
  EXPECT_FALSE(model->composer()->scheduledAt);
  EXPECT_TRUE(model->composer()->text.empty());
  const std::string first = model->composer()->id;
  model->newPost(at("2026-05-01T09:00:00.000Z"));
  EXPECT_EQ(model->composer()->scheduledAt, at("2026-05-01T09:00:00.000Z"));
  // Each new request gets an id of its own.
  EXPECT_NE(model->composer()->id, first);

  Post p = postWith("post_1", PostStatus::draft);
  p.text = "Launch";
  p.scheduledAt = at("2026-05-02T09:00:00.000Z");
  p.sourceSwipeId = "swp_1";
  p.hookId = "hok_1";
  p.ideaId = "ida_1";
  // The accounts are added out of alphabetical order; the request holds them as a set, so the
  // order of the targets does not carry over.
  for (const char* accountId : {"acc_x", "acc_threads"}) {
    PostTarget t;
    t.accountId = accountId;
    p.targets.push_back(t);
  }
  const ComposerRequest editing = ComposerRequest::editingPost(p);
  EXPECT_EQ(editing.editing, p);
  EXPECT_EQ(editing.text, "Launch");
  EXPECT_EQ(editing.accountIds, (std::set<std::string>{"acc_threads", "acc_x"}));
  EXPECT_EQ(editing.scheduledAt, p.scheduledAt);
  EXPECT_EQ(editing.sourceSwipeId, "swp_1");
  EXPECT_EQ(editing.hookId, "hok_1");
  EXPECT_EQ(editing.ideaId, "ida_1");
}

TEST(ProblemReport, TextsForATargetOrAnAccount) {
  // The home folder is an argument, so the expected texts do not depend on the account the test
  // runs under.
  const std::string home = "/home/maker";
  PostTarget failedTikTok;
  failedTikTok.network = Network::tiktok;
  failedTikTok.status = TargetStatus::failed;
  failedTikTok.lastError = OutcomeError{
      OutcomeClass::shape, "Upload failed in /home/maker/media/a.mp4", ConnectionMethod::webUi, {}};
  PostTarget authWithoutMethod = failedTikTok;
  authWithoutMethod.network = Network::x;
  authWithoutMethod.status = TargetStatus::needsYou;
  authWithoutMethod.lastError = OutcomeError{OutcomeClass::auth, "Signed out", std::nullopt, {}};
  PostTarget clean;
  clean.network = Network::threads;
  clean.status = TargetStatus::published;
  Account needsYou;
  needsYou.network = Network::x;
  needsYou.status = AccountStatus::needsYou;
  needsYou.statusDetail = "Profile at /home/maker/.config/larkwell is locked";
  Account longDetail = needsYou;
  longDetail.status = AccountStatus::notConnected;
  longDetail.statusDetail = std::string();
  // 200 times five characters makes 1000, well over the 300 that are kept. The cut falls after the
  // sixtieth "word ", so a space stands before the ellipsis in the expected text.
  for (int i = 0; i < 200; ++i) longDetail.statusDetail->append("word ");

  struct Case {
    const char* name;
    std::optional<PostTarget> target;
    std::optional<Account> account;
    std::string expected;
  };
  // A path under the home folder is replaced only as far as the next space, so "is locked" stays.
  // Every text ends with the same open prompt, and with neither a target nor an account a line
  // break and that prompt are all there is.
  const Case cases[] = {
      {"a failed target with its error", failedTikTok, std::nullopt,
       "TikTok target failed.\nOutcome: shape via web_ui.\nMessage: Upload failed in "
       "~/<path>\n\nWhat I expected: "},
      {"an error without a method", authWithoutMethod, std::nullopt,
       "X target needs you.\nOutcome: auth via no method.\nMessage: Signed out\n\nWhat I "
       "expected: "},
      {"a target without an error leaves the account out", clean, needsYou,
       "Threads target published.\n\nWhat I expected: "},
      {"an account alone, its detail scrubbed", std::nullopt, needsYou,
       "X account is needs you.\nProfile at ~/<path> is locked\n\nWhat I expected: "},
      {"a long detail is cut", std::nullopt, longDetail,
       "X account is not signed in.\n" + longDetail.statusDetail->substr(0, 300) +
           "…\n\nWhat I "
           "expected: "},
      {"nothing given", std::nullopt, std::nullopt, "\nWhat I expected: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AppModel::problemReportText(c.target, c.account, home), c.expected);
  }
}

TEST_F(ModelStateTest, AProblemReportOpensTheFeedbackWindowWithItsDraft) {
  Post p = postWith("post_1", PostStatus::failed);
  Account a;
  a.id = "acc_1";
  model->reportProblem(p, std::nullopt, a);
  ASSERT_TRUE(model->feedbackRequest());
  const FeedbackDraft& draft = *model->feedbackRequest();
  EXPECT_TRUE(draft.id.starts_with("fbk_"));
  EXPECT_EQ(draft.kind, FeedbackKind::bug);
  EXPECT_EQ(draft.origin, FeedbackOrigin::user);
  EXPECT_TRUE(draft.includeDiagnostics);
  EXPECT_FALSE(draft.wantsScreenshot);
  EXPECT_EQ(draft.relatedPostId, "post_1");
  EXPECT_EQ(draft.relatedAccountId, "acc_1");
  EXPECT_EQ(model->feedbackRequestCount(), 1);

  model->reportProblem(std::nullopt, std::nullopt, std::nullopt);
  // The second report starts from nothing: the ids of the first do not linger in the new draft.
  EXPECT_FALSE(model->feedbackRequest()->relatedPostId);
  EXPECT_FALSE(model->feedbackRequest()->relatedAccountId);
  // The same draft twice raises the count twice; none clears the draft.
  const FeedbackDraft same = *model->feedbackRequest();
  model->requestFeedbackWindow(same);
  model->requestFeedbackWindow(same);
  // Two reports and two direct requests make four; a report raises the same count as a direct
  // request.
  EXPECT_EQ(model->feedbackRequestCount(), 4);
  model->requestFeedbackWindow(std::nullopt);
  EXPECT_FALSE(model->feedbackRequest());
}

TEST_F(ModelStateTest, WithoutARuntimeActionsSendAndChangeNothing) {
  Post p = postWith("post_1", PostStatus::draft);
  model->setPosts({p});
  PropertyRecorder recorder(*model);
  model->reject({"post_1"});
  model->deletePosts({"post_1"});
  model->retry("post_1");
  model->reschedule("post_1", at("2026-05-01T09:00:00.000Z"));
  model->deleteFromNetwork("post_1");
  model->cancelInNetworkScheduler("post_1", {"tgt_1"});
  model->refreshTracked("trk_1");
  model->approve({"post_1"}, false, false);
  model->installUpdates();
  // Without a runtime start() returns before its first step, so it shows no toast and creates no
  // event task.
  model->start();
  // Runs what the calls above may have posted to the main thread, so that a late notification
  // would be recorded too.
  harness.main->runPending();
  EXPECT_TRUE(recorder.seen().empty());
  EXPECT_EQ(model->posts(), std::vector<Post>{p});
  EXPECT_FALSE(model->eventTask());
}

}  // namespace
}  // namespace larkwell
