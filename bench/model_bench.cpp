// The application model's posts reload over a library of 10,000 unchanged
// posts, beside the service's read of the same posts alone. Goal: the reload
// takes at most 1.3x its rival in the same run, so comparing the new list with
// the held one (which spares every view a refresh) and pruning the selection
// add little to the read itself.

#include <benchmark/benchmark.h>

#include <memory>

#include "app/model/app_model.h"
#include "app/model/model_test_support.h"
#include "core/foundation/ids.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {
namespace {

constexpr int kLibrary = 10'000;

struct ModelFixture {
  testing::ModelHarness harness;
  std::unique_ptr<AppModel> model;
};

// One model for the whole program, its store filled before the first read: a
// third of the posts untimed drafts, the rest scheduled a minute apart, two
// targets each, and a few of them selected.
ModelFixture& modelFixture() {
  static const std::unique_ptr<ModelFixture> f = [] {
    auto made = std::make_unique<ModelFixture>();
    made->model = std::make_unique<AppModel>(made->harness.setup());
    AppRuntime& runtime = *made->model->runtime();
    const Timestamp start = runtime.clock().now();
    std::vector<Account> accounts;
    for (Network network : {Network::x, Network::threads}) {
      Account a;
      a.id = Ids::make("acc");
      a.network = network;
      a.handle = "maker";
      a.status = AccountStatus::connected;
      a.createdAt = start;
      accounts.push_back(a);
    }
    runtime.database().write([&](WriteTx& tx) {
      for (const Account& a : accounts) Docs::save(tx, a);
      for (int i = 0; i < kLibrary; ++i) {
        Post p;
        p.id = "post_" + std::to_string(i);
        p.text = "Shipping build " + std::to_string(i) + " of the app today, with a changelog.";
        p.status = i % 3 == 0 ? PostStatus::draft : PostStatus::scheduled;
        if (i % 3 != 0) p.scheduledAt = start + std::chrono::minutes(i);
        p.createdAt = start;
        p.updatedAt = start + std::chrono::milliseconds(i);
        for (const Account& a : accounts) {
          PostTarget t;
          t.id = p.id + "_" + wireString(a.network);
          t.accountId = a.id;
          t.network = a.network;
          t.status = p.status == PostStatus::draft ? TargetStatus::pending : TargetStatus::queued;
          p.targets.push_back(std::move(t));
        }
        Docs::save(tx, p);
      }
    });
    made->model->reloadPosts();
    made->model->setSelectedPostIds({"post_1", "post_5000", "post_9999"});
    return made;
  }();
  return *f;
}

void BM_ModelReloadPosts_Unchanged(benchmark::State& state) {
  AppModel& model = *modelFixture().model;
  for (auto _ : state) {
    model.reloadPosts();
    benchmark::DoNotOptimize(model.posts().data());
  }
  state.counters["posts"] = static_cast<double>(model.posts().size());
}

void BM_ModelReloadPosts_ServiceReadAlone(benchmark::State& state) {
  CoreService& service = *modelFixture().model->runtime()->service();
  for (auto _ : state) {
    auto posts = service.postsListAll();
    benchmark::DoNotOptimize(posts.data());
  }
}

BENCHMARK(BM_ModelReloadPosts_Unchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelReloadPosts_ServiceReadAlone)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace larkwell
