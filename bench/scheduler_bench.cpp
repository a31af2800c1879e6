// A scheduler tick that finds nothing due, over 1,000 and over 100,000 targets
// planned for later (one post each, queued and held by the app until the next
// day), with the engine running. The rival is the smaller store: the tick's
// cost must follow the due work, not the stored posts. Goal: the 100,000 case
// within 2x of the 1,000 case in the same run. Measured are the ticks between
// changes of the posts: the first tick after a change reads every waiting post
// once (the service's cache of due times), and the rig runs that one before.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "bench/bench_support.h"
#include "core/scheduler/scheduler.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

struct Rig {
  testing::ServiceFixture fixture;
  WorkerPool pool{2};
  std::shared_ptr<Scheduler> scheduler;

  explicit Rig(int futurePosts) {
    const Account account = fixture.addAccount(Network::x, "maker");
    fixture.db.write([&](WriteTx& tx) {
      for (int i = 0; i < futurePosts; ++i) {
        Post p;
        p.id = "post_" + std::to_string(i);
        p.text = "Shipping build " + std::to_string(i) + " of the app tomorrow.";
        p.status = PostStatus::scheduled;
        p.scheduledAt = testing::kFixtureStart + 24h + i * 1s;
        p.createdAt = testing::kFixtureStart;
        p.updatedAt = testing::kFixtureStart;
        PostTarget t;
        t.id = p.id + "_x";
        t.accountId = account.id;
        t.network = Network::x;
        t.status = TargetStatus::queued;
        p.targets.push_back(std::move(t));
        Docs::save(tx, p);
      }
    });
    scheduler = Scheduler::create(*fixture.service, pool, false);
    scheduler->tick();
  }
};

Rig& rig(int futurePosts) {
  static std::map<int, Rig*> rigs;
  Rig*& slot = rigs[futurePosts];
  if (!slot) slot = &bench::keep(std::make_unique<Rig>(futurePosts));
  return *slot;
}

void BM_TickNothingDue(benchmark::State& state) {
  Rig& r = rig(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(r.scheduler->tick());
  state.SetLabel(std::to_string(state.range(0)) + " future targets");
}
BENCHMARK(BM_TickNothingDue)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace larkwell
