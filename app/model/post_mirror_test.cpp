// The model's copy of the posts against the store: changes read in the
// background, a few posts at a time, must leave exactly the list a full read
// gives (which posts, their order, their content), whatever mix of changes
// an agent and the user make, and the window's first read must not hold up
// the model's construction.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

// What a view would hold of the posts, kept by the model's announcements
// alone: each post's place by id, built again on a whole change and
// otherwise changed by what the announcement names.
class PlaceMirror {
 public:
  explicit PlaceMirror(AppModel& model) : model_(model) {
    rebuild();
    subscription_ = model_.observe([this](ModelProperty property) {
      if (property == ModelProperty::posts) heard();
    });
  }
  // Whether the places kept agree with the model's posts.
  ::testing::AssertionResult agrees() const {
    if (!problems_.empty()) return ::testing::AssertionFailure() << problems_.front();
    if (places_ != placesNow())
      return ::testing::AssertionFailure() << "the places kept differ from the model's";
    return ::testing::AssertionSuccess();
  }
  int precise() const { return precise_; }

 private:
  std::map<std::string, PostPlace> placesNow() const {
    std::map<std::string, PostPlace> now;
    for (const PostSummary& p : model_.posts())
      now[p.id] = PostPlace{p.scheduledAt, p.status, *model_.listKey(p.id)};
    return now;
  }
  void rebuild() {
    places_ = placesNow();
    generation_ = model_.postsChange().generation;
  }
  void heard() {
    const PostsChange& change = model_.postsChange();
    if (change.whole || change.generation != generation_ + 1) {
      rebuild();
      return;
    }
    ++precise_;
    generation_ = change.generation;
    for (const HeldPostChange& c : change.posts) {
      const auto held = places_.find(c.id);
      if (c.before && (held == places_.end() || !(held->second == *c.before)))
        problems_.push_back("no such place before: " + c.id);
      if (!c.before && held != places_.end()) problems_.push_back("joined twice: " + c.id);
      if (c.after) {
        places_[c.id] = *c.after;
      } else {
        places_.erase(c.id);
      }
    }
  }

  AppModel& model_;
  AppModel::Subscription subscription_;
  std::map<std::string, PostPlace> places_;
  uint64_t generation_ = 0;
  int precise_ = 0;
  std::vector<std::string> problems_;
};

// The counts kept and the spans found by the list's keys, against a walk of
// every post.
void expectCountsAndSpansAgree(const AppModel& model, Timestamp base) {
  for (const PostFilter filter : {PostFilter::all, PostFilter::needsApproval, PostFilter::scheduled,
                                  PostFilter::draft, PostFilter::published, PostFilter::failed}) {
    const PostRefs shown = model.posts(filter);
    EXPECT_EQ(model.postCount(filter), int64_t(shown.size())) << wireString(filter);
    EXPECT_EQ(model.postCount(filter, true),
              std::count_if(shown.begin(), shown.end(),
                            [](const PostSummary& p) { return p.scheduledAt.has_value(); }))
        << wireString(filter);
    for (const auto& [from, to] :
         {std::pair{base, base + std::chrono::hours(3)},
          std::pair{base + std::chrono::hours(2), base + std::chrono::hours(2)},
          std::pair{base - std::chrono::days(1), base + std::chrono::days(1)}}) {
      std::vector<std::string> walked;
      for (const PostSummary& p : shown)
        if (p.scheduledAt && *p.scheduledAt >= from && *p.scheduledAt < to) walked.push_back(p.id);
      EXPECT_EQ(idsOf(model.posts(filter, from, to)), walked) << wireString(filter);
    }
  }
  EXPECT_EQ(model.needsApprovalCount(), model.postCount(PostFilter::needsApproval));
  EXPECT_EQ(model.failedCount(), model.postCount(PostFilter::failed));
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

  PlaceMirror mirror(*model);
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
      case 10: {
        // The user moves a post: the model shows it at its new time at once,
        // before the store's order says so.
        ASSERT_TRUE(settlesOnStore());
        const auto p =
            anyPost({PostStatus::draft, PostStatus::needsApproval, PostStatus::scheduled});
        const auto at = someTime();
        if (!p || !at) return;
        model->reschedule(p->id, *at);
        // The runtime's scheduler may take a due post between the pick and the
        // move; a post that is going out stays where it is.
        const PostSummary* const moved = model->summary(p->id);
        ASSERT_TRUE(moved);
        if (moved->status != PostStatus::publishing && moved->status != PostStatus::published) {
          EXPECT_EQ(moved->scheduledAt, at);
        }
        expectCountsAndSpansAgree(*model, base);
        ASSERT_TRUE(harness.main->runUntil([&] { return model->pendingIds().empty(); }));
        ++done["user move"];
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
        step(static_cast<int>(pick(11)));
      } catch (const CoreError&) {
        // A change the rules refuse (a limit, a state) changes nothing.
      }
      ASSERT_FALSE(HasFatalFailure());
    }
    ASSERT_TRUE(settlesOnStore()) << "step " << i;
    ASSERT_TRUE(mirror.agrees()) << "step " << i;
    expectCountsAndSpansAgree(*model, base);
    ASSERT_FALSE(HasFailure()) << "step " << i;
  }
  // Most changes were told post by post.
  EXPECT_GT(mirror.precise(), 100);
  for (const char* kind : {"create", "edit text", "edit time", "approve", "reject", "delete",
                           "publish", "user action", "user move", "unnamed"})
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
