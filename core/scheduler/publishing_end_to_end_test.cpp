// Publishing end to end, in process: an agent's post approved by the user,
// picked up by the scheduler, fitted, and published through the real engine
// client to the stand-in engine.

#include <gtest/gtest.h>

#include <fstream>

#include "core/media/media_fitter.h"
#include "core/scheduler/scheduler_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

struct EndToEndTest : ::testing::Test, testing::PublishingRig {
  // A 1600x400 photo in the media library, its size left for the probe.
  MediaItem addPhoto() {
    // The file name is built from the id that addMedia gives, so the path can only be set
    // afterwards and the changed item has to be saved below.
    MediaItem item = addMedia(MediaKind::image);
    item.relativePath = item.id + ".jpg";
    item.filename = "banner.jpg";
    std::filesystem::create_directories(paths.media());
    // Four bytes per pixel, so 1600 * 400 * 4 = 2,560,000 bytes, all zero at first.
    auto pixels = std::make_shared<std::vector<uint8_t>>(1600 * 400 * 4, 0);
    // i / 4 is the pixel's index, so the first channel runs from 0 to 250 and pixel 251 starts at
    // 0 again. The fourth byte is 255 everywhere; the two between stay zero.
    for (size_t i = 0; i < pixels->size(); i += 4)
      (*pixels)[i] = uint8_t(i / 4 % 251), (*pixels)[i + 3] = 255;
    const std::string bytes = MediaFitter::jpeg(Bitmap{1600, 400, pixels}, 0.9);
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the item that names it is saved.
    std::ofstream(paths.media() / item.relativePath, std::ios::binary) << bytes;
    db.write([&](WriteTx& tx) { Docs::save(tx, item); });
    return item;
  }

  // Drafted by an agent, approved by the user: queued for now.
  Post approvedPost(const std::vector<Account>& accounts, std::vector<std::string> mediaIds = {}) {
    PostsCreateParams params;
    params.text = "Launch day";
    for (const Account& a : accounts) {
      TargetInput input;
      input.accountId = a.id;
      params.targets.push_back(input);
    }
    // Without media the field stays unset instead of holding an empty list.
    if (!mediaIds.empty()) params.mediaIds = std::move(mediaIds);
    // This is the post as it was before the approval. Callers use its id and read the current
    // state through stored().
    const Post proposal = service->postsCreate(params, Actor::agent);
    EXPECT_EQ(proposal.status, PostStatus::needsApproval);
    ApprovalsApproveParams approve;
    approve.postIds = {proposal.id};
    service->approvalsApproveChecked(approve, Actor::user);
    return proposal;
  }

  // Both conditions are needed: the scheduler stores a target's result before it releases the
  // account, so a finished target can still have its operation under way. Held targets, such as
  // rateLimited or needsYou, count as settled too, so each test still checks which status was
  // reached.
  bool settled(const std::string& postId) {
    return eventually([&] {
      const Post p = stored(postId);
      return !scheduler->isRunningOperations() &&
             std::none_of(p.targets.begin(), p.targets.end(), [](const PostTarget& t) {
               return t.status == TargetStatus::queued || t.status == TargetStatus::publishing;
             });
    });
  }
};

TEST_F(EndToEndTest, AnApprovedPostIsFittedAndPublished) {
  startEngine(Json::object());
  const Account account = addAccount(Network::instagram, "maker");
  const MediaItem photo = addPhoto();
  // Drops the events of the setup, so the counts at the end start with the draft.
  recorder.clear();
  const Post proposal = approvedPost({account}, {photo.id});  // the approval kicks the scheduler
  ASSERT_TRUE(settled(proposal.id));

  const Post post = stored(proposal.id);
  EXPECT_EQ(post.status, PostStatus::published);
  const PostTarget& target = post.targets[0];
  EXPECT_EQ(target.status, TargetStatus::published);
  EXPECT_EQ(target.attempts, 1);
  EXPECT_TRUE(target.remoteId);
  EXPECT_EQ(target.usedMethod, ConnectionMethod::inPage);
  // The photo is four times as wide as it is high; the test expects fitting to change it and the
  // target to record that.
  ASSERT_TRUE(target.mediaChanges);

  // The fitted copy has the planned size.
  const TargetCheck check = PublishRules::localCheck(
      service->checkParams(Network::instagram, post.text, std::nullopt, std::nullopt,
                           service->mediaFacts({photo.id}), account.id));
  // The plan is worked out again from the stored text, the photo's facts and the account. The
  // fitted file's name contains the plan's key, so the file is found only if publishing used the
  // same plan.
  ASSERT_FALSE(check.fit.items.empty());
  const FitItem& item = check.fit.items[0];
  ASSERT_TRUE(item.output);
  const auto fitted =
      service->fittedMediaDir() / (photo.id + "-" + MediaFitter::planKey(item) + ".jpg");
  const MediaFitter::Probe probed = MediaFitter::probe(fitted, MediaKind::image);
  EXPECT_EQ(probed.width, int64_t(item.output->width));
  EXPECT_EQ(probed.height, int64_t(item.output->height));

  std::vector<std::string> actions;
  for (const Operation& op : operations()) actions.push_back(op.action);
  for (const char* expected : {"drafts.create", "approvals.approve", "publish.start", "media.fit",
                               "publish.attempt", "publish.finish"})
    EXPECT_NE(std::find(actions.begin(), actions.end(), expected), actions.end()) << expected;
  EXPECT_EQ(operations("publish.finish")[0].detail, "Published: Published.");
  EXPECT_EQ(service->recentRateEvents(account.id).writes.size(), 1u);
  const auto kinds = recorder.kinds();
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), CoreEventKind::approvalsChanged), kinds.end());
  // A lower bound, so further change events do not fail the test.
  EXPECT_GE(std::count(kinds.begin(), kinds.end(), CoreEventKind::postsChanged), 4);
  EXPECT_EQ(storedAccount(account.id).status, AccountStatus::connected);
}

// Each row runs one post through an engine with scripted outcomes. With "shape" then "ok" the
// first method fails and the next one publishes, which leaves two attempt records and a published
// target.
TEST_F(EndToEndTest, OutcomesOfTheEnginesLadder) {
  struct Row {
    std::string name;
    Json outcomes;
    TargetStatus target;
    AccountStatus account;
    // Counts the "publish.attempt" operations, not the target's own attempts field.
    size_t attempts;
  };
  const std::vector<Row> rows = {
      {"next method", Json::array({"shape", "ok"}), TargetStatus::published,
       AccountStatus::connected, 2},
      {"waits", Json::array({"rate"}), TargetStatus::rateLimited, AccountStatus::connected, 1},
      {"stops the account", Json::array({"suspicion"}), TargetStatus::needsYou,
       AccountStatus::needsYou, 1},
  };
  for (const Row& row : rows) {
    startEngine(Json{{"publishOutcomes", row.outcomes}});
    // A tick returns without picking anything until the engine runs, so a kick from an approval
    // made earlier would find no work.
    ASSERT_TRUE(eventually([&] { return supervisor->health().state == EngineState::running; }));
    const Account account = addAccount(Network::x, "maker");
    // The rows share one store and its operations add up, so each row compares with the count
    // before it. The second row starts at 2 and ends at 3.
    const size_t attemptsBefore = operations("publish.attempt").size();
    const Post proposal = approvedPost({account});
    ASSERT_TRUE(settled(proposal.id)) << row.name;
    const PostTarget target = stored(proposal.id).targets[0];
    EXPECT_EQ(target.status, row.target) << row.name;
    EXPECT_EQ(storedAccount(account.id).status, row.account) << row.name;
    EXPECT_EQ(operations("publish.attempt").size() - attemptsBefore, row.attempts) << row.name;
    if (row.target == TargetStatus::rateLimited) {
      EXPECT_TRUE(target.retryAt);
      // The engine's rate signal became a block on the account.
      EXPECT_TRUE(
          eventually([&] { return service->rateBlockFor(storedAccount(account.id)).has_value(); }));
    }
    // The users of the engine let go of it before it is stopped: first the scheduler, then the
    // service, then the link. The next row starts with an engine and a scheduler of its own.
    scheduler.reset();
    service->attach(std::shared_ptr<EngineControlling>());
    engineLink.reset();
    supervisor->stop();
    supervisor.reset();
  }
}

TEST_F(EndToEndTest, WithoutARunningEngineTargetsWait) {
  startEngine(Json::object(), false);
  const Account account = addAccount(Network::x, "maker");
  const Post proposal = approvedPost({account});
  // The tick returns at the engine's state, before it asks for due targets, so no attempt begins
  // and the count stays 0.
  EXPECT_EQ(scheduler->tick(), 0u);
  EXPECT_EQ(stored(proposal.id).targets[0].status, TargetStatus::queued);
  EXPECT_EQ(stored(proposal.id).targets[0].attempts, 0);
}

TEST_F(EndToEndTest, OneOperationPerAccountWithASlowEngine) {
  // The delay keeps each publish open long enough for the ticks to overlap. Three posts on one
  // account take at least 3 * 400 = 1200 ms when they run one after another.
  startEngine(Json{{"methods", {{"op.publish", {{"delayMs", 400}}}}}});
  ASSERT_TRUE(eventually([&] { return supervisor->health().state == EngineState::running; }));
  const Account a = addAccount(Network::x, "a");
  const Account b = addAccount(Network::x, "b");
  std::vector<std::string> posts;
  for (int i = 0; i < 3; ++i) posts.push_back(approvedPost({a, b}).id);
  // Overlapping ticks: the approvals' kicks, plus ticks from two more threads
  // until every target is done.
  const auto allDone = [&] {
    for (const std::string& id : posts)
      if (stored(id).status != PostStatus::published) return false;
    return true;
  };
  const auto ticking = [&] {
    // The bound ends the threads even if a post never gets published; the checks after the joins
    // then fail instead of the test hanging.
    for (int i = 0; i < 3000 && !allDone(); ++i) {
      // A tick that finds both accounts claimed returns 0 at once, while one that claimed a target
      // blocks until it is finished.
      scheduler->tick();
      std::this_thread::sleep_for(5ms);
    }
  };
  std::thread one(ticking);
  std::thread two(ticking);
  one.join();
  two.join();
  // allDone looks at the posts only; this also waits until no account is claimed.
  for (const std::string& id : posts) ASSERT_TRUE(settled(id));
  for (const std::string& id : posts) EXPECT_EQ(stored(id).status, PostStatus::published);
  // Three posts for two accounts make six calls, so no target was published twice.
  EXPECT_EQ(engineLink->publishes(), 6);
  EXPECT_EQ(engineLink->maxPerAccount(), 1);
  // Exactly two: the accounts did run side by side, and one operation per account leaves no room
  // for a third.
  EXPECT_EQ(engineLink->maxRunning(), 2);
}

}  // namespace
}  // namespace larkwell
