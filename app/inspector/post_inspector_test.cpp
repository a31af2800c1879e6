/*
 * Exercises the inspector column, its preview cards and its thumbnails against a model built in a
 * test shell. The usual path is to store posts and accounts, build the inspector or a card, select
 * or change something, and then wait before checking. The waits are needed because approvals and
 * previews finish later, when queued work runs on the main thread. Some preview tests give the
 * runner a loader of their own, to count the builds or to hold one back on its worker.
 */
#include "app/inspector/post_inspector.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "app/inspector/inspector_style.h"
#include "app/inspector/media_thumb.h"
#include "app/inspector/post_detail.h"
#include "app/inspector/publish_preview_card.h"
#include "app/inspector/rate_notice.h"
#include "app/inspector/target_row.h"
#include "app/model/app_model_signals.h"
#include "app/shell/shell_test_support.h"
#include "app/ui/components.h"
#include "app/ui/swipe_excerpt.h"
#include "app/ui/ui_test_support.h"
#include "app/ui/url_opener.h"
#include "core/foundation/ids.h"
#include "core/media/media_fitter.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_research.h"

namespace larkwell {
namespace {

using testing::kPatienceMs;
using testing::shellAccount;
using testing::ShellHarness;
using testing::shellPost;

// Two days ahead on the hour, so the core judges the post at its own time.
Timestamp later() {
  // Whole-number division drops the minutes: at 10:37 the result is 10:00 two days on, 47 hours
  // and 23 minutes ahead. It is more than 47 hours away whatever the minute, so posts placed a few
  // hours earlier still lie in the future.
  const int64_t hour = 3600 * 1000;
  return Timestamp::fromMillis((SystemClock().now().ms / hour + 48) * hour);
}

// Records every preview asked for, then builds it with the core.
struct CountingLoader {
  // Held by shared pointer because the runner copies the loader into its jobs: the copies on the
  // workers and this object then use one list under one mutex.
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<PreviewSource>> asked =
      std::make_shared<std::vector<PreviewSource>>();
  PreviewRunner::Loader loader() const {
    return [mutex = mutex, asked = asked](CoreService& service, const PreviewSource& source) {
      {
        // The lock covers the record alone. Held across the load, it would let one build run at a
        // time and make calls() wait for it.
        std::lock_guard lock(*mutex);
        asked->push_back(source);
      }
      return PreviewRunner::load(service, source);
    };
  }
  std::vector<PreviewSource> calls() const {
    std::lock_guard lock(*mutex);
    return *asked;
  }
};

class InspectorTest : public ::testing::Test {
 protected:
  InspectorTest() { shell.harness.environment["LW_SEED_DEMO"] = "1"; }

  // Runs Qt's events and the model's main-thread tasks until `done` holds.
  bool settle(const std::function<bool()>& done) {
    // Two queues have to move: qWaitFor runs Qt's events, and runPending runs the tasks the model
    // left for the main thread. If either stood still, a wait for an approval could last until the
    // time is up, which returns false.
    return QTest::qWaitFor(
        [&] {
          shell.harness.main->runPending();
          return done();
        },
        kPatienceMs);
  }

  ShellHarness shell;
  UrlOpener opener{[](const QUrl&) { return true; }};
};

// With one post a day allowed and one already scheduled an hour earlier, both waiting posts are
// blocked at their own time. Approving the first moves it to the suggested time; approving the
// second keeps its time and goes over the limit.
TEST_F(InspectorTest, ApprovingFromTheRateNoticeShiftsOrKeepsTheTimeAsChosen) {
  auto capped = shellAccount(Network::x, "maker");
  capped.rateCaps.postsPerDay = 1;
  const Timestamp at = later();
  auto earlier = shellPost({capped}, PostStatus::scheduled, at - std::chrono::hours(1));
  auto shifted = shellPost({capped}, PostStatus::needsApproval, at, "Shift me");
  auto kept = shellPost({capped}, PostStatus::needsApproval, at, "Keep me");
  shell.store({earlier, shifted, kept}, {capped});
  AppModel& model = shell.model();
  PostInspector inspector(model, {&opener, {}});

  // Both rounds share one model, so the second starts with the first post already moved. It is
  // still blocked, since the post an hour earlier has not changed.
  for (const auto& [post, choice] : {std::pair{shifted, "rate-move"}, {kept, "rate-anyway"}}) {
    SCOPED_TRACE(choice);
    model.setSelectedPostIds({post.id});
    auto* detail = inspector.detail();
    ASSERT_TRUE(detail);
    ASSERT_TRUE(detail->rateCheck());
    ASSERT_EQ(detail->rateCheck()->level, RateCheckLevel::blocked);
    // Taken as a value before the click, because the notice that offers this time is gone once the
    // post is scheduled.
    const auto suggested = detail->rateCheck()->suggestedTime;
    ASSERT_TRUE(suggested);
    auto* notice = detail->rateNotice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->moveButton()->text().startsWith(QStringLiteral("Approve for ")));
    EXPECT_EQ(notice->anywayButton()->text(), QStringLiteral("Approve Anyway"));
    EXPECT_EQ(notice->findChild<QPushButton*>(QString::fromLatin1(choice)),
              choice == std::string("rate-move") ? notice->moveButton() : notice->anywayButton());

    notice->findChild<QPushButton*>(QString::fromLatin1(choice))->click();
    // The whole bar waits while the approval is under way.
    EXPECT_FALSE(detail->actionBar()->isEnabled());
    ASSERT_TRUE(settle([&] { return model.pendingIds().empty(); }));
    const auto stored = model.post(post.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, PostStatus::scheduled);
    if (choice == std::string("rate-move")) {
      EXPECT_EQ(stored->scheduledAt, suggested);
    } else {
      EXPECT_EQ(stored->scheduledAt, at);
    }
    // A scheduled post shows no rate notice, whatever was loaded before.
    ASSERT_TRUE(settle([&] { return inspector.detail() && !inspector.detail()->rateNotice(); }));
    EXPECT_TRUE(inspector.detail()->actionBar()->isEnabled());
  }
}

// The label is made while its parent is disabled, and Qt gives a disabled widget a palette group
// of its own. Were the colour taken from that group, the label would keep the faded colour after
// the bar is enabled.
TEST(InspectorStyleLabel, ALabelMadeUnderADisabledBarReadsInItsOwnColourOnceEnabled) {
  // The action bar is disabled while an action on the post runs, and the
  // reloaded post rebuilds the rate notice inside it.
  for (const TextRole role : {TextRole::secondary, TextRole::approval, TextRole::tertiary}) {
    QWidget bar;
    bar.setEnabled(false);
    QLabel* made = InspectorStyle::label(QStringLiteral("Limit reached"), dsMeta(), role, &bar);
    bar.setEnabled(true);
    QWidget enabled;
    // Made under a parent that was never disabled. Both labels are enabled when compared, so
    // palette() reads the same group for each.
    QLabel* reference =
        InspectorStyle::label(QStringLiteral("Limit reached"), dsMeta(), role, &enabled);
    EXPECT_EQ(made->palette().color(QPalette::WindowText),
              reference->palette().color(QPalette::WindowText));
  }
}

TEST_F(InspectorTest, APostFromASavedPostShowsItsExcerptAndOpensIt) {
  auto account = shellAccount(Network::x, "maker");
  shell.store({}, {account});
  AppModel& model = shell.model();
  SwipeItem swipe;
  swipe.id = "swp_0123456789abcdef0123";
  swipe.network = Network::threads;
  swipe.handle = "someone";
  swipe.text = "We cut onboarding from five screens to two.";
  swipe.outlierScore = 3.4;
  swipe.capturedAt = SystemClock().now();
  model.runtime()->database().write([&](WriteTx& tx) { Docs::save(tx, swipe); });
  auto post = shellPost({account}, PostStatus::draft, later());
  post.sourceSwipeId = swipe.id;
  shell.store({post}, {account});
  // The saved post was written straight to the database, not through the model, so the model has
  // to read its research again before it can return it.
  model.reloadResearch();
  ASSERT_TRUE(model.swipe(swipe.id));
  PostInspector inspector(model, {&opener, {}});
  model.setSelectedPostIds({post.id});
  auto* detail = inspector.detail();
  ASSERT_TRUE(detail);
  detail->setShowDetails(true);
  auto* source = detail->findChild<SwipeExcerptButton*>(QStringLiteral("inspector-source"));
  ASSERT_TRUE(source);
  // The one excerpt: the network's mark, the handle and the outlier badge.
  const SwipeExcerpt* excerpt = source->excerpt();
  EXPECT_EQ(excerpt->swipe(), *model.swipe(swipe.id));
  EXPECT_EQ(excerpt->findChild<NetworkMark*>()->network(), swipe.network);
  EXPECT_EQ(excerpt->findChild<OutlierBadge*>()->score(), swipe.outlierScore);
  EXPECT_EQ(excerpt->body()->fullText(), QString::fromStdString(swipe.text));
  source->click();
  EXPECT_EQ(model.selectedSwipeId(), swipe.id);
  EXPECT_EQ(model.sidebarSelection(), SidebarItem::research(ResearchSection::swipes));
}

// Three posts already count against a cap of four, so the draft would be the fourth: it reaches
// the cap without passing it. That gives a warning, and as approval is not blocked there is no
// button to force it.
TEST_F(InspectorTest, AWarningOffersOnlyTheMove) {
  auto account = shellAccount(Network::x, "maker");
  account.rateCaps.postsPerDay = 4;
  const Timestamp at = later();
  std::vector<Post> posts;
  for (int i = 1; i <= 3; ++i) {
    posts.push_back(shellPost({account}, PostStatus::scheduled, at - std::chrono::hours(i)));
  }
  const auto draft = shellPost({account}, PostStatus::draft, at);
  posts.push_back(draft);
  shell.store(posts, {account});
  PostInspector inspector(shell.model(), {&opener, {}});
  shell.model().setSelectedPostIds({draft.id});
  auto* detail = inspector.detail();
  ASSERT_TRUE(detail && detail->rateCheck());
  ASSERT_EQ(detail->rateCheck()->level, RateCheckLevel::warn);
  ASSERT_TRUE(detail->rateNotice());
  EXPECT_EQ(detail->rateNotice()->anywayButton(), nullptr);
  EXPECT_EQ(detail->rateNotice()->look().title, QStringLiteral("Close to a limit (estimate)"));
}

// The draft sits two minutes after a scheduled post where ten are wanted, so the spacing causes
// the warning. The move has to land on the very time the notice suggested.
TEST_F(InspectorTest, ApprovingFromAWarningMovesToTheTimeTheButtonNames) {
  auto account = shellAccount(Network::x, "maker");
  // Ten minutes between posts, ten posts a day.
  account.rateCaps = RateCaps{10, 1000, 600};
  const Timestamp at = later();
  std::vector<Post> posts;
  posts.push_back(shellPost({account}, PostStatus::scheduled, at - std::chrono::minutes(2)));
  // A day already full: a move there is refused.
  const Timestamp full = at + std::chrono::hours(48);
  for (int i = 1; i <= 10; ++i) {
    // Ten posts, one to ten hours before the full time, use up the cap of ten. They lie 38 to 47
    // hours after the draft, well away from it.
    posts.push_back(shellPost({account}, PostStatus::scheduled, full - std::chrono::hours(i)));
  }
  const auto draft = shellPost({account}, PostStatus::draft, at);
  const auto refused = shellPost({account}, PostStatus::draft, std::nullopt, "Refused");
  posts.push_back(draft);
  posts.push_back(refused);
  shell.store(posts, {account});
  AppModel& model = shell.model();
  PostInspector inspector(model, {&opener, {}});
  model.setSelectedPostIds({draft.id});
  auto* detail = inspector.detail();
  ASSERT_TRUE(detail && detail->rateCheck());
  ASSERT_EQ(detail->rateCheck()->level, RateCheckLevel::warn);
  const auto suggested = detail->rateCheck()->suggestedTime;
  ASSERT_TRUE(suggested);
  // Without this the checks after the click would prove little, as a post left where it was would
  // pass them too.
  ASSERT_NE(*suggested, at);
  ASSERT_TRUE(detail->rateNotice() && detail->rateNotice()->moveButton());

  // "Approve for <time>" moves the post to that time and approves it there.
  detail->rateNotice()->moveButton()->click();
  ASSERT_TRUE(settle([&] { return model.pendingIds().empty(); }));
  auto stored = model.post(draft.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, PostStatus::scheduled);
  EXPECT_EQ(stored->scheduledAt, suggested);

  // A refused move approves nothing, and its message shows.
  model.approve({refused.id}, false, false, full);
  ASSERT_TRUE(settle([&] { return model.pendingIds().empty(); }));
  stored = model.post(refused.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, PostStatus::draft);
  EXPECT_EQ(stored->scheduledAt, std::nullopt);
  ASSERT_TRUE(model.toast());
  EXPECT_TRUE(model.toast()->isError);
}

TEST_F(InspectorTest, OneOrSeveralOrNothingSelected) {
  const auto x = shellAccount(Network::x, "maker");
  const auto draft = shellPost({x}, PostStatus::draft);
  const auto scheduled = shellPost({x}, PostStatus::scheduled, later());
  const auto rejected = shellPost({x}, PostStatus::rejected);
  shell.store({draft, scheduled, rejected}, {x});
  AppModel& model = shell.model();
  PostInspector inspector(model, {&opener, {}});
  EXPECT_EQ(inspector.showing(), PostInspector::Showing::nothing);

  model.setSelectedPostIds({draft.id, scheduled.id, rejected.id});
  auto* summary = inspector.summary();
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->accessibleName(), QStringLiteral("3 posts selected"));
  // The scheduled and the rejected post are left out although the title counts them: three
  // selected, one to act on.
  EXPECT_EQ(summary->actionable(), std::vector<std::string>{draft.id});
  EXPECT_EQ(summary->approveButton()->text(), QStringLiteral("Approve 1"));
  EXPECT_EQ(summary->rejectButton()->text(), QStringLiteral("Reject 1"));

  model.setSelectedPostIds({scheduled.id, rejected.id});
  ASSERT_TRUE(inspector.summary());
  EXPECT_EQ(inspector.summary()->approveButton(), nullptr);

  // The detail keeps its state while the same post reloads, not for another.
  model.setSelectedPostIds({draft.id});
  auto* detail = inspector.detail();
  ASSERT_TRUE(detail);
  // Gives the widget a state that a fresh detail does not have, so one replaced during the reload
  // would be noticed.
  detail->setShowDetails(true);
  model.reloadPosts();
  EXPECT_EQ(inspector.detail(), detail);
  EXPECT_TRUE(detail->showDetails());
  model.setSelectedPostIds({scheduled.id});
  ASSERT_TRUE(inspector.detail());
  // The post's id is compared, not the pointer: a new widget may be given the address of a deleted
  // one.
  EXPECT_NE(inspector.detail()->post().id, draft.id);
  EXPECT_FALSE(inspector.detail()->showDetails());

  // What a screen reader meets: the approve button by its name, each target row
  // by its account and state, nothing unnamed.
  model.setSelectedPostIds({draft.id});
  inspector.resize(340, 800);
  inspector.show();
  auto* approve = inspector.detail()->findChild<QPushButton*>(QStringLiteral("inspector-approve"));
  ASSERT_TRUE(approve);
  // The "&" shows: it is no mnemonic, so no Alt key presses the button.
  EXPECT_EQ(approve->text(), QStringLiteral("Approve && Publish"));
  EXPECT_TRUE(QKeySequence::mnemonic(approve->text()).isEmpty());
  const auto rows = inspector.detail()->findChildren<TargetRow*>();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.front()->accessibleName(), QStringLiteral("@maker, Waiting for approval"));
  EXPECT_TRUE(testing::unnamedAccessibleItems(inspector).isEmpty())
      << testing::unnamedAccessibleItems(inspector).join(QStringLiteral("\n")).toStdString();
}

TEST_F(InspectorTest, NetworkConfirmationsNameTheCopiesAndPassTheRightTargets) {
  auto x = shellAccount(Network::x, "maker");
  auto post = shellPost({x}, PostStatus::scheduled, later());
  // The state sits on the target as well as the post: its status, remote id and method describe
  // the copy that the menu entry and the message speak of.
  post.targets[0].status = TargetStatus::scheduledNative;
  post.targets[0].remoteId = "r1";
  post.targets[0].usedMethod = ConnectionMethod::webUi;
  shell.store({post}, {x});
  PostInspector inspector(shell.model(), {&opener, {}});
  shell.model().setSelectedPostIds({post.id});
  auto* detail = inspector.detail();
  ASSERT_TRUE(detail && detail->moreButton());
  const auto actions = detail->moreButton()->menu()->actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Cancel in Scheduler…"));
  EXPECT_EQ(actions[1]->text(), QStringLiteral("Delete"));
  // The trigger returns with the box still open, so the box does not run an event loop of its own.
  // That is what lets the test read it and send it a key.
  actions[0]->trigger();
  auto* box = detail->confirmation();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->text(), QStringLiteral("Cancel this post in X's scheduler?"));
  EXPECT_EQ(box->informativeText(),
            QStringLiteral("It is removed from the schedule of @maker through your signed-in "
                           "browser session. Nothing was published; the post stays here as a "
                           "draft."));
  // Its action and Cancel, nothing else; Escape cancels and changes nothing.
  ASSERT_EQ(box->buttons().size(), 2);
  EXPECT_TRUE(box->buttons().contains(box->button(QMessageBox::Cancel)));
  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_TRUE(shell.model().pendingIds().empty());

  // Deleting a published copy from the network asks the same way.
  auto published = shellPost({x}, PostStatus::published);
  published.targets[0].status = TargetStatus::published;
  published.targets[0].remoteId = "r2";
  published.targets[0].usedMethod = ConnectionMethod::webUi;
  shell.store({post, published}, {x});
  shell.model().setSelectedPostIds({published.id});
  ASSERT_TRUE(inspector.detail() && inspector.detail()->moreButton());
  auto* remove =
      inspector.detail()->findChild<QAction*>(QStringLiteral("inspector-delete-network"));
  ASSERT_TRUE(remove);
  remove->trigger();
  box = inspector.detail()->confirmation();
  ASSERT_TRUE(box);
  ASSERT_EQ(box->buttons().size(), 2);
  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_TRUE(shell.model().pendingIds().empty());
}

// The constructor starts the pause for the first source and setSource starts it over, so the timer
// fires once, with the second source in place. That source alone reaches the loader.
TEST_F(InspectorTest, TwoSourceChangesCloseTogetherMakeOneCallForTheSecond) {
  const auto x = shellAccount(Network::x, "maker");
  const auto post = shellPost({x}, PostStatus::draft, std::nullopt, "First");
  shell.store({post}, {x});
  CountingLoader counting;
  PreviewRunner runner(counting.loader());
  PublishPreviewCard card(shell.model(), runner, opener,
                          PreviewSource::saved(post, post.targets[0]), QStringLiteral("maker"));
  QSignalSpy shown(&card, &PublishPreviewCard::previewShown);
  ASSERT_TRUE(card.isWaiting());
  // The event loop does not run meanwhile, so the first pause cannot end first.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto edited = post;
  edited.text = "Second";
  card.setSource(PreviewSource::saved(edited, edited.targets[0]));
  ASSERT_TRUE(shown.wait(kPatienceMs));
  const auto calls = counting.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], card.source());
  EXPECT_EQ(card.preview()->text, "Second");
  // The card is never shown, so loadNow asks for no drawing on the worker; this frame was laid out
  // on the main thread when the preview arrived.
  EXPECT_TRUE(card.frameView()->hasFrame());
  // "Second" has six characters, counted against the 280 that X allows.
  EXPECT_EQ(card.figureLabel()->text(), QStringLiteral("6/280"));
  // The stand-in engine is not running here: the local rules laid it out.
  EXPECT_FALSE(card.localCheckMark()->isHidden());

  // A new handle changes the header and loads nothing.
  card.setHandle(QStringLiteral("renamed"));
  EXPECT_FALSE(card.isWaiting());
}

// Results can come back in another order than they were asked for. Each schedule and each loadNow
// raises the card's generation by one: if the constructor leaves it at n, the first load carries
// n+1, setSource makes it n+2 and the second load carries n+3. The first result then no longer
// matches and is counted as ignored.
TEST_F(InspectorTest, AResultForAnEarlierSourceOrAGoneCardIsIgnored) {
  const auto x = shellAccount(Network::x, "maker");
  const auto post = shellPost({x}, PostStatus::draft, std::nullopt, "First");
  shell.store({post}, {x});
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The build of the first source is held, whichever worker reaches its
  // loader first: the two builds run on two threads in either order.
  const PreviewSource firstSource = PreviewSource::saved(post, post.targets[0]);
  PreviewRunner runner([released, firstSource](CoreService& service, const PreviewSource& source) {
    // The first source alone waits. The pool keeps two threads, so the second build can finish
    // while the first is held; with a single thread the wait for the signal would run out.
    if (source == firstSource) released.wait();
    return PreviewRunner::load(service, source);
  });
  auto card = std::make_unique<PublishPreviewCard>(shell.model(), runner, opener,
                                                   PreviewSource::saved(post, post.targets[0]),
                                                   QStringLiteral("maker"));
  card->loadNow();  // held until released
  auto edited = post;
  edited.text = "Second";
  card->setSource(PreviewSource::saved(edited, edited.targets[0]));
  card->loadNow();
  // Listening only after loadNow loses nothing: results arrive through the event loop, which has
  // not run since.
  QSignalSpy shown(card.get(), &PublishPreviewCard::previewShown);
  ASSERT_TRUE(shown.wait(kPatienceMs));
  EXPECT_EQ(card->preview()->text, "Second");
  // Has to come before the runner is destroyed, since its destructor waits for the held build.
  release.set_value();
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->ignoredResults() == 1; }, kPatienceMs));
  EXPECT_EQ(card->preview()->text, "Second");
  EXPECT_EQ(shown.count(), 1);

  // A card destroyed while its preview is being built never receives it.
  std::promise<void> again;
  std::shared_future<void> releasedAgain = again.get_future().share();
  auto held = std::make_unique<PreviewRunner>(
      [releasedAgain](CoreService& service, const PreviewSource& source) {
        releasedAgain.wait();
        return PreviewRunner::load(service, source);
      });
  auto doomed = std::make_unique<PublishPreviewCard>(shell.model(), *held, opener,
                                                     PreviewSource::saved(post, post.targets[0]),
                                                     QStringLiteral("maker"));
  doomed->loadNow();
  // The card goes while its build is still held, so the runner's guard on it is null by the time
  // the result is delivered.
  doomed.reset();
  // The build is released before the runner is reset; the other way round, the reset would wait
  // for a build that nothing could release.
  again.set_value();
  held.reset();  // waits for the build, whose result is posted to nobody
  QCoreApplication::processEvents();
}

TEST_F(InspectorTest, AFrameDrawnOnAWorkerLooksLikeOneLaidOutHereUntilTheWidthChanges) {
  const auto x = shellAccount(Network::x, "maker");
  const auto post = shellPost({x}, PostStatus::draft, std::nullopt,
                              "Launch day: the calendar remembers your view, and failed posts "
                              "tell you why. https://larkwell.app #buildinpublic");
  shell.store({post}, {x});
  const PublishPreview preview = PreviewRunner::load(*shell.model().runtime()->service(),
                                                     PreviewSource::saved(post, post.targets[0]));
  PreviewFrameView here;
  PreviewFrameView prepared;
  here.resize(300, 160);
  prepared.resize(300, 160);
  // Goes first because it runs rebuild(), which registers the fonts on this thread before the
  // worker draws with them.
  here.setPreview(preview);
  PreparedFrame frame;
  std::thread worker([&] { frame = PreviewRunner::prepare(preview, prepared.frameRequest()); });
  worker.join();
  prepared.setPreview(preview, std::move(frame));
  ASSERT_TRUE(prepared.drawsPreparedFrame());
  EXPECT_FALSE(here.drawsPreparedFrame());
  EXPECT_EQ(prepared.height(), here.height());
  // Pixel for pixel, icons included: the layout's sizes do not grow with the
  // window's resolution.
  EXPECT_EQ(prepared.grab().toImage().convertToFormat(QImage::Format_RGB32),
            here.grab().toImage().convertToFormat(QImage::Format_RGB32));

  // At another width the frame is laid out again, here.
  prepared.resize(220, prepared.height());
  here.resize(220, here.height());
  EXPECT_FALSE(prepared.drawsPreparedFrame());
  EXPECT_GT(prepared.height(), 0);
  EXPECT_EQ(prepared.height(), here.height());
}

// Without a runtime, schedule() returns before it starts the timer and loadNow() before it calls
// the runner. The card therefore stays as its constructor left it, and the loader records nothing.
TEST_F(InspectorTest, WithoutARuntimeACardKeepsItsHeaderAndPlaceholder) {
  ShellHarness broken(ShellHarness::kBroken);
  broken.build();
  ASSERT_FALSE(broken.model().runtime());
  const auto post = testing::postWith("p", {testing::postTarget("t", Network::instagram)});
  CountingLoader counting;
  PreviewRunner runner(counting.loader());
  PublishPreviewCard card(broken.model(), runner, opener,
                          PreviewSource::saved(post, post.targets[0]), QStringLiteral("account"));
  EXPECT_FALSE(card.isWaiting());
  card.loadNow();
  QCoreApplication::processEvents();
  EXPECT_TRUE(counting.calls().empty());
  EXPECT_FALSE(card.preview());
  EXPECT_FALSE(card.frameView()->hasFrame());
  EXPECT_EQ(card.frameView()->heightForWidth(300), 160);
  QStringList texts;
  for (const auto* label : card.findChildren<QLabel*>()) {
    // isHidden is asked instead of isVisible, which is false for the children of a card that was
    // never shown. The figure label is hidden until a preview arrives and so drops out of the
    // list.
    if (!label->isHidden()) texts << label->text();
  }
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Instagram"), QStringLiteral("@account")}));
}

// A picture is expected only for an image item whose path is a plain name in the media folder and
// whose file decodes. The other cases still make a thumbnail, without a picture but with its
// accessible name.
TEST_F(InspectorTest, ThumbnailsReadOnlyPlainNamesInTheMediaFolder) {
  shell.build();
  AppModel& model = shell.model();
  const auto media = model.runtime()->paths().media();
  std::filesystem::create_directories(media);
  // A readable picture inside the folder and one beside it.
  Bitmap red;
  red.width = 40;
  red.height = 20;
  red.pixels = std::make_shared<const std::vector<uint8_t>>(40 * 20 * 4, uint8_t(200));
  const auto png = MediaFitter::png(red);
  ASSERT_TRUE(png);
  // Each stream is a temporary, closed at the end of its own statement, so the files are complete
  // when the thumbnails read them.
  std::ofstream(media / "med_inside.png", std::ios::binary) << *png;
  // A good picture, so the refusal of "../outside.png" below comes from its path and not from a
  // failed read.
  std::ofstream(media.parent_path() / "outside.png", std::ios::binary) << *png;
  std::ofstream(media / "med_broken.png", std::ios::binary) << "not a picture";

  const struct {
    const char* path;
    MediaKind kind;
    bool picture;
  } cases[] = {
      {"med_inside.png", MediaKind::image, true},  {"../outside.png", MediaKind::image, false},
      {"med_broken.png", MediaKind::image, false}, {"med_missing.png", MediaKind::image, false},
      {"med_inside.png", MediaKind::video, false},
  };
  // Drops pictures left by earlier tests, so that each case starts from the files written above.
  MediaThumb::clearCache();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    MediaItem item;
    item.id = Ids::make("med");
    item.kind = c.kind;
    item.filename = "holiday.png";
    item.relativePath = c.path;
    MediaThumb thumb(model, item, 64);
    EXPECT_EQ(!thumb.picture().isNull(), c.picture);
    EXPECT_EQ(thumb.accessibleName(), QStringLiteral("holiday.png"));
    if (c.picture) {
      // Decoded to fill the square: the shorter side covers it.
      EXPECT_GE(std::min(thumb.picture().width(), thumb.picture().height()), 20);
    }
  }
}

}  // namespace
}  // namespace larkwell
