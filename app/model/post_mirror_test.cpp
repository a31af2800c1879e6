// The model's copy of the posts against the store: changes read in the
// background, a few posts at a time, must leave exactly the list a full read
// gives (which posts, their order, their content), whatever mix of changes
// an agent and the user make, and the window's first read must not hold up
// the model's construction.

#include <gtest/gtest.h>

#include <random>

#include "app/model/app_model.h"
#include "app/model/model_test_support.h"
#include "core/foundation/ids.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {
namespace {

using testing::ModelHarness;

Account connectedAccount(Network network) {
  Account a;
  a.id = Ids::make("acc");
  a.network = network;
  a.handle = "maker";
  a.displayName = a.handle;
  a.status = AccountStatus::connected;
  a.rateCaps = RateCaps{100000, 100000, 0};
  a.createdAt = SystemClock().now();
  return a;
}

template <class Posts>
std::vector<std::string> idsOf(const Posts& posts) {
  std::vector<std::string> ids;
  for (const auto& p : posts) ids.push_back(p.id);
  return ids;
}

class PostMirrorTest : public ::testing::Test {
 protected:
  void build(bool inBackground) {
    AppModel::Setup setup = harness.setup();
    setup.postsInBackground = inBackground;
    // No tick of the scheduler during the test: publications are the test's.
    setup.schedulerInterval = std::chrono::hours(24);
    model = std::make_unique<AppModel>(std::move(setup));
    ASSERT_TRUE(model->runtime()) << model->startupError().value_or("");
  }
  CoreService& service() { return *model->runtime()->service(); }
  // Waits until no read is due and the model holds what a full read gives.
  bool settlesOnStore() {
    return harness.main->runUntil(
        [&] { return model->postsSettled() && model->posts() == service().postsListAll(); });
  }

  ModelHarness harness;
  std::unique_ptr<AppModel> model;
};

TEST_F(PostMirrorTest, RandomChangesLeaveTheListAFullReadGives) {
  build(false);
  model->start();
  const Account x = connectedAccount(Network::x);
  const Account threads = connectedAccount(Network::threads);
  model->runtime()->database().write([&](WriteTx& tx) {
    Docs::save(tx, x);
    Docs::save(tx, threads);
  });

  std::mt19937 rng(20261217);
  const auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  // Few distinct times, a day and more ahead: many ties, which the change
  // time and then the row decide, and nothing due.
  const Timestamp base = SystemClock().now() + std::chrono::days(2);
  const auto someTime = [&]() -> std::optional<Timestamp> {
    if (pick(5) == 0) return std::nullopt;
    return base + std::chrono::hours(pick(12));
  };
  const auto targets = [&] {
    std::vector<TargetInput> out;
    if (pick(3) != 0) out.push_back(TargetInput{x.id, std::nullopt, std::nullopt, std::nullopt});
    if (out.empty() || pick(2) == 0)
      out.push_back(TargetInput{threads.id, std::nullopt, std::nullopt, std::nullopt});
    return out;
  };
  const auto anyPost = [&](std::initializer_list<PostStatus> statuses) -> std::optional<Post> {
    std::vector<Post> fitting;
    for (const Post& p : service().postsListAll())
      if (statuses.size() == 0 ||
          std::find(statuses.begin(), statuses.end(), p.status) != statuses.end())
        fitting.push_back(p);
    if (fitting.empty()) return std::nullopt;
    return fitting[pick(fitting.size())];
  };

  std::map<std::string, int> done;
  const auto step = [&](int kind) {
    switch (kind) {
      case 0:
      case 1: {
        PostsCreateParams params;
        params.text = "Post " + std::to_string(pick(1000));
        params.targets = targets();
        params.scheduledAt = someTime();
        params.allowDuplicate = true;
        service().postsCreate(params, Actor::agent);
        ++done["create"];
        break;
      }
      case 2: {
        const auto p = anyPost({PostStatus::draft, PostStatus::needsApproval, PostStatus::scheduled,
                                PostStatus::rejected});
        if (!p) return;
        PostsEditParams params;
        params.postId = p->id;
        params.revision = p->revision;
        params.text = "Edited " + std::to_string(pick(1000));
        service().postsEdit(params, Actor::agent);
        ++done["edit text"];
        break;
      }
      case 3: {
        const auto p =
            anyPost({PostStatus::draft, PostStatus::needsApproval, PostStatus::scheduled});
        const auto at = someTime();
        if (!p || !at) return;
        service().postsReschedule(PostsRescheduleParams{p->id, *at, std::nullopt, std::nullopt},
                                  Actor::agent);
        ++done["edit time"];
        break;
      }
      case 4: {
        const auto p = anyPost({PostStatus::draft, PostStatus::needsApproval});
        if (!p) return;
        ApprovalsApproveParams params;
        params.postIds = {p->id};
        service().approvalsApprove(params, Actor::user);
        ++done["approve"];
        break;
      }
      case 5: {
        const auto p = anyPost({PostStatus::draft, PostStatus::needsApproval});
        if (!p) return;
        service().approvalsReject(ApprovalsRejectParams{{p->id}, std::nullopt}, Actor::user);
        ++done["reject"];
        break;
      }
      case 6: {
        const auto p = anyPost({});
        if (!p) return;
        service().postsDelete(PostsDeleteParams{{p->id}}, Actor::agent);
        ++done["delete"];
        break;
      }
      case 7: {
        const auto p = anyPost({PostStatus::scheduled});
        if (!p) return;
        for (const PostTarget& t : p->targets) {
          if (!service().beginPublish(p->id, t.id)) continue;
          EngineOperationResult result;
          result.operationId = Ids::make("opr");
          result.outcome = OutcomeClass::ok;
          result.remoteId = Ids::make("remote");
          service().finishPublish(p->id, t.id, result, PublishMode::now);
        }
        ++done["publish"];
        break;
      }
      case 8: {
        // The user's own actions, through the model: their result is there
        // as soon as the action ends, before any event is read. The user
        // acts on what the model shows.
        ASSERT_TRUE(settlesOnStore());
        const auto p = anyPost({PostStatus::draft, PostStatus::needsApproval});
        if (!p) return;
        const bool rejecting = pick(2) == 0;
        if (rejecting) {
          model->reject({p->id});
        } else {
          model->deletePosts({p->id});
        }
        ASSERT_TRUE(harness.main->runUntil([&] { return model->pendingIds().empty(); }));
        const auto held = model->post(p->id);
        if (rejecting) {
          ASSERT_TRUE(held);
          EXPECT_EQ(held->status, PostStatus::rejected);
        } else {
          EXPECT_FALSE(held);
        }
        ++done["user action"];
        break;
      }
      case 9: {
        // A change that names no post: every post is read again.
        model->runtime()->events().emit(CoreEventKind::postsChanged, {}, SystemClock().now());
        ++done["unnamed"];
        break;
      }
    }
  };

  for (int i = 0; i < 300; ++i) {
    // Now and then a burst, whose events gather into fewer reads.
    const size_t burst = pick(4) == 0 ? 2 + pick(4) : 1;
    for (size_t b = 0; b < burst; ++b) {
      try {
        step(static_cast<int>(pick(10)));
      } catch (const CoreError&) {
        // A change the rules refuse (a limit, a state) changes nothing.
      }
      ASSERT_FALSE(HasFatalFailure());
    }
    ASSERT_TRUE(settlesOnStore()) << "step " << i;
  }
  for (const char* kind : {"create", "edit text", "edit time", "approve", "reject", "delete",
                           "publish", "user action", "unnamed"})
    EXPECT_GT(done[kind], 0) << kind;
  EXPECT_GT(model->posts().size(), 20u);
}

TEST_F(PostMirrorTest, TheModelIsBuiltBeforeTheLibraryIsRead) {
  // A library stored before the model opens it.
  std::vector<Post> stored;
  {
    build(false);
    const Account x = connectedAccount(Network::x);
    model->runtime()->database().write([&](WriteTx& tx) { Docs::save(tx, x); });
    for (int i = 0; i < 30; ++i) {
      PostsCreateParams params;
      params.text = "Post " + std::to_string(i);
      params.targets = {TargetInput{x.id, std::nullopt, std::nullopt, std::nullopt}};
      if (i % 3 != 0) params.scheduledAt = SystemClock().now() + std::chrono::days(2 + i % 5);
      service().postsCreate(params, Actor::agent);
    }
    stored = service().postsListAll();
    model.reset();
  }

  build(true);
  EXPECT_TRUE(model->postsLoading());
  EXPECT_TRUE(model->posts().empty());
  // A reload asked for meanwhile waits for the read under way.
  model->reloadPosts();
  EXPECT_TRUE(model->postsLoading());
  testing::PropertyRecorder recorder(*model);
  ASSERT_TRUE(harness.main->runUntil([&] { return !model->postsLoading(); }));
  EXPECT_EQ(idsOf(model->posts()), idsOf(stored));
  EXPECT_EQ(model->posts(), stored);
  EXPECT_GE(recorder.count(ModelProperty::posts), 1u);
  ASSERT_TRUE(settlesOnStore());
}

TEST_F(PostMirrorTest, AnEmptyLibraryEndsItsLoadingToo) {
  build(true);
  EXPECT_TRUE(model->postsLoading());
  testing::PropertyRecorder recorder(*model);
  ASSERT_TRUE(harness.main->runUntil([&] { return !model->postsLoading(); }));
  EXPECT_TRUE(model->posts().empty());
  // Views hear of the end of loading as a change of posts.
  EXPECT_EQ(recorder.count(ModelProperty::posts), 1u);
}

}  // namespace
}  // namespace larkwell
