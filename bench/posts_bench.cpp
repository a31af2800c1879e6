// posts.list of the drafts, newest first (the 500 the method returns at most,
// each decoded), on a store of 100,000 posts next to a store of 1,000, in the
// same run. The posts are stored in random order of their change times, so
// the store's own order helps no sort.
//
// Goal: the large store costs at most eight times the small one (compare the
// two "ns/op" figures): the list walks the keys of its order kept in memory
// and decodes only the posts it returns, instead of sorting the whole table.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <random>

#include "bench/bench_support.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

// One fixture per size for the whole program: drafts with two targets each,
// plus one scheduled post in ten, changed at shuffled times.
testing::ServiceFixture& fixture(int posts) {
  static std::map<int, testing::ServiceFixture*> made;
  testing::ServiceFixture*& f = made[posts];
  if (f) return *f;
  f = &bench::keep(std::make_unique<testing::ServiceFixture>());
  const Account x = f->addAccount(Network::x, "maker");
  const Account threads = f->addAccount(Network::threads, "maker");
  std::vector<int> order(static_cast<size_t>(posts));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  f->db.write([&](WriteTx& tx) {
    for (int i = 0; i < posts; ++i) {
      Post p;
      p.id = "post_" + std::to_string(i);
      p.text = "Shipping build " + std::to_string(i) + " of the app today, with a changelog.";
      p.status = i % 10 == 0 ? PostStatus::scheduled : PostStatus::draft;
      if (p.status == PostStatus::scheduled) p.scheduledAt = testing::kFixtureStart + i * 1min;
      p.createdAt = testing::kFixtureStart;
      p.updatedAt = testing::kFixtureStart + order[static_cast<size_t>(i)] * 1s;
      for (const Account* a : {&x, &threads}) {
        PostTarget t;
        t.id = p.id + "_" + a->handle + wireString(a->network);
        t.accountId = a->id;
        t.network = a->network;
        t.status = p.status == PostStatus::draft ? TargetStatus::pending : TargetStatus::queued;
        p.targets.push_back(std::move(t));
      }
      Docs::save(tx, p);
    }
  });
  f->service->postsList({});  // the first list reads the keys of the whole table
  return *f;
}

void BM_PostsListDraftsNewestFirst(benchmark::State& state) {
  auto& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto result = f.service->postsList({PostFilter::draft, std::nullopt, std::nullopt, 500});
    if (result.items.size() != 500) state.SkipWithError("not 500 posts");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_PostsListDraftsNewestFirst)
    ->ArgName("posts")
    ->Arg(1'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace larkwell
