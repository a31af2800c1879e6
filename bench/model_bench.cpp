// The application model over a growing library, with its runtime started and
// the model on its own main thread (the bench's), while an agent on another
// thread creates posts through the service:
//
// - BM_ModelAgentCreate: the main thread's CPU time per post an agent
//   creates, until the model holds it, over 100,000 posts ("large_ms") and
//   over 100 (the rival, "small_ms"), one create of each in turn, the
//   medians. Goal: "x_library" = large / small at most 3x: a change costs
//   what changed, not the library's size.
// - BM_ModelAgentBurst: 20 creates back to back, then the time from the last
//   reply until the main thread has nothing left to do (the model holds every
//   post and no read is due), over 100,000 posts and over 100 in turn, the
//   medians. Goal: "x_library" at most 3x.
// - BM_ModelReloadPosts_Unchanged: a reload asked for over 10,000 unchanged
//   posts, beside the service's full read of the same posts
//   (BM_ModelReloadPosts_ServiceReadAlone): it reads only what changed.
// - BM_ModelReloadPosts_UnchangedBesideFullRead: the same reload beside the
//   model's own reload that reads every post (a model that holds the posts
//   without the store's version, as after a list from elsewhere), over two
//   models of the same 10,000 posts, one of each per iteration, each timed on
//   its own. Reports the medians ("unchanged_ms", "full_read_ms") and
//   "x_unchanged" = unchanged / full read. Goal: at most 0.1x: a reload over
//   unchanged posts costs what changed, not what a reload of every post does.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "app/model/app_model.h"
#include "app/model/model_test_support.h"
#include "bench/bench_support.h"
#include "core/foundation/ids.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

struct ModelFixture {
  testing::ModelHarness harness;
  std::unique_ptr<AppModel> model;
  std::string accountId;
};

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A model over `library` posts on two accounts, two targets each: a third
// untimed drafts, the rest scheduled a minute apart from a day ahead; a few
// selected. The posts are in the store before the model opens it, as when the
// application starts over its library, so the model's first read is the
// launch read that hands the core's caches what they keep. Its runtime is
// started (the event loop runs) and its first reads are done.
std::unique_ptr<ModelFixture> makeFixture(int library, bool start) {
  auto made = std::make_unique<ModelFixture>();
  const Timestamp begin = SystemClock().now() + std::chrono::days(1);
  {
    std::filesystem::create_directories(made->harness.dataDir());
    AppDatabase store(AppPaths(made->harness.dataDir()).store());
    store.write([&](WriteTx& tx) {
      made->accountId = bench::fillLibrary(tx, {.posts = library,
                                                .createdAt = begin,
                                                .firstAt = begin,
                                                .rateCaps = RateCaps{1'000'000, 1'000'000, 0}})
                            .front()
                            .id;
    });
  }
  AppModel::Setup setup = made->harness.setup();
  // The scheduler would take posts on at its ticks; none falls in a run.
  setup.schedulerInterval = std::chrono::hours(24);
  made->model = std::make_unique<AppModel>(std::move(setup));
  AppModel& model = *made->model;
  testing::TestMainExecutor& main = *made->harness.main;
  model.reloadPosts();
  main.runUntil([&] { return model.postsSettled(); });
  model.setSelectedPostIds({"post_1", "post_50", "post_99"});
  if (start) {
    model.start();
    // The start's own reads and events, until the update status is in.
    main.runUntil([&] { return model.updateStatus().has_value() && model.postsSettled(); });
  }
  return made;
}

// One agent create of a post a few days ahead, on the agent's own thread.
void agentCreate(CoreService& service, const std::string& accountId, int n) {
  PostsCreateParams params;
  params.text = "Agent post " + std::to_string(n);
  params.targets = {TargetInput{accountId, std::nullopt, std::nullopt, std::nullopt}};
  params.scheduledAt = SystemClock().now() + std::chrono::days(3) + std::chrono::minutes(n);
  params.allowDuplicate = true;
  service.postsCreate(params, Actor::agent);
}

// The main thread's CPU time until the model holds one agent create.
double timedCreate(ModelFixture& fixture, int n) {
  AppModel& model = *fixture.model;
  testing::TestMainExecutor& main = *fixture.harness.main;
  CoreService& service = *model.runtime()->service();
  const size_t expected = model.posts().size() + 1;
  const double before = threadCpuMs();
  std::thread agent(agentCreate, std::ref(service), fixture.accountId, n);
  agent.join();
  main.runUntil([&] { return model.posts().size() == expected && model.postsSettled(); });
  return threadCpuMs() - before;
}

void BM_ModelAgentCreate(benchmark::State& state) {
  const auto small = makeFixture(100, true);
  const auto large = makeFixture(100'000, true);
  std::vector<double> smallMs, largeMs;
  int created = 0;
  for (auto _ : state) {
    smallMs.push_back(timedCreate(*small, created));
    largeMs.push_back(timedCreate(*large, created));
    ++created;
  }
  using bench::median;
  state.counters["small_ms"] = median(smallMs);
  state.counters["large_ms"] = median(largeMs);
  state.counters["x_library"] = median(largeMs) / std::max(1e-9, median(smallMs));
}
BENCHMARK(BM_ModelAgentCreate)->Iterations(20)->Unit(benchmark::kMillisecond);

// Milliseconds from the last reply of a burst of creates until the main
// thread has nothing left to do.
double burstIdleMs(ModelFixture& fixture, int round) {
  constexpr int kBurst = 20;
  AppModel& model = *fixture.model;
  testing::TestMainExecutor& main = *fixture.harness.main;
  CoreService& service = *model.runtime()->service();
  const size_t expected = model.posts().size() + kBurst;
  std::atomic<bool> replied = false;
  std::chrono::steady_clock::time_point lastReply;
  std::thread agent([&] {
    for (int i = 0; i < kBurst; ++i) agentCreate(service, fixture.accountId, round * 100 + i);
    lastReply = std::chrono::steady_clock::now();
    replied = true;
    // Wakes the main thread, which may have gone through every event already.
    main.post([] {});
  });
  // The main thread works through what arrives meanwhile, as the
  // application's event loop would.
  main.runUntil(
      [&] { return replied && model.posts().size() == expected && model.postsSettled(); });
  const auto idle = std::chrono::steady_clock::now();
  agent.join();
  return std::chrono::duration<double, std::milli>(idle - lastReply).count();
}

void BM_ModelAgentBurst(benchmark::State& state) {
  const auto small = makeFixture(100, true);
  const auto large = makeFixture(100'000, true);
  std::vector<double> smallMs, largeMs;
  int round = 0;
  for (auto _ : state) {
    smallMs.push_back(burstIdleMs(*small, round));
    largeMs.push_back(burstIdleMs(*large, round));
    ++round;
  }
  using bench::median;
  state.counters["small_ms"] = median(smallMs);
  state.counters["large_ms"] = median(largeMs);
  state.counters["x_library"] = median(largeMs) / std::max(1e-9, median(smallMs));
}
BENCHMARK(BM_ModelAgentBurst)->Iterations(15)->Unit(benchmark::kMillisecond);

ModelFixture& reloadFixture() {
  static ModelFixture* const f = &bench::keep(makeFixture(10'000, false));
  return *f;
}

void BM_ModelReloadPosts_Unchanged(benchmark::State& state) {
  AppModel& model = *reloadFixture().model;
  for (auto _ : state) {
    model.reloadPosts();
    benchmark::DoNotOptimize(&model.posts());
  }
  state.counters["posts"] = static_cast<double>(model.posts().size());
}

void BM_ModelReloadPosts_ServiceReadAlone(benchmark::State& state) {
  CoreService& service = *reloadFixture().model->runtime()->service();
  for (auto _ : state) {
    auto posts = service.postsListAll();
    benchmark::DoNotOptimize(posts.data());
  }
}

BENCHMARK(BM_ModelReloadPosts_Unchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelReloadPosts_ServiceReadAlone)->Unit(benchmark::kMillisecond);

void BM_ModelReloadPosts_UnchangedBesideFullRead(benchmark::State& state) {
  AppModel& unchanged = *reloadFixture().model;
  static ModelFixture* const other = &bench::keep(makeFixture(10'000, false));
  AppModel& full = *other->model;
  const auto timed = [](const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  std::vector<double> unchangedMs, fullMs;
  for (auto _ : state) {
    unchangedMs.push_back(timed([&] { unchanged.reloadPosts(); }));
    // Posts from elsewhere hold no version of the store: the next reload
    // reads every post and shows them in their place.
    state.PauseTiming();
    full.setPosts({});
    state.ResumeTiming();
    fullMs.push_back(timed([&] { full.reloadPosts(); }));
    if (full.posts().size() != unchanged.posts().size()) state.SkipWithError("the reads differ");
  }
  using bench::median;
  state.counters["unchanged_ms"] = median(unchangedMs);
  state.counters["full_read_ms"] = median(fullMs);
  state.counters["x_unchanged"] = median(unchangedMs) / std::max(1e-9, median(fullMs));
  state.counters["posts"] = static_cast<double>(full.posts().size());
}
BENCHMARK(BM_ModelReloadPosts_UnchangedBesideFullRead)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace larkwell
